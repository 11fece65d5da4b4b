#pragma once
// Shell: the heroine. The play work completes this class; the game manager only keeps a
// handle to the heroine that a menu control selected.

#include "play/living_thing.h"

class Player : public LivingThing {
  MIR_COMPONENT(Player)
};

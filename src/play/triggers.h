#pragma once
// Shell: an edge trigger at one end of a platform. The play work gives it its reaction to
// enemies.

#include "platform/engine/engine.h"

class Triggers : public mir::Component {
  MIR_COMPONENT(Triggers)
 public:
  /// True for the trigger at the left end of a platform, false for the right end (authored).
  bool leftTrigger = true;
};

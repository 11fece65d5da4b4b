#pragma once
// Shell: the level-end trigger. The play work gives it its reaction to the heroine.

#include "platform/engine/engine.h"

class CompletedLevelTrigger : public mir::Component {
  MIR_COMPONENT(CompletedLevelTrigger)
};

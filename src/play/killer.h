#pragma once
// The kill zone: a trigger volume that kills or removes whatever falls into it.

#include "platform/engine/engine.h"

namespace mir {
class Collider;
}

/// On a trigger volume under the level. The heroine dies, an enemy (or any living thing) dies
/// through its own death, anything else is removed.
class Killer : public mir::Component {
  MIR_COMPONENT(Killer)
 public:
  void onTriggerEnter(mir::Collider& other) override;
};

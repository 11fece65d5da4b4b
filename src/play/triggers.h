#pragma once
// An edge trigger at one end of a platform: turns patrolling enemies, stops chasing ones.

#include "platform/engine/engine.h"

namespace mir {
class Collider;
}

/// On a trigger volume beyond each end of every platform. Reacts only to colliders on the
/// layer "Enemy", in every physics step while they stay inside.
class Triggers : public mir::Component {
  MIR_COMPONENT(Triggers)
 public:
  /// True for the trigger at the left end of a platform, false for the right end (authored).
  bool leftTrigger = true;

  void onTriggerStay(mir::Collider& other) override;
};

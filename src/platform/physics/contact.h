#pragma once
// A touch between two solid colliders, as handed to Component::onContactStay / onContactExit.

#include "platform/engine/math.h"

namespace mir {

class Collider;
class Object;

/// One side's view of a touch between two solid (non-trigger) colliders. The pointers are valid
/// for the duration of the callback; keep a Ref if the collider is needed later.
struct Contact {
  /// The collider on the receiving side (on the receiving object or under its body).
  Collider* collider = nullptr;
  /// The collider touched.
  Collider* other = nullptr;
  /// Unit normal pointing from the other collider toward this one: (0, 1) for a body resting on
  /// the ground. For an exit report, the last normal seen while touching.
  Vec2 normal;
  /// A world point of the touch (the mean of the touching points). For an exit, the last one.
  Vec2 point;

  /// The object of the other collider.
  [[nodiscard]] Object& otherObject() const;
};

}  // namespace mir

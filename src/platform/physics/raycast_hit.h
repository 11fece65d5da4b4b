#pragma once
// The result of a line cast against the physics world.

#include "platform/engine/math.h"

namespace mir {

class Collider;
class Object;

/// One collider crossed by a line cast.
struct RaycastHit {
  /// The collider hit (a solid collider or a trigger volume).
  Collider* collider = nullptr;
  /// World point where the line enters the collider; the start point when it starts inside.
  Vec2 point;
  /// Unit surface normal at `point`; the reversed cast direction when the line starts inside.
  Vec2 normal;
  /// Distance from the start of the line to `point`, in world units (0 when it starts inside).
  float distance = 0.0f;
  /// `distance` as a fraction of the cast length (0..1).
  float fraction = 0.0f;

  /// The object of the collider hit.
  [[nodiscard]] Object& object() const;
};

}  // namespace mir

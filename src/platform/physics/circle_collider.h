#pragma once
// A circle shape.

#include "platform/physics/collider.h"

namespace mir {

/// A circle collider of `radius`, centred at the collider's offset.
class CircleCollider final : public Collider {
  MIR_COMPONENT(CircleCollider)
 public:
  /// A circle of radius 0.5.
  CircleCollider() noexcept : Collider(ShapeKind::Circle) { extent_ = {0.5f, 0.5f}; }
  /// A circle of the given radius.
  explicit CircleCollider(float radius) noexcept;
  /// Copies the authored values.
  CircleCollider(const CircleCollider&) = default;

  /// Radius in world units.
  [[nodiscard]] float radius() const noexcept { return extent_.x; }
  /// Sets the radius (at least 0.001); takes effect at once.
  void setRadius(float radius);
};

}  // namespace mir

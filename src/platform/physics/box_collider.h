#pragma once
// An axis-aligned box shape (it turns with its body when the body may rotate).

#include "platform/physics/collider.h"

namespace mir {

/// A box collider, `size` wide and high, centred at the collider's offset.
class BoxCollider final : public Collider {
  MIR_COMPONENT(BoxCollider)
 public:
  /// A 1 x 1 box.
  BoxCollider() noexcept : Collider(ShapeKind::Box) {}
  /// A box of the given size.
  explicit BoxCollider(Vec2 size) noexcept;
  /// Copies the authored values.
  BoxCollider(const BoxCollider&) = default;

  /// Width and height in world units.
  [[nodiscard]] Vec2 size() const noexcept { return extent_; }
  /// Sets width and height (at least 0.002 each); takes effect at once.
  void setSize(Vec2 size);
};

}  // namespace mir

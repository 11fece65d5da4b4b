#pragma once
// An orthographic camera on its object's position, looking toward +z. The view is `size`
// world units from its centre to its top edge; its width follows the engine's screen aspect.
//
// Viewport points: x and y from 0 to 1 across the view (origin bottom-left), z the distance in
// front of the camera (a point's z minus the camera's z). A camera at z = -10 sees the game's
// plane z = 0 at depth 10.

#include "platform/engine/colour.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace mir {

/// An orthographic view of the world.
class Camera : public Component {
  MIR_COMPONENT(Camera)
 public:
  Camera() = default;
  /// A camera showing `size` world units from the centre to the top edge.
  explicit Camera(float size) { setSize(size); }

  /// Half the view's height in world units (default 5).
  [[nodiscard]] float size() const noexcept { return size_; }
  /// Sets half the view's height; values that are not positive are ignored.
  void setSize(float size) noexcept {
    if (size > 0.0f) size_ = size;
  }
  /// Colour of everything that nothing is drawn on.
  [[nodiscard]] Colour background() const noexcept { return background_; }
  void setBackground(Colour colour) noexcept { background_ = colour; }

  /// Screen width over height (1 when the screen has no height).
  [[nodiscard]] float aspect() const noexcept;
  /// Half the view's width in world units.
  [[nodiscard]] float halfWidth() const noexcept { return size_ * aspect(); }
  /// Screen pixels per world unit.
  [[nodiscard]] float pixelsPerUnit() const noexcept;

  /// A world point as a viewport point (see the file comment).
  [[nodiscard]] Vec3 worldToViewport(Vec3 world) const noexcept;
  /// A viewport point back to the world point it shows.
  [[nodiscard]] Vec3 viewportToWorld(Vec3 viewport) const noexcept;
  /// A world point in screen pixels (x right, y downward from the top-left; z the depth).
  [[nodiscard]] Vec3 worldToScreen(Vec3 world) const noexcept;
  /// A screen point in pixels (z the depth) back to the world.
  [[nodiscard]] Vec3 screenToWorld(Vec3 screen) const noexcept;

  /// The first enabled camera on an active object, or null.
  [[nodiscard]] static Camera* main(const Engine& engine);

 private:
  float size_ = 5.0f;
  Colour background_{0.35f, 0.6f, 0.85f};
};

}  // namespace mir

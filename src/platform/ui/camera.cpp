/*
 * Converts points between the world, the viewport and screen pixels, and picks the camera to use.
 * Screen conversions go through the viewport form, so the view's geometry sits in one pair of
 * inverse methods. The engine's screen size is read on each call, so results follow a resize.
 */
#include "platform/ui/camera.h"

#include "platform/engine/engine.h"

namespace mir {

float Camera::aspect() const noexcept {
  const Vec2 screen = engine().screenSize();
  return screen.y > 0.0f && screen.x > 0.0f ? screen.x / screen.y : 1.0f;
}

float Camera::pixelsPerUnit() const noexcept {
  const Vec2 screen = engine().screenSize();
  return screen.y > 0.0f ? screen.y / (2.0f * size_) : 1.0f;
}

Vec3 Camera::worldToViewport(Vec3 world) const noexcept {
  const Vec3 eye = object().position();
  // With size 5 and the eye at y 0, world y 5 gives 5 / 10 + 0.5 = 1, the top edge.
  return {(world.x - eye.x) / (2.0f * halfWidth()) + 0.5f,
          (world.y - eye.y) / (2.0f * size_) + 0.5f, world.z - eye.z};
}

Vec3 Camera::viewportToWorld(Vec3 viewport) const noexcept {
  const Vec3 eye = object().position();
  return {eye.x + (viewport.x - 0.5f) * 2.0f * halfWidth(),
          eye.y + (viewport.y - 0.5f) * 2.0f * size_, eye.z + viewport.z};
}

Vec3 Camera::worldToScreen(Vec3 world) const noexcept {
  const Vec2 screen = engine().screenSize();
  const Vec3 v = worldToViewport(world);
  return {v.x * screen.x, (1.0f - v.y) * screen.y, v.z};
}

Vec3 Camera::screenToWorld(Vec3 point) const noexcept {
  const Vec2 screen = engine().screenSize();
  const float vx = screen.x > 0.0f ? point.x / screen.x : 0.5f;
  // Flips y, which grows downward on the screen; without a height the view's middle is used,
  // avoiding a division by zero.
  const float vy = screen.y > 0.0f ? 1.0f - point.y / screen.y : 0.5f;
  return viewportToWorld({vx, vy, point.z});
}

Camera* Camera::main(const Engine& engine) {
  // Mostly the first camera is the one: found without going through every component.
  Camera* first = engine.findComponent<Camera>();
  if (first == nullptr || first->enabled()) return first;
  for (Camera* camera : engine.findComponents<Camera>())
    if (camera->enabled()) return camera;
  return nullptr;
}

}  // namespace mir

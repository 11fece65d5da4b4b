/*
 * Scales layouts from reference pixels to screen pixels and finds a rectangle for widgets without
 * a size of their own.
 */
#include "platform/ui/widget.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace mir {

float uiScale(Vec2 screen) noexcept {
  if (screen.x <= 0.0f || screen.y <= 0.0f) return 1.0f;
  // A 1920 x 720 screen gives min(1.5, 1) = 1, so the layout still fits in height.
  return std::min(screen.x / kUiReferenceWidth, screen.y / kUiReferenceHeight);
}

PixelRect ScreenRect::resolve(Vec2 screen) const noexcept {
  const float s = uiScale(screen);
  const float cx = anchor.x * screen.x + offset.x * s;
  const float cy = (1.0f - anchor.y) * screen.y - offset.y * s;  // y downward on the screen
  const float w = size.x * s;
  const float h = size.y * s;
  return {cx - w * 0.5f, cy - h * 0.5f, w, h};
}

PixelRect Widget::screenRect() const {
  const Vec2 screen = engine().screenSize();
  if (rect_.hasSize()) return rect_.resolve(screen);
  // The search starts at the widget's own object, then climbs; a rectangle found is used whole,
  // ignoring this widget's anchor and offset.
  for (const Object* o = &object(); o != nullptr; o = o->parent()) {
    for (const Widget* w : o->getAll<Widget>())
      if (w->rect_.hasSize()) return w->rect_.resolve(screen);
  }
  return rect_.resolve(screen);
}

void setActive(const Ref<Object>& object, bool active) {
  if (Object* o = object.get()) o->setActive(active);
}

}  // namespace mir

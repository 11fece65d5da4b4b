#pragma once
// On-screen widgets: components drawn over the world, placed by a rectangle on the screen.
//
// Placement: a widget's `ScreenRect` puts the centre of the rectangle at an anchor point given
// in viewport fractions (0..1 across the screen, origin bottom-left, like the camera's viewport)
// plus an offset, and gives it a size. Offset and size are in reference pixels of a
// `kUiReferenceWidth` x `kUiReferenceHeight` screen, scaled by the factor that fits that screen
// into the window (the smaller of the width and height ratios): the layout keeps its proportions
// when the window is resized, and a layout that fits the reference screen fits every window, a
// narrow one as well as a wide one (what is anchored to an edge moves with that edge, so gaps
// only grow). A widget whose rectangle has no size (the default)
// takes the rectangle of the nearest widget with a size on its own object or an ancestor, so a
// button's label needs no rectangle of its own.
//
// Showing and hiding a widget is Object::setActive. Calls through an empty handle are no-ops
// when they go through the free helpers (`setText(ref, ...)`, `setInteractable(ref, ...)`, ...)
// or through `if (auto* w = ref.get())`.

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace mir {

/// The reference screen's size: on a screen of this size reference pixels are real pixels.
inline constexpr float kUiReferenceWidth = 1280.0f;
inline constexpr float kUiReferenceHeight = 720.0f;

/// A rectangle in screen pixels: top-left corner, x to the right and y downward (window
/// coordinates).
struct PixelRect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;

  /// True when `point` (pixels, y downward) lies inside; the right and bottom edges are outside.
  [[nodiscard]] bool contains(Vec2 point) const noexcept {
    return point.x >= x && point.x < x + w && point.y >= y && point.y < y + h;
  }
  /// The centre point.
  [[nodiscard]] Vec2 centre() const noexcept { return {x + w * 0.5f, y + h * 0.5f}; }
  bool operator==(const PixelRect&) const = default;
};

/// Where a widget sits on the screen (see the file comment).
struct ScreenRect {
  /// The anchor point in viewport fractions (0..1, origin bottom-left).
  Vec2 anchor{0.5f, 0.5f};
  /// From the anchor to the rectangle's centre, in reference pixels (x right, y up).
  Vec2 offset{0.0f, 0.0f};
  /// Width and height in reference pixels; zero means "take the enclosing widget's rectangle".
  Vec2 size{0.0f, 0.0f};

  /// True when both width and height are positive.
  [[nodiscard]] bool hasSize() const noexcept { return size.x > 0.0f && size.y > 0.0f; }
  /// The rectangle in pixels on a screen of `screen` pixels.
  [[nodiscard]] PixelRect resolve(Vec2 screen) const noexcept;
};

/// The factor from reference pixels to pixels on a screen of `screen` pixels.
[[nodiscard]] float uiScale(Vec2 screen) noexcept;

/// Base class of the on-screen widgets.
class Widget : public Component {
 public:
  /// The authored placement.
  [[nodiscard]] const ScreenRect& rect() const noexcept { return rect_; }
  void setRect(const ScreenRect& rect) noexcept { rect_ = rect; }
  /// The placement in pixels on the engine's screen, inherited from the nearest widget with a
  /// size when this one has none (a zero-size rectangle at the anchor when no widget has one).
  [[nodiscard]] PixelRect screenRect() const;

 private:
  ScreenRect rect_;
};

/// Shows or hides the object behind `object`; nothing when the handle is empty.
void setActive(const Ref<Object>& object, bool active);

}  // namespace mir

#pragma once
// What a frame shows, as a list of simple shapes in screen pixels, built from the engine's
// state. The SDL backend paints it; the headless backend hands it to tests. Keeping the
// world-to-screen and layout rules here keeps both backends drawing the same frame.
//
// Order, back to front: every enabled sprite on an active object, by sorting order then creation
// order, through the main camera (no camera: no sprites); then the widgets of active objects in
// creation order, each object's texts after its other widgets so a label sits on its button.

#include <string>
#include <vector>

#include "platform/engine/colour.h"
#include "platform/engine/math.h"
#include "platform/ui/widget.h"

namespace mir {

class Engine;

/// One shape of a frame.
struct DrawItem {
  /// A filled rectangle, a rectangle's outline, or a line of text centred in the rectangle.
  enum class Kind { Fill, Outline, Text };
  Kind kind = Kind::Fill;
  /// Where, in screen pixels.
  PixelRect rect;
  Colour colour;
  /// The text of a Text item (UTF-8).
  std::string text;
  /// Letter height in pixels of a Text item.
  float fontPixels = 0.0f;
};

/// A whole frame.
struct DrawList {
  /// The colour the frame is cleared to (the main camera's background; black without camera).
  Colour background = Colour::black();
  /// The screen size in pixels.
  Vec2 screen;
  /// The shapes, back to front.
  std::vector<DrawItem> items;
};

/// The frame the engine's current state shows on its screen.
[[nodiscard]] DrawList buildDrawList(const Engine& engine);

/// The frontmost button or text input on an active object whose screen rectangle holds `point`
/// (pixels, y downward), or null. Buttons that do not react still catch the pointer.
[[nodiscard]] Widget* interactiveWidgetAt(const Engine& engine, Vec2 point);

}  // namespace mir

#pragma once
// What a frame shows, as a list of simple shapes in screen pixels, built from the engine's
// state. The SDL backend paints it; the headless backend hands it to tests. Keeping the
// world-to-screen and layout rules here keeps both backends drawing the same frame.
//
// Order, back to front: every enabled sprite on an active object, by sorting order then creation
// order, through the main camera (no camera: no sprites); then the widgets of active objects in
// creation order, each object's texts after its other widgets so a label sits on its button, and
// those of shown modal dialogs (see Image::setModal) after all others.
//
// A sprite with a picture name becomes a Picture item with its pose (from the object's animation
// parameters, its fight cue and, when drawing keeps one, the times of its recent triggers); one
// without a picture stays a rectangle of its colour. A fighter's cue (FightCue) gives its
// wind-up, the moment its blow fell and the strike of its weapon, with no pose memory needed.
// Widgets become styled items (panels, buttons with their state, bars) that the painter draws in
// the game's look.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/colour.h"
#include "platform/engine/math.h"
#include "platform/ui/widget.h"

namespace mir {

class Button;
class Engine;
class Object;
class Sprite;
class Text;
class PoseMemory;

/// The drawn pose of a picture. WindUp is a fighter gathering itself for a blow that has not
/// fallen yet (its pose time is how far the wind-up has built, 0 to 1).
enum class Pose { Idle, Walk, Jump, Fall, Attack, Hurt, Dead, WindUp };

/// How a button looks now.
enum class ButtonLook { Normal, Pressed, Inert, Focused };

/// One shape of a frame.
struct DrawItem {
  /// A filled rectangle, a rectangle's outline, a line of text centred in the rectangle, a
  /// named picture, a panel (an image without picture), a button face, or a bar (a slider).
  enum class Kind { Fill, Outline, Text, Picture, Panel, Button, Bar };
  Kind kind = Kind::Fill;
  /// Where, in screen pixels.
  PixelRect rect;
  /// The colour (a tint for pictures, panels, buttons and bars).
  Colour colour;
  /// The text of a Text item (UTF-8).
  std::string text;
  /// Letter height in pixels of a Text item.
  float fontPixels = 0.0f;

  /// The picture's name (Picture items; also an Image widget's named picture).
  std::string picture;
  /// True for the world's items (sprites), false for widgets.
  bool inWorld = false;
  /// Picture items: the pose, seconds into it (a walk: the distance walked in world units),
  /// whether it faces left, and how strongly it flashes white (0 to 1, a hit).
  Pose pose = Pose::Idle;
  float poseTime = 0.0f;
  bool facingLeft = false;
  float flash = 0.0f;
  /// The small bar over a picture (0 to 1), or negative for none.
  float meter = -1.0f;
  /// What an animated picture holds (its last lasting trigger, such as a weapon's), or "".
  std::string variant;
  /// Whether a two-state picture shows its "on" look (a passed checkpoint's raised flag).
  bool lit = false;
  /// A fighter's coming blow: how far its wind-up has built (0 to 1), or negative for none.
  /// The picture glows and a tell over it fills as it builds.
  float windUp = -1.0f;
  /// A weapon's strike: how far its swing has gone (0 to 1), or negative for none; the hit
  /// line it sweeps to, in screen pixels (from the weapon to the end of its reach).
  float strike = -1.0f;
  Vec2 strikeFrom;
  Vec2 strikeTo;
  /// Button items: their state.
  ButtonLook look = ButtonLook::Normal;
  /// Bar items: the filled fraction.
  float fill = 1.0f;
};

/// A whole frame.
struct DrawList {
  /// The colour the frame is cleared to (the main camera's background; black without camera).
  Colour background = Colour::black();
  /// The screen size in pixels.
  Vec2 screen;
  /// The main camera's centre in world units and its pixels per world unit (0 without camera):
  /// the painter moves distant background layers by a part of the camera's travel.
  Vec2 view;
  float pixelsPerUnit = 0.0f;
  /// Game seconds (spinning coins and other idle motion).
  float time = 0.0f;
  /// The parallax of the background layers (see DrawOptions).
  float parallax = 1.0f;
  /// The shapes, back to front.
  std::vector<DrawItem> items;
};

/// What building frames keeps from one frame to the next: the sprites on active objects and the
/// active objects with widgets, found again only when components were attached or anything was
/// removed, shown, hidden, enabled or disabled since (each frame still reads everything else of
/// them). Kept by whoever builds the frames of one engine; empty until the first frame.
struct DrawCache {
  const Engine* engine = nullptr;
  std::uint64_t components = 0;  // the engine's counts the lists were found at
  std::uint64_t activity = 0;
  std::vector<Sprite*> sprites;              // in creation order
  std::vector<const Object*> widgetObjects;  // in creation order
};

/// What drawing adds to the engine's state when it builds a frame.
struct DrawOptions {
  /// What the last frames found of the engine's sprites and widgets (null: found anew).
  DrawCache* cache = nullptr;
  /// The recent triggers of animated objects (null: poses from the parameters only).
  const PoseMemory* poses = nullptr;
  /// Leave out the on-screen touch controls (objects tagged kTouchControlTag).
  bool hideTouchControls = false;
  /// The button that has the keyboard focus, drawn focused (null: none).
  const Button* focused = nullptr;
  /// How much distant background layers lag behind the camera (1 as in play; 0 keeps every
  /// layer still, for pictures put together from several views).
  float parallax = 1.0f;
};

/// The tag of the on-screen controls that hide after keyboard or gamepad input.
inline constexpr const char* kTouchControlTag = "TouchControl";

/// The largest side, in reference pixels, a button's rim and corners are sized by: a large
/// button (a card) keeps a rim as slim as a small one's.
inline constexpr float kButtonRimSide = 90.0f;

/// The side a button of `rect` on a screen of `screen` pixels sizes its rim by.
[[nodiscard]] float buttonRimSide(const PixelRect& rect, Vec2 screen);

/// The box a text is fitted into, in pixels: its rectangle, but for a caption that takes its
/// button's rectangle the button's face, inside the rim and the studs at its ends.
[[nodiscard]] PixelRect textBox(const Text& text);

/// The frame the engine's current state shows on its screen.
[[nodiscard]] DrawList buildDrawList(const Engine& engine, const DrawOptions& options = {});

/// The frontmost button or text input on an active object whose screen rectangle holds `point`
/// (pixels, y downward), or null. Buttons that do not react still catch the pointer, and so
/// does the backdrop of a shown dialog or panel (an image that blocks the pointer): what was
/// drawn before it is out of reach there (a modal dialog's body: everywhere). Hidden touch controls
/// are left out when `hideTouchControls` is set.
[[nodiscard]] Widget* interactiveWidgetAt(const Engine& engine, Vec2 point,
                                          bool hideTouchControls = false);

/// Every button that reacts now on an active object, in drawing order (keyboard focus moves
/// among them), but for those whose centre lies under the backdrop of a dialog or panel drawn
/// after them, and but for those drawn before a shown modal dialog. Touch controls are left out.
[[nodiscard]] std::vector<Button*> focusableButtons(const Engine& engine);

/// Every enabled widget of an active object, in drawing order (see the file comment); hidden
/// touch controls are left out when `hideTouchControls` is set.
[[nodiscard]] std::vector<Widget*> widgetsInDrawingOrder(const Engine& engine,
                                                         bool hideTouchControls = false);

/// True when the object or an ancestor is tagged as a touch control.
[[nodiscard]] bool isTouchControl(const Object& object);

}  // namespace mir

#pragma once
// Small builders for the authored screens: panels, labels and buttons placed by screen
// rectangles (see platform/ui/widget.h), so the scene files read as layouts.

#include <functional>
#include <string>

#include "platform/engine/colour.h"
#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace content::ui {

/// A rectangle of `w` x `h` reference pixels whose centre sits `dx`, `dy` reference pixels from
/// the viewport point (`ax`, `ay`).
[[nodiscard]] inline mir::ScreenRect at(float ax, float ay, float dx, float dy, float w, float h) {
  return {{ax, ay}, {dx, dy}, {w, h}};
}
/// The whole screen, whatever its shape: a rectangle larger than any window, centred.
[[nodiscard]] inline mir::ScreenRect fullScreen() {
  return at(0.5f, 0.5f, 0.0f, 0.0f, 1280.0f * 8.0f, 720.0f * 8.0f);
}

/// Colours of the screens.
inline constexpr mir::Colour kPanel{0.10f, 0.08f, 0.06f, 0.85f};
/// The body of a dialog: opaque, so nothing of the screen under it shows through.
inline constexpr mir::Colour kDialogBody{0.10f, 0.08f, 0.06f, 1.0f};
inline constexpr mir::Colour kGold{0.95f, 0.80f, 0.35f};
inline constexpr mir::Colour kSand{0.86f, 0.75f, 0.52f};

/// Marks the object of a panel or dialog, so the run summary can name the panels shown.
class PanelMark : public mir::Component {
  MIR_COMPONENT(PanelMark)
};

/// A named object under `parent` (null: the root) with a backdrop image of `colour`, marked as
/// a panel. The backdrop keeps the controls under it from the pointer and the focus.
mir::Object& panel(mir::Engine& engine, const std::string& name, mir::Object* parent,
                   const mir::ScreenRect& rect, mir::Colour colour = kPanel);

/// A panel that is a modal dialog: an opaque body of `colour` at `rect` over a dimmed screen;
/// while it shows, nothing drawn before it takes a click or the focus (see Image::setModal).
mir::Object& modalPanel(mir::Engine& engine, const std::string& name, mir::Object* parent,
                        const mir::ScreenRect& rect, mir::Colour colour = kDialogBody);

/// A named object under `parent` with a text.
mir::Text& label(mir::Engine& engine, const std::string& name, mir::Object* parent,
                 const std::string& text, int fontSize, const mir::ScreenRect& rect);

/// A named object under `parent` showing the picture `picture` ("icon/coin", "icon/key", ...).
mir::Image& icon(mir::Engine& engine, const std::string& name, mir::Object* parent,
                 const std::string& picture, const mir::ScreenRect& rect);

/// A button and its caption.
struct ButtonParts {
  mir::Button& button;
  mir::Text& caption;
};

/// A named button under `parent` with a caption child ("Label"); `onClick`, when given, is its
/// click listener.
ButtonParts button(mir::Engine& engine, const std::string& name, mir::Object* parent,
                   const std::string& caption, const mir::ScreenRect& rect,
                   std::function<void()> onClick = {}, int fontSize = 30);

}  // namespace content::ui

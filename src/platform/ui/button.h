#pragma once
// A button widget: an outlined rectangle that reacts to clicks, presses and releases.
//
// Clicks come from the backend (a mouse click inside the button's screen rectangle, or the
// headless backend's `clickButton`) as input events, so they run in the input phase of a
// frame, also at time scale 0. A button that is not interactable, removed, disabled or not
// active in the hierarchy ignores them. Press and release serve hold controls (move left while
// held).

#include "platform/engine/colour.h"
#include "platform/engine/ref.h"
#include "platform/ui/listener_list.h"
#include "platform/ui/widget.h"

namespace mir {

/// A clickable widget.
class Button : public Widget {
  MIR_COMPONENT(Button)
 public:
  Button() = default;
  /// Copies the placement, colour and interactable flag; the copy has no listeners (they are
  /// bound by code, which binds the copy's own).
  Button(const Button& other);

  /// Whether the button reacts to clicks, presses and releases.
  [[nodiscard]] bool interactable() const noexcept { return interactable_; }
  void setInteractable(bool interactable) noexcept { interactable_ = interactable; }
  /// Colour of the outline (drawn faded while not interactable).
  [[nodiscard]] Colour colour() const noexcept { return colour_; }
  void setColour(Colour colour) noexcept { colour_ = colour; }

  /// Listeners of a click (press and release inside the button).
  [[nodiscard]] ListenerList& onClick() noexcept { return click_; }
  /// Listeners of a press (pointer down on the button).
  [[nodiscard]] ListenerList& onPress() noexcept { return press_; }
  /// Listeners of a release (pointer up after a press on the button).
  [[nodiscard]] ListenerList& onRelease() noexcept { return release_; }

  /// True when the button reacts now: interactable, enabled, active in the hierarchy, not
  /// removed, and not behind a suspended game's keeper (Engine::suspendGame).
  [[nodiscard]] bool reacts() const noexcept;
  /// Runs the click listeners when the button reacts; returns whether it did.
  bool click();
  /// Runs the press listeners when the button reacts and marks it held; returns whether it did.
  bool press();
  /// Runs the release listeners when the button reacts and clears the held mark; returns
  /// whether it did.
  bool release();
  /// True between a press and the following release.
  [[nodiscard]] bool held() const noexcept { return held_; }

  /// A hidden or disabled button is no longer held.
  void onDisable() override { held_ = false; }

 private:
  bool interactable_ = true;
  Colour colour_ = Colour::white();
  bool held_ = false;
  ListenerList click_;
  ListenerList press_;
  ListenerList release_;
};

/// Sets the interactable flag of the button behind `button`; nothing when the handle is empty.
inline void setInteractable(const Ref<Button>& button, bool interactable) {
  if (Button* b = button.get()) b->setInteractable(interactable);
}

}  // namespace mir

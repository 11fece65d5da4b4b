#include "platform/ui/button.h"

#include "platform/engine/engine.h"
#include "platform/engine/object.h"

namespace mir {

Button::Button(const Button& other)
    : Widget(other), interactable_(other.interactable_), colour_(other.colour_) {}

bool Button::reacts() const noexcept {
  return interactable_ && activeAndEnabled() && !engine().suspendedBehind(object());
}

bool Button::click() {
  if (!reacts()) return false;
  click_.invoke();
  return true;
}

bool Button::press() {
  if (!reacts()) return false;
  held_ = true;
  press_.invoke();
  return true;
}

bool Button::release() {
  // A held button is let go also behind a suspended game, so that nothing stays held through
  // the suspension.
  const bool heldThrough = held_ && interactable_ && activeAndEnabled();
  if (!reacts() && !heldThrough) return false;
  held_ = false;
  release_.invoke();
  return true;
}

}  // namespace mir

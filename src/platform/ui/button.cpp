#include "platform/ui/button.h"

#include "platform/engine/object.h"

namespace mir {

Button::Button(const Button& other)
    : Widget(other), interactable_(other.interactable_), colour_(other.colour_) {}

bool Button::reacts() const noexcept {
  return interactable_ && activeAndEnabled();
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
  if (!reacts()) return false;
  held_ = false;
  release_.invoke();
  return true;
}

}  // namespace mir

#pragma once
// A text input widget: a box where the player types a line of text. The SDL backend gives it
// the keyboard after a click on it; the game reads and clears its text.

#include <string>

#include "platform/engine/ref.h"
#include "platform/ui/widget.h"

namespace mir {

/// An editable line of text.
class TextInput : public Widget {
  MIR_COMPONENT(TextInput)
 public:
  TextInput() = default;

  /// The typed text (UTF-8).
  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  /// Letter height in reference pixels; at least 1.
  [[nodiscard]] int fontSize() const noexcept { return fontSize_; }
  void setFontSize(int size) noexcept { fontSize_ = size < 1 ? 1 : size; }

 private:
  std::string text_;
  int fontSize_ = 28;
};

/// Sets the text of the input behind `input`; nothing when the handle is empty.
inline void setText(const Ref<TextInput>& input, std::string value) {
  if (TextInput* t = input.get()) t->setText(std::move(value));
}
/// The text of the input behind `input`, or "" when the handle is empty.
[[nodiscard]] inline std::string textOf(const Ref<TextInput>& input) {
  const TextInput* t = input.get();
  return t != nullptr ? t->text() : std::string();
}

}  // namespace mir

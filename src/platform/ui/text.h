#pragma once
// A text widget: a line of text drawn centred in its screen rectangle.

#include <string>

#include "platform/engine/colour.h"
#include "platform/engine/ref.h"
#include "platform/ui/widget.h"

namespace mir {

/// Shown text.
class Text : public Widget {
  MIR_COMPONENT(Text)
 public:
  Text() = default;
  /// A text showing `text`.
  explicit Text(std::string text) : text_(std::move(text)) {}

  /// The shown text (UTF-8).
  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  /// Colour of the letters.
  [[nodiscard]] Colour colour() const noexcept { return colour_; }
  void setColour(Colour colour) noexcept { colour_ = colour; }
  /// Letter height in reference pixels (see widget.h); at least 1.
  [[nodiscard]] int fontSize() const noexcept { return fontSize_; }
  void setFontSize(int size) noexcept { fontSize_ = size < 1 ? 1 : size; }

 private:
  std::string text_;
  Colour colour_ = Colour::white();
  int fontSize_ = 32;
};

/// Sets the text behind `text`; nothing when the handle is empty.
inline void setText(const Ref<Text>& text, std::string value) {
  if (Text* t = text.get()) t->setText(std::move(value));
}
/// Sets the colour of the text behind `text`; nothing when the handle is empty.
inline void setColour(const Ref<Text>& text, Colour colour) {
  if (Text* t = text.get()) t->setColour(colour);
}
/// The text behind `text`, or "" when the handle is empty.
[[nodiscard]] inline std::string textOf(const Ref<Text>& text) {
  const Text* t = text.get();
  return t != nullptr ? t->text() : std::string();
}

}  // namespace mir

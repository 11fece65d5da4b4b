#pragma once
// An image widget: a named picture (or a plain rectangle of its colour while pictures are not
// drawn), optionally filled only in part from the left.

#include <string>

#include "platform/engine/colour.h"
#include "platform/engine/ref.h"
#include "platform/ui/widget.h"

namespace mir {

/// A picture on the screen.
class Image : public Widget {
  MIR_COMPONENT(Image)
 public:
  Image() = default;

  /// Name of the shown picture ("" for a plain rectangle).
  [[nodiscard]] const std::string& picture() const noexcept { return picture_; }
  void setPicture(std::string name) { picture_ = std::move(name); }
  /// Tint, or the rectangle's colour without a picture.
  [[nodiscard]] Colour colour() const noexcept { return colour_; }
  void setColour(Colour colour) noexcept { colour_ = colour; }
  /// Shown part of the picture from the left, 0 to 1 (clamped; 1 shows all of it).
  [[nodiscard]] float fill() const noexcept { return fill_; }
  void setFill(float fill) noexcept { fill_ = fill >= 0.0f ? (fill <= 1.0f ? fill : 1.0f) : 0.0f; }
  /// A backdrop (a dialog's or a panel's) catches the pointer over its rectangle and keeps the
  /// controls drawn before it, under it, from the pointer and the keyboard focus.
  [[nodiscard]] bool blocksPointer() const noexcept { return blocksPointer_; }
  void setBlocksPointer(bool blocks) noexcept { blocksPointer_ = blocks; }
  /// The body of a modal dialog: while it shows, the whole screen behind it is dimmed and out
  /// of reach of the pointer and the keyboard focus, not only the part under the body.
  /// Setting it also makes the image block the pointer.
  [[nodiscard]] bool modal() const noexcept { return modal_; }
  void setModal(bool modal) noexcept {
    modal_ = modal;
    if (modal) blocksPointer_ = true;
  }

 private:
  std::string picture_;
  Colour colour_ = Colour::white();
  float fill_ = 1.0f;
  bool blocksPointer_ = false;
  bool modal_ = false;
};

/// Shows the picture `name` in the image behind `image`; nothing when the handle is empty.
inline void setPicture(const Ref<Image>& image, std::string name) {
  if (Image* i = image.get()) i->setPicture(std::move(name));
}

}  // namespace mir

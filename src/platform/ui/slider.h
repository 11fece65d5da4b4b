#pragma once
// A slider widget: shows a fraction from 0 to 1 as a filled bar (health, loading progress).

#include "platform/engine/colour.h"
#include "platform/engine/ref.h"
#include "platform/ui/widget.h"

namespace mir {

/// A bar showing a value from 0 to 1.
class Slider : public Widget {
  MIR_COMPONENT(Slider)
 public:
  Slider() = default;

  /// The shown value, from 0 to 1.
  [[nodiscard]] float value() const noexcept { return value_; }
  /// Sets the value, clamped to 0..1 (NaN counts as 0).
  void setValue(float value) noexcept {
    value_ = value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
  }
  /// Colour of the filled part.
  [[nodiscard]] Colour colour() const noexcept { return colour_; }
  void setColour(Colour colour) noexcept { colour_ = colour; }

 private:
  float value_ = 0.0f;
  Colour colour_{0.2f, 0.8f, 0.3f};
};

/// Sets the value of the slider behind `slider`; nothing when the handle is empty.
inline void setValue(const Ref<Slider>& slider, float value) {
  if (Slider* s = slider.get()) s->setValue(value);
}

}  // namespace mir

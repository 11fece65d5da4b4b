#pragma once
// A value from 0 to 1 that a component shows on its object's picture (an enemy's health), read
// by the renderer. The component that knows the value implements it; the sprite decides whether
// it is drawn (Sprite::showsMeter).

namespace mir {

/// A component's fraction for the small bar over its picture.
class Meter {
 public:
  Meter() = default;
  Meter(const Meter&) = default;
  Meter& operator=(const Meter&) = default;
  virtual ~Meter() = default;
  /// The shown fraction, 0 to 1.
  [[nodiscard]] virtual float meterFraction() const = 0;
};

}  // namespace mir

#pragma once
// Colours of sprites, texts and widgets: red, green, blue and alpha, each from 0 to 1.

namespace mir {

/// An RGBA colour with components from 0 to 1 (alpha 1 is opaque).
struct Colour {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;

  constexpr Colour() = default;
  constexpr Colour(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Colour&) const = default;

  /// The same colour with alpha `alpha`.
  [[nodiscard]] constexpr Colour withAlpha(float alpha) const { return {r, g, b, alpha}; }

  static constexpr Colour white() { return {1.0f, 1.0f, 1.0f}; }
  static constexpr Colour black() { return {0.0f, 0.0f, 0.0f}; }
};

}  // namespace mir

#pragma once
// A small software canvas for drawing the game's pictures in code: filled polygons, ellipses,
// thick lines and gradients in a picture's own coordinates (y upward), antialiased by drawing
// at a higher resolution and averaging down. The pictures are drawn once per size into
// textures, so none of this runs per frame.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/engine/colour.h"

namespace mir::art {

/// A point in picture coordinates.
struct P {
  float x = 0.0f;
  float y = 0.0f;
};

/// A drawing surface of `width` x `height` pixels showing the picture coordinates from
/// (`left`, `bottom`) to (`right`, `top`).
class Canvas {
 public:
  Canvas(int width, int height, float left, float bottom, float right, float top,
         int supersample = 2);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  [[nodiscard]] int width() const noexcept { return width_; }
  [[nodiscard]] int height() const noexcept { return height_; }

  /// Saves and restores the transform and opacity.
  void push();
  void pop();
  /// Rotates what follows by `radians` (counter-clockwise) about `pivot`.
  void rotate(float radians, P pivot);
  /// Moves what follows by `by`.
  void translate(P by);
  /// Scales what follows about `pivot`.
  void scale(float sx, float sy, P pivot);
  /// Multiplies the opacity of what follows.
  void fade(float alpha);

  /// A filled polygon (even-odd rule over all contours, so a second contour makes a hole).
  void polys(const std::vector<std::vector<P>>& contours, Colour colour);
  void poly(const std::vector<P>& points, Colour colour) {
    polys(std::vector<std::vector<P>>{points}, colour);
  }
  void rect(float x0, float y0, float x1, float y1, Colour colour);
  void ellipse(P centre, float rx, float ry, Colour colour);
  /// A ring between two ellipses around `centre`.
  void ring(P centre, float rx, float ry, float thickness, Colour colour);
  /// A line of `width` with round ends.
  void line(P a, P b, float width, Colour colour);
  /// A line through several points with round joints.
  void path(const std::vector<P>& points, float width, Colour colour);
  /// A rectangle shaded from `top` to `bottom`.
  void gradient(float x0, float y0, float x1, float y1, Colour top, Colour bottom);
  /// A rectangle with rounded corners of radius `r`.
  void roundRect(float x0, float y0, float x1, float y1, float r, Colour colour);

  /// The picture, four bytes (R, G, B, A, not premultiplied) a pixel, rows from the top.
  [[nodiscard]] std::vector<std::uint8_t> pixels() const;

 private:
  struct Xf {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + b y + tx, y' = c x + d y + ty
    float alpha = 1.0f;
  };
  [[nodiscard]] P toSamples(P p) const;

  int width_;
  int height_;
  int ss_;
  int sw_;
  int sh_;
  float left_;
  float top_;
  float sx_;
  float sy_;
  Xf xf_;
  std::vector<Xf> stack_;
  std::vector<float> buf_;  // premultiplied RGBA per sample
  // The samples drawn on so far (rows and columns, inclusive; empty while top > bottom): the
  // rest are still clear, so turning them into pixels and clearing them again costs nothing.
  int dirtyTop_ = 0;
  int dirtyBottom_ = -1;
  int dirtyLeft_ = 0;
  int dirtyRight_ = -1;
};

/// `c` lighter (`t` > 0, toward white) or darker (`t` < 0, toward black).
[[nodiscard]] Colour shade(Colour c, float t);
/// The blend of `a` and `b` by `t`.
[[nodiscard]] Colour mix(Colour a, Colour b, float t);

}  // namespace mir::art

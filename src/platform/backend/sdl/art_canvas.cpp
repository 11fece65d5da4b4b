/*
 * Rasterises filled shapes in software and gives the result as RGBA bytes. Outlines in world units
 * pass through a current transform, with its own alpha, into a grid of float samples finer than
 * the pixels; polys fills them there scanline by scanline and blends premultiplied colour over
 * what is already present, so drawing order decides what lies on top. The filled area is tracked
 * in a dirty box, which pixels() uses to average only the touched samples and the destructor to
 * clear them. The cleared buffer then passes to the next canvas on the same thread, so a write
 * outside the dirty box would show up in a later picture.
 */
#include "platform/backend/sdl/art_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

namespace mir::art {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

/// The sample buffer of the last canvas, all clear, handed to the next one: a new picture then
/// neither asks the system for fresh memory (and takes its page faults) nor clears all of it.
/// Buffers larger than this many samples' worth of floats are given back instead.
constexpr std::size_t kSpareFloats = std::size_t{16} << 20;
// One per thread, so it needs no lock. The limit above compares with the float count: 16 * 2^20
// floats, four per sample, is a grid of 2048 x 2048 samples.
thread_local std::vector<float> spare;

/// A channel from 0 to 1 as a byte, rounded half away from zero (as std::lround rounds): the
/// float's value plus one half is exact in a double, so truncating it rounds the same way.
std::uint8_t byteOf(float v) {
  // The clamp keeps the byte cast in range when dividing by alpha lands slightly above 1. For
  // example 0.5 gives 127.5 and then 128.
  const float scaled = std::clamp(v, 0.0f, 1.0f) * 255.0f;
  return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(scaled) + 0.5));
}
}  // namespace

// World y grows upwards and sample rows grow downwards, so `top` maps to row 0. The world box must
// have a width and a height, as both scales divide by them; pixel sizes and supersampling below 1
// are raised to 1.
Canvas::Canvas(int width, int height, float left, float bottom, float right, float top,
               int supersample)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      ss_(std::max(1, supersample)),
      sw_(width_ * ss_),
      sh_(height_ * ss_),
      left_(left),
      top_(top),
      sx_(static_cast<float>(sw_) / (right - left)),
      sy_(static_cast<float>(sh_) / (top - bottom)),
      buf_(std::move(spare)) {
  // A second canvas alive at the same time finds no spare and allocates its own buffer; of the
  // two, the destructors keep the larger.
  spare = {};
  // The spare buffer is clear over all its size; growing it adds cleared samples. A larger one
  // keeps its size (only its start is used), so growing it again clears nothing twice.
  const std::size_t floats = static_cast<std::size_t>(sw_) * static_cast<std::size_t>(sh_) * 4u;
  if (buf_.size() < floats) buf_.resize(floats, 0.0f);
}

Canvas::~Canvas() {
  // Clears what was drawn on and keeps the buffer for the next canvas.
  if (buf_.size() > kSpareFloats || buf_.size() <= spare.size()) return;
  for (int y = dirtyTop_; y <= dirtyBottom_; ++y) {
    float* row = buf_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(sw_) +
                                static_cast<std::size_t>(dirtyLeft_)) *
                                   4u;
    std::fill(row, row + static_cast<std::size_t>(dirtyRight_ - dirtyLeft_ + 1) * 4u, 0.0f);
  }
  spare = std::move(buf_);
}

// Saves the fade along with the geometry, as both live in the transform.
void Canvas::push() {
  stack_.push_back(xf_);
}

void Canvas::pop() {
  if (stack_.empty()) return;
  xf_ = stack_.back();
  stack_.pop_back();
}

// Turns counterclockwise, in the coordinates set up by earlier calls. A quarter turn about (1, 0)
// takes (2, 0) to (1, 1).
void Canvas::rotate(float radians, P pivot) {
  const float cs = std::cos(radians);
  const float sn = std::sin(radians);
  // new(p) = old(pivot + R (p - pivot))
  const Xf o = xf_;
  const float ra = cs, rb = -sn, rc = sn, rd = cs;
  const float rtx = pivot.x - (ra * pivot.x + rb * pivot.y);
  const float rty = pivot.y - (rc * pivot.x + rd * pivot.y);
  // The old values come from the copy, as xf_.a is overwritten before the line for xf_.b needs it.
  xf_.a = o.a * ra + o.b * rc;
  xf_.b = o.a * rb + o.b * rd;
  xf_.c = o.c * ra + o.d * rc;
  xf_.d = o.c * rb + o.d * rd;
  xf_.tx = o.a * rtx + o.b * rty + o.tx;
  xf_.ty = o.c * rtx + o.d * rty + o.ty;
}

void Canvas::translate(P by) {
  xf_.tx += xf_.a * by.x + xf_.b * by.y;
  xf_.ty += xf_.c * by.x + xf_.d * by.y;
}

// The second translate runs through the columns already scaled, which is what holds the pivot
// still: scaling by 2 about x = 1 sends x = 3 to 5.
void Canvas::scale(float sx, float sy, P pivot) {
  translate(pivot);
  xf_.a *= sx;
  xf_.c *= sx;
  xf_.b *= sy;
  xf_.d *= sy;
  translate({-pivot.x, -pivot.y});
}

// Fades multiply: two of 0.5 leave 0.25 until a pop restores the saved value.
void Canvas::fade(float alpha) {
  xf_.alpha *= std::clamp(alpha, 0.0f, 1.0f);
}

P Canvas::toSamples(P p) const {
  const float x = xf_.a * p.x + xf_.b * p.y + xf_.tx;
  const float y = xf_.c * p.x + xf_.d * p.y + xf_.ty;
  return {(x - left_) * sx_, (top_ - y) * sy_};
}

// Fills by the even-odd rule over all contours together, so a contour inside another cuts a hole
// whatever its direction. Contours of fewer than three points are skipped.
void Canvas::polys(const std::vector<std::vector<P>>& contours, Colour colour) {
  const float alpha = std::clamp(colour.a * xf_.alpha, 0.0f, 1.0f);
  if (alpha <= 0.0f) return;
  struct Edge {
    float x0, y0, x1, y1;
  };
  std::vector<Edge> edges;
  float minY = 1e30f;
  float maxY = -1e30f;
  for (const auto& pts : contours) {
    if (pts.size() < 3) continue;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const P a = toSamples(pts[i]);
      const P b = toSamples(pts[(i + 1) % pts.size()]);
      if (a.y == b.y) continue;
      edges.push_back({a.x, a.y, b.x, b.y});
      minY = std::min({minY, a.y, b.y});
      maxY = std::max({maxY, a.y, b.y});
    }
  }
  if (edges.empty()) return;
  const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
  const int y1 = std::min(sh_ - 1, static_cast<int>(std::ceil(maxY)));
  const float pr = colour.r * alpha, pg = colour.g * alpha, pb = colour.b * alpha;
  std::vector<float> xs;
  for (int y = y0; y <= y1; ++y) {
    const float yc = static_cast<float>(y) + 0.5f;
    xs.clear();
    for (const Edge& e : edges) {
      // Half-open test: a corner lying exactly on the row's centre counts once where the outline
      // passes through and twice or not at all at a peak, so crossings always pair up.
      const bool crosses = (e.y0 <= yc && e.y1 > yc) || (e.y1 <= yc && e.y0 > yc);
      if (crosses) xs.push_back(e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Takes the samples whose centres lie from the left crossing up to, but not including, the
      // right one. Crossings 2.3 and 5.7 fill samples 2 to 5, and a neighbour starting at 5.7
      // begins at 6, so shared edges neither overlap nor gap.
      const int xa = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5f)));
      const int xb = std::min(sw_ - 1, static_cast<int>(std::ceil(xs[i + 1] - 0.5f)) - 1);
      if (xa > xb) continue;
      // A top below the bottom marks an empty box; the first span replaces it outright.
      if (dirtyTop_ > dirtyBottom_) {
        dirtyTop_ = dirtyBottom_ = y;
        dirtyLeft_ = xa;
        dirtyRight_ = xb;
      }
      dirtyTop_ = std::min(dirtyTop_, y);
      dirtyBottom_ = std::max(dirtyBottom_, y);
      dirtyLeft_ = std::min(dirtyLeft_, xa);
      dirtyRight_ = std::max(dirtyRight_, xb);
      float* px = buf_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(sw_) +
                                 static_cast<std::size_t>(std::max(xa, 0))) *
                                    4u;
      for (int x = xa; x <= xb; ++x, px += 4) {
        // Source-over on premultiplied values: half-opaque paint laid twice gives alpha 0.5, then
        // 0.75.
        const float k = 1.0f - alpha;
        px[0] = pr + px[0] * k;
        px[1] = pg + px[1] * k;
        px[2] = pb + px[2] * k;
        px[3] = alpha + px[3] * k;
      }
    }
  }
}

void Canvas::rect(float x0, float y0, float x1, float y1, Colour colour) {
  poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, colour);
}

namespace {
// The 32 chords run inside the true curve by at most about 0.5% of the radius, roughly half a
// sample at a radius of 100.
std::vector<P> ellipsePoints(P c, float rx, float ry) {
  constexpr int kSegments = 32;
  std::vector<P> pts;
  pts.reserve(kSegments);
  for (int i = 0; i < kSegments; ++i) {
    const float t = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(kSegments);
    pts.push_back({c.x + rx * std::cos(t), c.y + ry * std::sin(t)});
  }
  return pts;
}
}  // namespace

void Canvas::ellipse(P centre, float rx, float ry, Colour colour) {
  poly(ellipsePoints(centre, rx, ry), colour);
}

// The thickness grows inwards. Once it reaches both radii the inner contour shrinks to a point,
// adds no edges, and the ring becomes a full ellipse.
void Canvas::ring(P centre, float rx, float ry, float thickness, Colour colour) {
  polys({ellipsePoints(centre, rx, ry),
         ellipsePoints(centre, std::max(0.0f, rx - thickness), std::max(0.0f, ry - thickness))},
        colour);
}

void Canvas::line(P a, P b, float width, Colour colour) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  const float h = width * 0.5f;
  if (len < 1e-6f) {
    ellipse(a, h, h, colour);
    return;
  }
  const float nx = -dy / len * h;
  const float ny = dx / len * h;
  // One outline for the body and both round ends, so a translucent line does not double up.
  std::vector<P> pts;
  constexpr int kCap = 8;
  // The first arc starts at the left-hand normal and bulges away from b, the second continues from
  // the opposite side around b. From (0, 0) to (10, 0) with width 2, the outline reaches from x =
  // -1 to 11.
  const float base = std::atan2(ny, nx);
  for (int i = 0; i <= kCap; ++i) {
    const float t = base + kPi * static_cast<float>(i) / static_cast<float>(kCap);
    pts.push_back({a.x + h * std::cos(t), a.y + h * std::sin(t)});
  }
  for (int i = 0; i <= kCap; ++i) {
    const float t = base + kPi + kPi * static_cast<float>(i) / static_cast<float>(kCap);
    pts.push_back({b.x + h * std::cos(t), b.y + h * std::sin(t)});
  }
  poly(pts, colour);
}

// The round ends of neighbouring segments fill the corner between them. Fewer than two points draw
// nothing.
void Canvas::path(const std::vector<P>& points, float width, Colour colour) {
  for (std::size_t i = 0; i + 1 < points.size(); ++i) line(points[i], points[i + 1], width, colour);
}

void Canvas::gradient(float x0, float y0, float x1, float y1, Colour top, Colour bottom) {
  constexpr int kStrips = 32;
  const float lo = std::min(y0, y1);
  const float hi = std::max(y0, y1);
  for (int i = 0; i < kStrips; ++i) {
    const float a = lo + (hi - lo) * static_cast<float>(i) / kStrips;
    const float b = lo + (hi - lo) * static_cast<float>(i + 1) / kStrips;
    const float t = (static_cast<float>(i) + 0.5f) / kStrips;  // 0 at the bottom
    // Each strip reaches slightly under the next, which is painted later and covers the overlap,
    // so rounding leaves no seam. The last strip has no extension and stays inside the box.
    rect(x0, a, x1, b + (i + 1 < kStrips ? (hi - lo) * 0.002f : 0.0f), mix(bottom, top, t));
  }
}

void Canvas::roundRect(float x0, float y0, float x1, float y1, float r, Colour colour) {
  // Keeps opposite corners from crossing: a 10 x 4 box asked for radius 5 gets 2.
  r = std::min({r, (x1 - x0) * 0.5f, (y1 - y0) * 0.5f});
  std::vector<P> pts;
  constexpr int kArc = 6;
  // Counterclockwise from the top right, matching the quadrant where each arc starts; another
  // order would make the outline cross itself.
  const P centres[4] = {{x1 - r, y1 - r}, {x0 + r, y1 - r}, {x0 + r, y0 + r}, {x1 - r, y0 + r}};
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i <= kArc; ++i) {
      const float t = kPi * 0.5f * (static_cast<float>(c) + static_cast<float>(i) / kArc);
      pts.push_back({centres[c].x + r * std::cos(t), centres[c].y + r * std::sin(t)});
    }
  }
  poly(pts, colour);
}

std::vector<std::uint8_t> Canvas::pixels() const {
  // Pixels of no drawn sample stay clear (all zero).
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) *
                                static_cast<std::size_t>(height_) * 4u);
  if (dirtyTop_ > dirtyBottom_) return out;
  const float n = static_cast<float>(ss_ * ss_);
  // Widens the sample box to whole pixels: at 2 samples a side, samples 3 to 8 touch pixels 1 to
  // 4.
  const int y0 = dirtyTop_ / ss_;
  const int y1 = dirtyBottom_ / ss_;
  const int x0 = dirtyLeft_ / ss_;
  const int x1 = dirtyRight_ / ss_;
  const auto stride = static_cast<std::size_t>(sw_) * 4u;
  for (int y = y0; y <= y1; ++y) {
    const float* rows = buf_.data() + static_cast<std::size_t>(y * ss_) * stride;
    std::uint8_t* o = out.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                    static_cast<std::size_t>(x0)) *
                                       4u;
    // Large areas of one colour (a sky's bands, a wall) give the same samples pixel after
    // pixel: the pixel before's bytes are taken again rather than worked out anew.
    float last[16] = {};
    bool haveLast = false;
    std::uint8_t lastBytes[4] = {};
    for (int x = x0; x <= x1; ++x, o += 4) {
      const float* first = rows + static_cast<std::size_t>(x * ss_) * 4u;
      // `last` holds exactly the 2 x 2 samples of four floats, so the shortcut serves this size
      // only. Comparing bits means a reused pixel equals a recomputed one.
      if (ss_ == 2) {
        const float* second = first + stride;
        if (haveLast && std::memcmp(last, first, 8 * sizeof(float)) == 0 &&
            std::memcmp(last + 8, second, 8 * sizeof(float)) == 0) {
          std::memcpy(o, lastBytes, 4);
          continue;
        }
        std::memcpy(last, first, 8 * sizeof(float));
        std::memcpy(last + 8, second, 8 * sizeof(float));
        haveLast = true;
      }
      // The samples summed row by row, each row left to right.
      float acc[4] = {0, 0, 0, 0};
      // Adds in the same order as the general loop below, since float sums can change with the
      // order.
      if (ss_ == 2) {
        const float* second = first + stride;
        for (int k = 0; k < 4; ++k) {
          acc[k] += first[k];
          acc[k] += first[4 + k];
          acc[k] += second[k];
          acc[k] += second[4 + k];
        }
      } else {
        for (int j = 0; j < ss_; ++j) {
          const float* row = first + static_cast<std::size_t>(j) * stride;
          for (int i = 0; i < ss_; ++i)
            for (int k = 0; k < 4; ++k) acc[k] += row[i * 4 + k];
        }
      }
      const float a = acc[3] / n;
      // Dividing by alpha turns premultiplied sums into straight colour, so edges do not darken:
      // one opaque red sample of four gives 255, 0, 0, 64. Zero alpha skips the division and
      // leaves the bytes clear.
      if (a > 0.0f) {
        o[0] = byteOf(acc[0] / n / a);
        o[1] = byteOf(acc[1] / n / a);
        o[2] = byteOf(acc[2] / n / a);
        o[3] = byteOf(a);
      }
      std::memcpy(lastBytes, o, 4);
    }
  }
  return out;
}

Colour shade(Colour c, float t) {
  if (t >= 0.0f) return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
  const float k = 1.0f + t;
  return {c.r * k, c.g * k, c.b * k, c.a};
}

// Gives `a` at t = 0 and `b` at t = 1, alpha included; t is not clamped.
Colour mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace mir::art

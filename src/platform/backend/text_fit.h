#pragma once
// Fitting a text into its box: the letter size and the line breaks at which a text drawn
// centred in a widget's rectangle stays inside it. A text keeps its own size when it fits on
// its lines; otherwise it shrinks, a pixel at a time, until it fits, or wraps between words where
// the box is tall enough for more lines and that keeps it markedly larger (a short caption stays
// on one line rather than break for a few pixels). The painter draws texts this way, and the layout
// tests check with the same rule that every text of every screen fits at a readable size.

#include <string>
#include <vector>

#include "platform/ui/widget.h"

namespace mir {

/// The size of lines of text in a font (the painter's TrueType font, or a stand-in in tests).
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  /// The width in pixels of `line` (no line breaks) at a letter height of `pixels`.
  [[nodiscard]] virtual float lineWidth(const std::string& line, int pixels) = 0;
  /// The height of one line at `pixels`, and the distance from one line to the next.
  [[nodiscard]] virtual float lineHeight(int pixels) = 0;
  [[nodiscard]] virtual float lineSkip(int pixels) = 0;
};

/// How a text is drawn in its box.
struct FittedText {
  /// The letter height in pixels.
  int pixels = 0;
  /// The lines, each drawn centred.
  std::vector<std::string> lines;
  /// The room the lines take: the widest line, and the lines' height.
  float width = 0.0f;
  float height = 0.0f;
  /// False when even the smallest size does not fit (the text is then drawn at that size).
  bool fits = true;
  /// The lines joined by line breaks.
  [[nodiscard]] std::string joined() const;
};

/// The smallest letter height a text is shrunk to, in pixels.
inline constexpr int kSmallestTextPixels = 6;

/// The size and lines at which `text` (lines broken by its own '\n') fits a box of `box`
/// pixels, starting from `pixels` and shrinking no further than kSmallestTextPixels.
[[nodiscard]] FittedText fitText(const std::string& text, Vec2 box, int pixels,
                                 TextMetrics& metrics);

/// The pixel height at which a text of `fontSize` reference pixels is meant to be drawn on a
/// screen of `screen` pixels, and the smallest at which it still reads well: a text shrunk
/// below that to fit its box counts as not fitting in the layout tests.
[[nodiscard]] int wantedTextPixels(int fontSize, Vec2 screen);
[[nodiscard]] int readableTextPixels(int fontSize, Vec2 screen);

}  // namespace mir

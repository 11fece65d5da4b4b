#include "platform/backend/text_fit.h"

#include <algorithm>
#include <cmath>

namespace mir {

namespace {

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const std::size_t end = text.find(at, from);
    parts.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) return parts;
    from = end + 1;
  }
}

// Trailing and leading blanks take no room at a line's ends ("Collected Coins \n0").
std::string trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// Breaks `paragraph` between words into lines no wider than `width`; false when a single word
// is wider.
bool wrap(const std::string& paragraph, float width, int pixels, TextMetrics& metrics,
          std::vector<std::string>& lines) {
  std::string line;
  for (const std::string& word : split(paragraph, ' ')) {
    if (word.empty()) continue;
    const std::string longer = line.empty() ? word : line + " " + word;
    if (metrics.lineWidth(longer, pixels) <= width) {
      line = longer;
      continue;
    }
    if (line.empty()) return false;  // one word wider than the box
    lines.push_back(line);
    line = word;
    if (metrics.lineWidth(line, pixels) > width) return false;
  }
  lines.push_back(line);
  return true;
}

// A text stays on its own lines when that keeps at least this share of the size breaking it
// would give.
constexpr float kKeepLinesShare = 0.85f;

// The lines' room at `pixels`.
void measure(FittedText& fit, TextMetrics& metrics) {
  fit.width = 0.0f;
  for (const std::string& line : fit.lines)
    fit.width = std::max(fit.width, metrics.lineWidth(line, fit.pixels));
  const auto n = static_cast<float>(fit.lines.size());
  fit.height =
      n > 0.0f ? metrics.lineHeight(fit.pixels) + (n - 1.0f) * metrics.lineSkip(fit.pixels) : 0.0f;
}

}  // namespace

std::string FittedText::joined() const {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

FittedText fitText(const std::string& text, Vec2 box, int pixels, TextMetrics& metrics) {
  std::vector<std::string> own;
  for (const std::string& line : split(text, '\n')) own.push_back(trimmed(line));
  FittedText fit;
  FittedText wrapped;  // the largest size at which the text fits broken between words
  bool haveWrapped = false;
  const int smallest = std::min(std::max(pixels, 1), kSmallestTextPixels);
  for (int p = std::max(pixels, 1); p >= smallest; --p) {
    fit.pixels = p;
    fit.lines = own;
    measure(fit, metrics);
    if (fit.width <= box.x && fit.height <= box.y) {
      // On its own lines: unless breaking it keeps it markedly larger.
      if (haveWrapped &&
          static_cast<float>(p) < kKeepLinesShare * static_cast<float>(wrapped.pixels))
        return wrapped;
      return fit;
    }
    // Room for more lines: break the long ones between words.
    if (!haveWrapped &&
        metrics.lineHeight(p) + static_cast<float>(own.size()) * metrics.lineSkip(p) <= box.y) {
      FittedText broken;
      broken.pixels = p;
      bool ok = true;
      for (const std::string& line : own) ok = ok && wrap(line, box.x, p, metrics, broken.lines);
      if (ok) {
        measure(broken, metrics);
        if (broken.width <= box.x && broken.height <= box.y) {
          wrapped = std::move(broken);
          haveWrapped = true;
        }
      }
    }
  }
  if (haveWrapped) return wrapped;
  fit.pixels = smallest;
  fit.lines = own;
  measure(fit, metrics);
  fit.fits = false;
  return fit;
}

int wantedTextPixels(int fontSize, Vec2 screen) {
  return std::max(1, static_cast<int>(std::lround(static_cast<float>(fontSize) * uiScale(screen))));
}

int readableTextPixels(int fontSize, Vec2 screen) {
  // Two thirds of the authored size, and never under 8 pixels unless it was meant smaller.
  const int wanted = wantedTextPixels(fontSize, screen);
  return std::min(
      wanted, std::max(8, static_cast<int>(std::floor(static_cast<float>(wanted) * 2.0f / 3.0f))));
}

}  // namespace mir

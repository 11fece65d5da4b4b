// Fitting texts into their boxes: a text keeps its size where it fits, wraps between words where
// the box has room for more lines, and shrinks where it has not; with the real font, a long
// caption in a narrow button ends up inside it.

#include <gtest/gtest.h>

#include <string>

#include "platform/backend/sdl/sdl_backend.h"
#include "platform/backend/sdl/ttf_metrics.h"
#include "platform/backend/text_fit.h"

namespace {

/// Every letter is half the letter height wide; a line is the letter height high and the next
/// starts 1.2 letter heights lower.
class HalfWidthLetters : public mir::TextMetrics {
 public:
  float lineWidth(const std::string& line, int pixels) override {
    return static_cast<float>(line.size()) * static_cast<float>(pixels) * 0.5f;
  }
  float lineHeight(int pixels) override { return static_cast<float>(pixels); }
  float lineSkip(int pixels) override { return static_cast<float>(pixels) * 1.2f; }
};

TEST(TextFit, KeepsWrapsOrShrinksToStayInItsBox) {
  HalfWidthLetters metrics;
  struct Case {
    const char* text;
    mir::Vec2 box;
    int pixels;
    int wantPixels;
    std::vector<std::string> wantLines;
  };
  const Case cases[] = {
      // Fits as it is.
      {"Play", {100, 30}, 20, 20, {"Play"}},
      // One line of room: shrinks until the 10 letters are no wider than 50 pixels.
      {"Sign out 1", {50, 15}, 20, 10, {"Sign out 1"}},
      // Shrunk far enough, two lines find room: the larger size of the two ways, when markedly
      // larger.
      {"Sign out 1", {50, 30}, 20, 13, {"Sign", "out 1"}},
      {"Sign out 1", {50, 24}, 20, 10, {"Sign out 1"}},
      // Room for two lines: wraps between words at its own size.
      {"Watch a video for a key", {130, 60}, 20, 20, {"Watch a video", "for a key"}},
      // Its own line breaks stay; blanks at a line's ends take no room.
      {"Collected Coins \n0", {200, 60}, 20, 20, {"Collected Coins", "0"}},
      // Too tall for its own two lines: shrinks.
      {"a\nb", {100, 22}, 20, 10, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const mir::FittedText fit = mir::fitText(c.text, c.box, c.pixels, metrics);
    EXPECT_TRUE(fit.fits);
    EXPECT_EQ(fit.pixels, c.wantPixels);
    EXPECT_EQ(fit.lines, c.wantLines);
    EXPECT_LE(fit.width, c.box.x);
    EXPECT_LE(fit.height, c.box.y);
  }
  // Nothing fits a box 3 pixels wide: the smallest size, and said so.
  const mir::FittedText none = mir::fitText("Attack", {3, 30}, 20, metrics);
  EXPECT_FALSE(none.fits);
  EXPECT_EQ(none.pixels, mir::kSmallestTextPixels);
}

TEST(TextFit, TheGamesFontFitsALongCaptionIntoANarrowButton) {
  mir::TtfMetrics metrics(mir::kDefaultFontPath);
  ASSERT_TRUE(metrics.ready()) << mir::kDefaultFontPath << " is missing";
  const std::string caption = "play video for 250 coins";
  ASSERT_GT(metrics.lineWidth(caption, 24), 150.0f) << "too short to show the fit";
  const mir::FittedText fit = mir::fitText(caption, {150, 35}, 24, metrics);
  EXPECT_TRUE(fit.fits);
  EXPECT_LT(fit.pixels, 24);
  EXPECT_LE(fit.width, 150.0f);
  EXPECT_LE(fit.height, 35.0f);
}

}  // namespace

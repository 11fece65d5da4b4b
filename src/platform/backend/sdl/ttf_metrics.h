#pragma once
// Text metrics of a TrueType font through SDL2_ttf, one opened font per letter height. Needs no
// window: the layout tests measure the game's texts headless with the font the painter draws.

#include <SDL_ttf.h>

#include <filesystem>
#include <map>

#include "platform/backend/text_fit.h"

namespace mir {

/// The metrics of the font at one path.
class TtfMetrics final : public TextMetrics {
 public:
  /// Metrics of the font at `fontPath`; starts SDL2_ttf while it lives.
  explicit TtfMetrics(std::filesystem::path fontPath);
  TtfMetrics(const TtfMetrics&) = delete;
  TtfMetrics& operator=(const TtfMetrics&) = delete;
  ~TtfMetrics() override;

  /// True when the font could be opened (texts are not drawn without it).
  [[nodiscard]] bool ready();
  /// The font at `pixels`, kept open; null when it cannot be opened.
  TTF_Font* font(int pixels);

  float lineWidth(const std::string& line, int pixels) override;
  float lineHeight(int pixels) override;
  float lineSkip(int pixels) override;

 private:
  std::filesystem::path path_;
  bool ttfReady_ = false;
  bool missing_ = false;
  std::map<int, TTF_Font*> fonts_;
};

}  // namespace mir

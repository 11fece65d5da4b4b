/*
 * Opens the font at a pixel size when that size is first asked for, keeps it in a map, and answers
 * the measuring calls from it. A failed start or a failed open sets a flag that ends further
 * tries, so the problem is printed once and the measures fall back to plain values.
 */
#include "platform/backend/sdl/ttf_metrics.h"

#include <cstdio>

namespace mir {

TtfMetrics::TtfMetrics(std::filesystem::path fontPath) : path_(std::move(fontPath)) {
  ttfReady_ = TTF_Init() == 0;
  if (!ttfReady_) {
    std::fprintf(stderr, "mirendal: text drawing unavailable (%s); drawing without text\n",
                 TTF_GetError());
    missing_ = true;
  }
}

TtfMetrics::~TtfMetrics() {
  // The fonts must be closed before TTF_Quit shuts down the library they belong to.
  for (auto& [size, f] : fonts_) TTF_CloseFont(f);
  if (ttfReady_) TTF_Quit();
}

bool TtfMetrics::ready() {
  return font(16) != nullptr;
}

TTF_Font* TtfMetrics::font(int pixels) {
  // Comes before the lookup, so after one failed open even sizes opened earlier give null.
  if (missing_) return nullptr;
  auto it = fonts_.find(pixels);
  if (it != fonts_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(path_.c_str(), pixels);
  if (f == nullptr) {
    std::fprintf(stderr, "mirendal: font %s cannot be opened (%s); drawing without text\n",
                 path_.c_str(), TTF_GetError());
    missing_ = true;
    return nullptr;
  }
  TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
  fonts_[pixels] = f;
  return f;
}

float TtfMetrics::lineWidth(const std::string& line, int pixels) {
  TTF_Font* f = font(pixels);
  int w = 0;
  int h = 0;
  // No font, an empty line and a failed measurement all count as width 0.
  if (f == nullptr || line.empty() || TTF_SizeUTF8(f, line.c_str(), &w, &h) != 0) return 0.0f;
  return static_cast<float>(w);
}

float TtfMetrics::lineHeight(int pixels) {
  TTF_Font* f = font(pixels);
  // Without a font the letter height itself stands in, so a layout still gets a usable number.
  return f != nullptr ? static_cast<float>(TTF_FontHeight(f)) : static_cast<float>(pixels);
}

float TtfMetrics::lineSkip(int pixels) {
  TTF_Font* f = font(pixels);
  return f != nullptr ? static_cast<float>(TTF_FontLineSkip(f)) : static_cast<float>(pixels);
}

}  // namespace mir

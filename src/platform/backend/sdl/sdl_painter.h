#pragma once
// Paints a draw list with an SDL renderer (a window's or an offscreen software renderer).

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "platform/backend/draw_list.h"

namespace mir {

/// Paints draw lists; keeps fonts and the textures of recently drawn texts.
class SdlPainter {
 public:
  /// A painter on `renderer` (not owned) using the TrueType font at `fontPath`.
  SdlPainter(SDL_Renderer* renderer, std::filesystem::path fontPath);
  SdlPainter(const SdlPainter&) = delete;
  SdlPainter& operator=(const SdlPainter&) = delete;
  ~SdlPainter();

  /// Clears to the list's background and paints its items back to front.
  void paint(const DrawList& list);

 private:
  struct CachedText {
    SDL_Texture* texture = nullptr;
    int w = 0;
    int h = 0;
    std::uint64_t lastUsed = 0;
  };
  using TextKey = std::tuple<std::string, int, std::uint32_t>;

  TTF_Font* font(int pixels);
  void paintText(const DrawItem& item);
  void dropUnusedTexts();

  SDL_Renderer* renderer_;
  std::filesystem::path fontPath_;
  bool ttfReady_ = false;
  bool fontMissing_ = false;
  std::map<int, TTF_Font*> fonts_;
  std::map<TextKey, CachedText> texts_;
  std::uint64_t paintCount_ = 0;
};

}  // namespace mir

#include "platform/backend/sdl/sdl_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mir {

namespace {

Uint8 channel(float v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

SDL_Color toSdl(Colour c) {
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

std::uint32_t packed(Colour c) {
  const SDL_Color s = toSdl(c);
  return (std::uint32_t{s.r} << 24) | (std::uint32_t{s.g} << 16) | (std::uint32_t{s.b} << 8) |
         std::uint32_t{s.a};
}

SDL_FRect toSdl(const PixelRect& r) {
  return {r.x, r.y, r.w, r.h};
}

}  // namespace

SdlPainter::SdlPainter(SDL_Renderer* renderer, std::filesystem::path fontPath)
    : renderer_(renderer), fontPath_(std::move(fontPath)) {
  ttfReady_ = TTF_Init() == 0;
  if (!ttfReady_) {
    std::fprintf(stderr, "mirendal: text drawing unavailable (%s); drawing without text\n",
                 TTF_GetError());
    fontMissing_ = true;
  }
}

SdlPainter::~SdlPainter() {
  for (auto& [key, text] : texts_) SDL_DestroyTexture(text.texture);
  for (auto& [size, f] : fonts_) TTF_CloseFont(f);
  if (ttfReady_) TTF_Quit();
}

TTF_Font* SdlPainter::font(int pixels) {
  if (fontMissing_) return nullptr;
  auto it = fonts_.find(pixels);
  if (it != fonts_.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(fontPath_.c_str(), pixels);
  if (f == nullptr) {
    std::fprintf(stderr, "mirendal: font %s cannot be opened (%s); drawing without text\n",
                 fontPath_.c_str(), TTF_GetError());
    fontMissing_ = true;
    return nullptr;
  }
  fonts_[pixels] = f;
  return f;
}

void SdlPainter::paintText(const DrawItem& item) {
  const int pixels = std::max(1, static_cast<int>(std::lround(item.fontPixels)));
  const TextKey key{item.text, pixels, packed(item.colour)};
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    TTF_Font* f = font(pixels);
    if (f == nullptr) return;
    const SDL_Color c = toSdl(item.colour.withAlpha(1.0f));
    SDL_Surface* surface = TTF_RenderUTF8_Blended(f, item.text.c_str(), c);
    if (surface == nullptr) return;
    CachedText cached;
    cached.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    cached.w = surface->w;
    cached.h = surface->h;
    SDL_FreeSurface(surface);
    if (cached.texture == nullptr) return;
    SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(cached.texture, channel(item.colour.a));
    it = texts_.emplace(key, cached).first;
  }
  it->second.lastUsed = paintCount_;
  const Vec2 centre = item.rect.centre();
  const SDL_FRect to{std::round(centre.x - static_cast<float>(it->second.w) * 0.5f),
                     std::round(centre.y - static_cast<float>(it->second.h) * 0.5f),
                     static_cast<float>(it->second.w), static_cast<float>(it->second.h)};
  SDL_RenderCopyF(renderer_, it->second.texture, nullptr, &to);
}

void SdlPainter::dropUnusedTexts() {
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->second.lastUsed + 1 < paintCount_) {
      SDL_DestroyTexture(it->second.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

void SdlPainter::paint(const DrawList& list) {
  ++paintCount_;
  const SDL_Color bg = toSdl(list.background.withAlpha(1.0f));
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
  SDL_RenderClear(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  for (const DrawItem& item : list.items) {
    const SDL_Color c = toSdl(item.colour);
    switch (item.kind) {
      case DrawItem::Kind::Fill: {
        const SDL_FRect r = toSdl(item.rect);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(renderer_, &r);
        break;
      }
      case DrawItem::Kind::Outline: {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        for (int inset = 0; inset < 2; ++inset) {
          const auto d = static_cast<float>(inset);
          const SDL_FRect r{item.rect.x + d, item.rect.y + d, item.rect.w - 2.0f * d,
                            item.rect.h - 2.0f * d};
          if (r.w > 0.0f && r.h > 0.0f) SDL_RenderDrawRectF(renderer_, &r);
        }
        break;
      }
      case DrawItem::Kind::Text:
        paintText(item);
        break;
    }
  }
  dropUnusedTexts();
}

}  // namespace mir

#include "platform/backend/sdl/render_probe.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "platform/backend/sdl/sdl_painter.h"

namespace mir {

struct RenderProbe::Impl {
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlPainter> painter;
  std::map<std::pair<int, int>, SDL_Texture*> quads;  // one plain texture per quad size

  ~Impl() {
    painter.reset();
    for (auto& [size, t] : quads) SDL_DestroyTexture(t);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }

  SDL_Texture* quad(int w, int h) {
    const auto key = std::pair{w, h};
    if (auto it = quads.find(key); it != quads.end()) return it->second;
    SDL_Texture* t =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (t == nullptr) return nullptr;
    std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
                               0xff3080c0u);
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    quads[key] = t;
    return t;
  }
};

RenderProbe::RenderProbe(int width, int height, const std::filesystem::path& fontPath)
    : impl_(std::make_unique<Impl>()) {
  impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (impl_->surface == nullptr) return;
  impl_->renderer = SDL_CreateSoftwareRenderer(impl_->surface);
  if (impl_->renderer == nullptr) return;
  impl_->painter = std::make_unique<SdlPainter>(impl_->renderer, fontPath);
}

RenderProbe::~RenderProbe() = default;

bool RenderProbe::ok() const noexcept {
  return impl_->painter != nullptr;
}

void RenderProbe::paint(const DrawList& list) {
  if (!ok()) return;
  impl_->painter->paint(list);
  SDL_RenderFlush(impl_->renderer);
}

void RenderProbe::setQuickWays(bool on) {
  if (ok()) impl_->painter->setQuickWays(on);
}

bool RenderProbe::saveBmp(const std::filesystem::path& path) const {
  return impl_->surface != nullptr && SDL_SaveBMP(impl_->surface, path.c_str()) == 0;
}

std::uint64_t RenderProbe::picturesDrawn() const noexcept {
  return ok() ? impl_->painter->picturesDrawn() : 0;
}

void RenderProbe::paintPlainQuads(const DrawList& list) {
  if (!ok()) return;
  SDL_Renderer* r = impl_->renderer;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  const int sw = impl_->surface->w;
  const int sh = impl_->surface->h;
  for (const DrawItem& item : list.items) {
    // The quad's part on the screen, so huge background tiles cost what they show.
    const int x0 = std::clamp(static_cast<int>(std::lround(item.rect.x)), 0, sw);
    const int y0 = std::clamp(static_cast<int>(std::lround(item.rect.y)), 0, sh);
    const int x1 = std::clamp(static_cast<int>(std::lround(item.rect.x + item.rect.w)), 0, sw);
    const int y1 = std::clamp(static_cast<int>(std::lround(item.rect.y + item.rect.h)), 0, sh);
    if (x1 <= x0 || y1 <= y0) continue;
    SDL_Texture* t = impl_->quad(x1 - x0, y1 - y0);
    const SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
    if (t != nullptr) SDL_RenderCopy(r, t, nullptr, &dst);
  }
  SDL_RenderFlush(r);
}

}  // namespace mir

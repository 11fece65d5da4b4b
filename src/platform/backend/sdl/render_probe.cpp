/*
 * Draws frames into an offscreen image, either through the game's painter or as plain textured
 * quads that serve as a baseline for it. The constructor picks one of two setups: a software
 * renderer on a memory surface, or a named driver's renderer on a hidden window with a texture as
 * its target. The painter is made last, so its presence marks a complete setup, and the drawing
 * methods do nothing without it. Both ways of painting end in the same wait for the renderer, so a
 * caller timing them includes the drawing itself. Plain quads take their textures from a cache by
 * size, which can be filled before a measured run.
 */
#include "platform/backend/sdl/render_probe.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "platform/backend/sdl/sdl_painter.h"

namespace mir {

// Owns every SDL handle of the probe. Either `surface` is set, or `window` and `target` are; a
// setup that stopped early leaves the later handles null, which the destructor allows for.
struct RenderProbe::Impl {
  int width = 0;
  int height = 0;
  SDL_Surface* surface = nullptr;  // the software renderer's surface
  SDL_Window* window = nullptr;    // a named driver's hidden window
  SDL_Texture* target = nullptr;   // and the texture it draws into
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlPainter> painter;
  std::map<std::pair<int, int>, SDL_Texture*> quads;  // one plain texture per quad size
  std::uint64_t quadCalls = 0;

  // Finds or makes the texture for a size. A failed creation is not stored, so the next request
  // for that size tries again.
  SDL_Texture* quad(int w, int h) {
    const auto key = std::pair{w, h};
    if (auto it = quads.find(key); it != quads.end()) return it->second;
    SDL_Texture* t =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (t == nullptr) return nullptr;
    std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
                               0xff3080c0u);
    SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
    // The pixels are opaque, but blending is still switched on, so the copies are submitted as
    // blended ones.
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    quads[key] = t;
    return t;
  }

  /// The part of `item` on the screen, empty when none.
  [[nodiscard]] SDL_Rect onScreen(const DrawItem& item) const {
    // Both edges are rounded and clamped, not the width, so neighbouring items that share an edge
    // leave no gap. With x = 10.4 and w = 5.3 the edges are 10 and 16, six pixels wide. An item
    // wholly outside gets equal edges and so an empty size.
    const int x0 = std::clamp(static_cast<int>(std::lround(item.rect.x)), 0, width);
    const int y0 = std::clamp(static_cast<int>(std::lround(item.rect.y)), 0, height);
    const int x1 = std::clamp(static_cast<int>(std::lround(item.rect.x + item.rect.w)), 0, width);
    const int y1 = std::clamp(static_cast<int>(std::lround(item.rect.y + item.rect.h)), 0, height);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }

  ~Impl() {
    // The order matters: the painter works on the renderer, textures must go before the renderer
    // that made them, and the software renderer draws into the surface, which is freed last.
    painter.reset();
    for (auto& [size, t] : quads) SDL_DestroyTexture(t);
    if (target != nullptr) SDL_DestroyTexture(target);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }

  // Waits for the frame to be drawn: a renderer that queues its work (a GPU's) has drawn it once
  // a pixel of it can be read.
  void finish() const {
    SDL_RenderFlush(renderer);
    if (window == nullptr) return;
    Uint32 pixel = 0;
    const SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
  }
};

RenderProbe::RenderProbe(int width, int height, const std::filesystem::path& fontPath,
                         const std::string& driver)
    : impl_(std::make_unique<Impl>()) {
  impl_->width = width;
  impl_->height = height;
  if (driver.empty() || driver == "software") {
    impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (impl_->surface == nullptr) return;
    impl_->renderer = SDL_CreateSoftwareRenderer(impl_->surface);
  } else {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, driver.c_str());
    impl_->window = SDL_CreateWindow("render probe", SDL_WINDOWPOS_UNDEFINED,
                                     SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_HIDDEN);
    if (impl_->window == nullptr) return;
    impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (impl_->renderer == nullptr) return;
    SDL_RendererInfo info{};
    // The hint is only a preference and SDL may fall back to another driver, so the name is
    // compared; measuring a different driver under this name would mislead.
    if (SDL_GetRendererInfo(impl_->renderer, &info) != 0 || driver != info.name) {
      SDL_DestroyRenderer(impl_->renderer);
      impl_->renderer = nullptr;
      return;
    }
    impl_->target = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_TARGET, width, height);
    // The target stays set from here on, so painting and reading back both use the texture, not
    // the hidden window.
    if (impl_->target == nullptr || SDL_SetRenderTarget(impl_->renderer, impl_->target) != 0)
      return;
  }
  if (impl_->renderer == nullptr) return;
  impl_->painter = std::make_unique<SdlPainter>(impl_->renderer, fontPath);
}

RenderProbe::~RenderProbe() = default;

bool RenderProbe::ok() const noexcept {
  return impl_->painter != nullptr;
}

std::string RenderProbe::driver() const {
  SDL_RendererInfo info{};
  if (impl_->renderer == nullptr || SDL_GetRendererInfo(impl_->renderer, &info) != 0) return {};
  return info.name;
}

void RenderProbe::paint(const DrawList& list) {
  if (!ok()) return;
  impl_->painter->paint(list);
  impl_->finish();
}

void RenderProbe::setQuickWays(bool on) {
  if (ok()) impl_->painter->setQuickWays(on);
}

void RenderProbe::setBatching(bool on) {
  if (ok()) impl_->painter->setBatching(on);
}

bool RenderProbe::saveBmp(const std::filesystem::path& path) const {
  if (impl_->renderer == nullptr) return false;
  // The software renderer's pixels already lie in the surface; any other renderer's must first be
  // read back into a temporary one.
  if (impl_->surface != nullptr) return SDL_SaveBMP(impl_->surface, path.c_str()) == 0;
  SDL_Surface* copy =
      SDL_CreateRGBSurfaceWithFormat(0, impl_->width, impl_->height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (copy == nullptr) return false;
  const bool read = SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                         copy->pixels, copy->pitch) == 0;
  const bool saved = read && SDL_SaveBMP(copy, path.c_str()) == 0;
  SDL_FreeSurface(copy);
  return saved;
}

std::uint64_t RenderProbe::picturesDrawn() const noexcept {
  return ok() ? impl_->painter->picturesDrawn() : 0;
}

std::uint64_t RenderProbe::renderCalls() const noexcept {
  return ok() ? impl_->painter->renderCalls() : 0;
}

std::uint64_t RenderProbe::plainQuadCalls() const noexcept {
  return impl_->quadCalls;
}

void RenderProbe::preparePlainQuads(const DrawList& list) {
  if (!ok()) return;
  // Sizes come and go as the view moves: the textures of all but the recent ones are let go.
  constexpr std::size_t kKeptQuads = 512;
  // Checked before the loop, so no texture made for this list is dropped again by the same call.
  if (impl_->quads.size() > kKeptQuads) {
    for (auto& [size, t] : impl_->quads) SDL_DestroyTexture(t);
    impl_->quads.clear();
  }
  for (const DrawItem& item : list.items) {
    const SDL_Rect r = impl_->onScreen(item);
    if (r.w > 0 && r.h > 0) impl_->quad(r.w, r.h);
  }
}

void RenderProbe::paintPlainQuads(const DrawList& list) {
  if (!ok()) return;
  SDL_Renderer* r = impl_->renderer;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
  // The clear counts as a call too: ten items with three off the screen give eight.
  ++impl_->quadCalls;
  for (const DrawItem& item : list.items) {
    // The quad's part on the screen, so huge background tiles cost what they show.
    const SDL_Rect dst = impl_->onScreen(item);
    if (dst.w <= 0 || dst.h <= 0) continue;
    SDL_Texture* t = impl_->quad(dst.w, dst.h);
    if (t == nullptr) continue;
    SDL_RenderCopy(r, t, nullptr, &dst);
    ++impl_->quadCalls;
  }
  impl_->finish();
}

}  // namespace mir

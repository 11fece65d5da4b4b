#include "platform/backend/sdl/sdl_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "platform/backend/sdl/art.h"
#include "platform/backend/sdl/art_canvas.h"

namespace mir {

namespace {

/// Picture textures unused for this many paints may be dropped, once the kept ones hold more
/// than `kKeptBytes`: a level's pictures stay while it runs (an enemy's animation frames come
/// round again), so they are drawn into textures once rather than each time they reappear.
constexpr std::uint64_t kKeepPaints = 240;
constexpr std::size_t kKeptBytes = std::size_t{96} << 20;
/// Texts kept beyond those of the last paint, at most (see dropUnused).
constexpr std::size_t kKeptTexts = 256;
/// The largest picture texture side; bigger pictures are not drawn.
constexpr int kMaxSide = 4096;
/// See-through fills of at least this many pixels are copied from a texture of their colour.
constexpr int kFlatArea = 64 * 64;
/// A background layer's see-through rows are classed in blocks of this many rows and columns
/// (empty, opaque or mixed); a band is a row of blocks, its runs blocks of one class side by side.
constexpr int kBandRows = 16;
constexpr int kBandColumns = 32;

constexpr Colour kGold{0.93f, 0.73f, 0.22f};
constexpr Colour kGoldLight{0.99f, 0.88f, 0.50f};
constexpr Colour kLapis{0.12f, 0.24f, 0.58f};
constexpr Colour kCarnelian{0.85f, 0.16f, 0.10f};
constexpr Colour kPapyrus{0.97f, 0.93f, 0.80f};
constexpr float kPi = std::numbers::pi_v<float>;
/// The part of a wind-up after which its tell beats: the blow is about to fall.
constexpr float kClosingWindUp = 5.0f / 6.0f;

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

int px(float v) {
  return static_cast<int>(std::lround(v));
}

SDL_Vertex vertex(Vec2 at, Colour colour) {
  return {{at.x, at.y}, toSdl(colour), {0.0f, 0.0f}};
}

// Two triangles of the quad a-b-c-d (in order round its edge) into `out`, each corner coloured.
void quad(std::vector<SDL_Vertex>& out, SDL_Vertex a, SDL_Vertex b, SDL_Vertex c, SDL_Vertex d) {
  out.insert(out.end(), {a, b, c, a, c, d});
}

// How loudly a closing wind-up beats now (0 to 1), from the frame's game time.
float beat(float time) {
  return std::fabs(std::sin(time * kPi * 5.0f));
}

}  // namespace

SdlPainter::SdlPainter(SDL_Renderer* renderer, std::filesystem::path fontPath)
    : renderer_(renderer), metrics_(std::move(fontPath)) {
  // A GPU's renderer pays for each call; the software renderer pays for each pixel and copies
  // its rectangles exactly, so it keeps its copies one by one.
  SDL_RendererInfo info{};
  batching_ =
      SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
}

void SdlPainter::renderCopy(SDL_Texture* texture, const SDL_Rect* from, const SDL_Rect* to) {
  if (!batching_) {
    ++renderCalls_;
    SDL_RenderCopy(renderer_, texture, from, to);
    return;
  }
  // A copy joins the run of copies before it when they share the texture and its look (its
  // colour, opacity and blending as they are now); the run goes to the renderer as one list of
  // triangles, its corners coloured by the texture's colour and opacity.
  SDL_Color mod{255, 255, 255, 255};
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  SDL_GetTextureColorMod(texture, &mod.r, &mod.g, &mod.b);
  SDL_GetTextureAlphaMod(texture, &mod.a);
  SDL_GetTextureBlendMode(texture, &blend);
  if (texture != batch_.texture || blend != batch_.blend || mod.r != batch_.colour.r ||
      mod.g != batch_.colour.g || mod.b != batch_.colour.b || mod.a != batch_.colour.a) {
    flushBatch();
    batch_.texture = texture;
    batch_.blend = blend;
    batch_.colour = mod;
    if (SDL_QueryTexture(texture, nullptr, nullptr, &batch_.w, &batch_.h) != 0 || batch_.w <= 0 ||
        batch_.h <= 0) {
      batch_.texture = nullptr;
      return;
    }
  }
  const SDL_Rect whole{0, 0, batch_.w, batch_.h};
  const SDL_Rect& src = from != nullptr ? *from : whole;
  const SDL_Rect dst = to != nullptr ? *to : SDL_Rect{0, 0, px(screen_.x), px(screen_.y)};
  const float tw = static_cast<float>(batch_.w);
  const float th = static_cast<float>(batch_.h);
  auto corner = [&](int x, int y, int u, int v) {
    return SDL_Vertex{{static_cast<float>(x), static_cast<float>(y)},
                      batch_.colour,
                      {static_cast<float>(u) / tw, static_cast<float>(v) / th}};
  };
  quad(batch_.vertices, corner(dst.x, dst.y, src.x, src.y),
       corner(dst.x + dst.w, dst.y, src.x + src.w, src.y),
       corner(dst.x + dst.w, dst.y + dst.h, src.x + src.w, src.y + src.h),
       corner(dst.x, dst.y + dst.h, src.x, src.y + src.h));
}

void SdlPainter::flushBatch() {
  if (batch_.texture == nullptr || batch_.vertices.empty()) {
    batch_.vertices.clear();
    batch_.texture = nullptr;
    return;
  }
  // The run is drawn with the blending its copies were asked with, whatever the texture's is now.
  SDL_BlendMode now = SDL_BLENDMODE_BLEND;
  SDL_GetTextureBlendMode(batch_.texture, &now);
  if (now != batch_.blend) SDL_SetTextureBlendMode(batch_.texture, batch_.blend);
  ++renderCalls_;
  SDL_RenderGeometry(renderer_, batch_.texture, batch_.vertices.data(),
                     static_cast<int>(batch_.vertices.size()), nullptr, 0);
  if (now != batch_.blend) SDL_SetTextureBlendMode(batch_.texture, now);
  batch_.vertices.clear();
  batch_.texture = nullptr;
}

void SdlPainter::renderFill(const SDL_Rect* r) {
  flushBatch();
  ++renderCalls_;
  SDL_RenderFillRect(renderer_, r);
}

void SdlPainter::renderFill(const SDL_FRect* r) {
  flushBatch();
  ++renderCalls_;
  SDL_RenderFillRectF(renderer_, r);
}

void SdlPainter::renderOutline(const SDL_FRect* r) {
  flushBatch();
  ++renderCalls_;
  SDL_RenderDrawRectF(renderer_, r);
}

void SdlPainter::renderTriangles(SDL_Texture* texture, const std::vector<SDL_Vertex>& vertices) {
  flushBatch();
  if (vertices.empty()) return;
  ++renderCalls_;
  SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()),
                     nullptr, 0);
}

SdlPainter::~SdlPainter() {
  for (auto& [key, text] : texts_) {
    SDL_DestroyTexture(text.texture);
    if (text.shadowed != nullptr) SDL_DestroyTexture(text.shadowed);
  }
  for (auto& [key, p] : pictures_) forget(p);
}

void SdlPainter::paintText(const DrawItem& item) {
  const int pixels = std::max(1, static_cast<int>(std::lround(item.fontPixels)));
  const int boxW = px(item.rect.w);
  const int boxH = px(item.rect.h);
  const TextKey key{item.text, pixels, packed(item.colour.withAlpha(1.0f)), boxW, boxH};
  auto it = texts_.find(key);
  int drawn = pixels;
  if (it == texts_.end()) {
    // The text keeps inside its box: wrapped where the box has room, shrunk where it has not.
    const FittedText fit =
        boxW > 0 && boxH > 0
            ? fitText(item.text, {static_cast<float>(boxW), static_cast<float>(boxH)}, pixels,
                      metrics_)
            : FittedText{pixels, {item.text}};
    TTF_Font* f = metrics_.font(fit.pixels);
    if (f == nullptr) return;
    const SDL_Color c = toSdl(item.colour.withAlpha(1.0f));
    const std::string lines = fit.joined();
    if (lines.empty()) return;
    // Lines broken at the fitted breaks, each centred.
    SDL_Surface* surface = fit.lines.size() == 1
                               ? TTF_RenderUTF8_Blended(f, lines.c_str(), c)
                               : TTF_RenderUTF8_Blended_Wrapped(f, lines.c_str(), c, 0);
    if (surface == nullptr) return;
    CachedText cached;
    cached.texture = SDL_CreateTextureFromSurface(renderer_, surface);
    cached.w = surface->w;
    cached.h = surface->h;
    cached.colour = c;
    // The letters' coverage, kept for putting the text and its shadow in one texture.
    if (surface->format->format == SDL_PIXELFORMAT_ARGB8888 && SDL_LockSurface(surface) == 0) {
      cached.alpha.resize(static_cast<std::size_t>(surface->w) *
                          static_cast<std::size_t>(surface->h));
      for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
          cached.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->w) +
                       static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(row[x] >> 24);
      }
      SDL_UnlockSurface(surface);
    }
    cached.pixels = fit.pixels;
    SDL_FreeSurface(surface);
    if (cached.texture == nullptr) return;
    SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
    it = texts_.emplace(key, cached).first;
  }
  drawn = it->second.pixels;
  it->second.lastUsed = paintCount_;
  SDL_Texture* t = it->second.texture;
  const Vec2 centre = item.rect.centre();
  const SDL_Rect to{px(centre.x - static_cast<float>(it->second.w) * 0.5f),
                    px(centre.y - static_cast<float>(it->second.h) * 0.5f), it->second.w,
                    it->second.h};
  // A soft dark shadow under light letters keeps them readable on any picture.
  const float lum = 0.3f * item.colour.r + 0.59f * item.colour.g + 0.11f * item.colour.b;
  if (lum > 0.45f) {
    const int d = std::max(1, drawn / 18);
    // An opaque text is copied with its shadow in one texture, made once: one blended copy
    // instead of two tinted ones.
    if (quick_ && channel(item.colour.a) == 255) {
      if (SDL_Texture* both = shadowedText(it->second, d)) {
        const SDL_Rect whole{to.x, to.y, to.w + d, to.h + d};
        renderCopy(both, nullptr, &whole);
        return;
      }
    }
    const SDL_Rect shadow{to.x + d, to.y + d, to.w, to.h};
    SDL_SetTextureColorMod(t, 20, 12, 6);
    SDL_SetTextureAlphaMod(t, channel(item.colour.a * 0.6f));
    renderCopy(t, nullptr, &shadow);
    SDL_SetTextureColorMod(t, 255, 255, 255);
  }
  SDL_SetTextureAlphaMod(t, channel(item.colour.a));
  renderCopy(t, nullptr, &to);
}

SDL_Texture* SdlPainter::shadowedText(CachedText& text, int drop) {
  if (text.shadowed != nullptr && text.shadowDrop == drop) return text.shadowed;
  if (text.shadowed != nullptr) SDL_DestroyTexture(text.shadowed);
  text.shadowed = nullptr;
  const int w = text.w;
  const int h = text.h;
  if (text.alpha.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    return nullptr;
  // The shadow is the letters tinted dark at 60% (as the two-copy way tints their texture), and
  // the letters lie over it: one picture, its colours not premultiplied, as SDL blends them.
  const SDL_Color c = text.colour;
  const Uint8 shadowAlpha = channel(0.6f);
  const float shadow[3] = {static_cast<float>(c.r * 20 / 255), static_cast<float>(c.g * 12 / 255),
                           static_cast<float>(c.b * 6 / 255)};
  const float letter[3] = {static_cast<float>(c.r), static_cast<float>(c.g),
                           static_cast<float>(c.b)};
  const int ow = w + drop;
  const int oh = h + drop;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(ow) * static_cast<std::size_t>(oh), 0u);
  auto alphaAt = [&](int x, int y) -> float {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0.0f;
    return static_cast<float>(text.alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                         static_cast<std::size_t>(x)]) /
           255.0f;
  };
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      const float at = alphaAt(x, y);
      const float as = alphaAt(x - drop, y - drop) * static_cast<float>(shadowAlpha) / 255.0f;
      const float a = at + as * (1.0f - at);
      if (a <= 0.0f) continue;
      std::uint32_t px = static_cast<std::uint32_t>(std::lround(a * 255.0f)) << 24;
      for (int k = 0; k < 3; ++k) {
        const float v = (letter[k] * at + shadow[k] * as * (1.0f - at)) / a;
        px |= static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << (16 - 8 * k);
      }
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(ow) +
          static_cast<std::size_t>(x)] = px;
    }
  SDL_Texture* t =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, ow, oh);
  if (t == nullptr) return nullptr;
  SDL_UpdateTexture(t, nullptr, out.data(), ow * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  text.shadowed = t;
  text.shadowDrop = drop;
  return t;
}

const SdlPainter::CachedPicture* SdlPainter::picture(const std::string& key, int w, int h,
                                                     bool opaque,
                                                     const std::function<void(art::Canvas&)>& draw,
                                                     int supersample, bool white, bool crop,
                                                     bool banded) {
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  const std::string wanted = white ? key + "#white" : key;
  if (auto it = pictures_.find(wanted); it != pictures_.end()) {
    it->second.lastUsed = paintCount_;
    return &it->second;
  }
  ++picturesDrawn_;
  art::Canvas canvas(w, h, 0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h), supersample);
  draw(canvas);
  std::vector<std::uint8_t> pixels = canvas.pixels();
  if (white)
    for (std::size_t i = 0; i < pixels.size(); i += 4)
      pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
  const auto rowBytes = static_cast<std::size_t>(w) * 4u;
  auto rowClear = [&](int row) {
    for (std::size_t i = static_cast<std::size_t>(row) * rowBytes + 3;
         i < static_cast<std::size_t>(row + 1) * rowBytes; i += 4)
      if (pixels[i] != 0) return false;
    return true;
  };
  // A layer keeps only its rows that show something, so the empty rest costs nothing to copy.
  int top = 0;
  int bottom = h;
  if (crop) {
    while (top < bottom && rowClear(top)) ++top;
    while (bottom > top && rowClear(bottom - 1)) --bottom;
    if (top == bottom) {
      CachedPicture nothing;
      nothing.lastUsed = paintCount_;
      pictures_[wanted] = nothing;
      return &pictures_[wanted];
    }
  }
  // Pictures with no see-through pixel are copied without blending, which costs far less; a
  // cropped layer keeps its fully opaque lower rows apart for the same reason.
  auto rowSolid = [&](int row) {
    for (std::size_t i = static_cast<std::size_t>(row) * rowBytes + 3;
         i < static_cast<std::size_t>(row + 1) * rowBytes; i += 4)
      if (pixels[i] != 255) return false;
    return true;
  };
  int solidFrom = bottom;
  if (crop && !white)
    while (solidFrom > top && rowSolid(solidFrom - 1)) --solidFrom;
  bool solid = opaque;
  if (!solid && !white) {
    solid = true;
    for (int row = top; row < bottom && solid; ++row) solid = rowSolid(row);
  }
  // Packed as ARGB words, the format of SDL's fast blending blitters.
  // A cropped picture but a background layer (which repeats across its whole width) also keeps
  // only the columns that show something: a white silhouette is drawn with tinting blends, and
  // every blend costs per pixel whatever it shows.
  int left = 0;
  int right = w;
  if (crop && !banded) {
    auto columnClear = [&](int column) {
      for (int row = top; row < bottom; ++row)
        if (pixels[static_cast<std::size_t>(row) * rowBytes +
                   static_cast<std::size_t>(column) * 4u + 3u] != 0)
          return false;
      return true;
    };
    while (left < right && columnClear(left)) ++left;
    while (right > left && columnClear(right - 1)) --right;
  }
  const int cols = right - left;
  auto make = [&](int from, int to, bool noBlend) -> SDL_Texture* {
    if (to <= from || cols <= 0) return nullptr;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(cols) *
                                    static_cast<std::size_t>(to - from));
    for (int row = from; row < to; ++row) {
      const std::uint8_t* bytes = pixels.data() + static_cast<std::size_t>(row) * rowBytes +
                                  static_cast<std::size_t>(left) * 4u;
      std::uint32_t* out =
          argb.data() + static_cast<std::size_t>(row - from) * static_cast<std::size_t>(cols);
      for (std::size_t i = 0; i < static_cast<std::size_t>(cols); ++i)
        out[i] = (std::uint32_t{bytes[4 * i + 3]} << 24) | (std::uint32_t{bytes[4 * i]} << 16) |
                 (std::uint32_t{bytes[4 * i + 1]} << 8) | std::uint32_t{bytes[4 * i + 2]};
    }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STATIC, cols, to - from);
    if (t == nullptr) return nullptr;
    SDL_UpdateTexture(t, nullptr, argb.data(), cols * 4);
    SDL_SetTextureBlendMode(t, noBlend ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    return t;
  };
  CachedPicture kept;
  kept.lastUsed = paintCount_;
  kept.top = top;
  kept.left = left;
  kept.cols = cols;
  if (crop && !solid) {
    kept.rows = solidFrom - top;
    kept.texture = make(top, solidFrom, false);
    kept.solidTop = solidFrom;
    kept.solidRows = bottom - solidFrom;
    kept.solidTexture = make(solidFrom, bottom, true);
    if (banded) {
      // Each block of the see-through rows is empty, opaque or mixed; a band keeps the runs of
      // its blocks that show something, neighbours of one class joined.
      enum class Cover { Empty, Opaque, Mixed };
      auto cover = [&](int y0, int y1, int x0, int x1) {
        bool any = false;
        bool all = true;
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) {
            const std::uint8_t a = pixels[static_cast<std::size_t>(y) * rowBytes +
                                          static_cast<std::size_t>(x) * 4u + 3u];
            any = any || a != 0;
            all = all && a == 255;
          }
        return !any ? Cover::Empty : all ? Cover::Opaque : Cover::Mixed;
      };
      for (int y0 = top; y0 < solidFrom; y0 += kBandRows) {
        Band band;
        band.y0 = y0;
        band.y1 = std::min(solidFrom, y0 + kBandRows);
        for (int x0 = 0; x0 < w; x0 += kBandColumns) {
          const int x1 = std::min(w, x0 + kBandColumns);
          const Cover k = cover(band.y0, band.y1, x0, x1);
          if (k == Cover::Empty) continue;
          const bool opaqueRun = k == Cover::Opaque;
          if (!band.runs.empty() && band.runs.back().x1 == x0 &&
              band.runs.back().opaque == opaqueRun)
            band.runs.back().x1 = x1;
          else
            band.runs.push_back({x0, x1, opaqueRun});
        }
        kept.bands.push_back(std::move(band));
      }
      kept.opaqueTexture = make(top, solidFrom, true);
      if (kept.opaqueTexture == nullptr) kept.bands.clear();
    }
  } else {
    kept.rows = bottom - top;
    kept.texture = make(top, bottom, solid);
    if (kept.texture == nullptr) return nullptr;
  }
  kept.bytes = rowBytes * static_cast<std::size_t>(bottom - top);
  if (kept.opaqueTexture != nullptr) kept.bytes += rowBytes * static_cast<std::size_t>(kept.rows);
  pictures_[wanted] = kept;
  return &pictures_[wanted];
}

SDL_Rect SdlPainter::trimmed(const CachedPicture& p, const SDL_Rect& whole) {
  return {whole.x + p.left, whole.y + p.top, p.cols, p.rows};
}

void SdlPainter::forget(CachedPicture& p) {
  if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
  if (p.solidTexture != nullptr) SDL_DestroyTexture(p.solidTexture);
  if (p.opaqueTexture != nullptr) SDL_DestroyTexture(p.opaqueTexture);
  p.texture = p.solidTexture = p.opaqueTexture = nullptr;
  p.bands.clear();
}

void SdlPainter::fill(float x, float y, float w, float h, Colour colour) {
  const SDL_Color c = toSdl(colour);
  const SDL_Rect r{px(x), px(y), std::max(1, px(w)), std::max(1, px(h))};
  // A large see-through fill (a dialog's panel) is copied from a texture of its colour: the
  // renderer's blending copy is several times quicker than its blending fill, pixel by pixel.
  if (quick_ && c.a > 0 && c.a < 255 && r.w * r.h >= kFlatArea) {
    if (SDL_Texture* t = flat(r.w, r.h, c)) {
      renderCopy(t, nullptr, &r);
      return;
    }
  }
  fillRect(r, c);
}

void SdlPainter::fillRect(const SDL_Rect& r, SDL_Color c) {
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  // An opaque fill gives the blended fill's pixels; unblended, the renderer sets them in rows.
  if (quick_ && c.a == 255) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    renderFill(&r);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return;
  }
  renderFill(&r);
}

SDL_Texture* SdlPainter::flat(int w, int h, SDL_Color c) {
  if (w > kMaxSide || h > kMaxSide) return nullptr;
  const std::uint32_t argb = (std::uint32_t{c.a} << 24) | (std::uint32_t{c.r} << 16) |
                             (std::uint32_t{c.g} << 8) | std::uint32_t{c.b};
  const std::string key =
      "flat|" + std::to_string(argb) + "|" + std::to_string(w) + "x" + std::to_string(h);
  if (auto it = pictures_.find(key); it != pictures_.end()) {
    it->second.lastUsed = paintCount_;
    return it->second.texture;
  }
  SDL_Texture* t =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (t == nullptr) return nullptr;
  const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
                                          argb);
  SDL_UpdateTexture(t, nullptr, pixels.data(), w * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  CachedPicture kept;
  kept.texture = t;
  kept.lastUsed = paintCount_;
  kept.rows = h;
  kept.bytes = pixels.size() * 4u;
  pictures_[key] = kept;
  return t;
}

void SdlPainter::paintBackground(const DrawList& list, const DrawItem& item,
                                 const std::string& kind) {
  // Layers fixed to the screen (the sky) or moving by a part of the camera's travel, each a
  // screen-sized texture repeated across, shown inside the tile's own rectangle.
  const int sw = px(list.screen.x);
  const int sh = px(list.screen.y);
  if (sw <= 0 || sh <= 0) return;
  // The first and last tiles reach to the screen's edges, so the view never shows past them.
  const int cx0 = item.rect.x <= backgroundLeft_ ? 0 : std::max(0, px(item.rect.x));
  const int cx1 = item.rect.x + item.rect.w >= backgroundRight_
                      ? sw
                      : std::min(sw, px(item.rect.x + item.rect.w));
  const int cy0 = std::max(0, px(item.rect.y));
  const int cy1 = std::min(sh, px(item.rect.y + item.rect.h));
  if (cx0 >= cx1 || cy0 >= cy1) return;
  // The near land first in the list of parts, so the sky is not drawn where the near land's
  // solid ground covers it.
  const CachedPicture* layers[art::kBackgroundLayers] = {};
  for (int layer = art::kBackgroundLayers - 1; layer >= 0; --layer) {
    const std::string key = "bg|" + kind + "|" + std::to_string(layer) + "|" + std::to_string(sw) +
                            "x" + std::to_string(sh);
    layers[layer] = picture(
        key, sw, sh, layer == 0,
        [&](art::Canvas& c) {
          art::drawBackground(c, kind, layer, static_cast<float>(sw), static_cast<float>(sh));
        },
        2, false, layer > 0, layer > 0);
  }
  int skyBottom = cy1;
  for (int layer = 1; layer < art::kBackgroundLayers; ++layer)
    if (layers[layer] != nullptr && layers[layer]->solidTexture != nullptr &&
        layers[layer]->solidTop + layers[layer]->solidRows >= sh)
      skyBottom = std::min(skyBottom, layers[layer]->solidTop);
  // Where a layer's texture column 0 lies on the screen (left of the screen or at its edge):
  // the layer repeats across from there, every screen width.
  auto offsetOf = [&](float parallax) {
    const float travel = list.view.x * list.pixelsPerUnit * parallax * list.parallax;
    int offset = -static_cast<int>(std::lround(std::fmod(travel, static_cast<float>(sw))));
    if (offset > 0) offset -= sw;
    return offset;
  };
  // Screen rows `from`..`to` and columns `left`..`right` of a layer whose texture `t` holds its
  // rows from `top` on, `rows` of them.
  auto copy = [&](SDL_Texture* t, int top, int rows, int from, int to, int offset, int left,
                  int right) {
    const int y0 = std::max(from, top);
    const int y1 = std::min(to, top + rows);
    left = std::max(left, cx0);
    right = std::min(right, cx1);
    if (t == nullptr || y0 >= y1 || left >= right) return;
    for (int x = offset; x < right; x += sw) {
      const int a = std::max(x, left);
      const int b = std::min(x + sw, right);
      if (a >= b) continue;
      const SDL_Rect src{a - x, y0 - top, b - a, y1 - y0};
      const SDL_Rect dst{a, y0, b - a, y1 - y0};
      renderCopy(t, &src, &dst);
    }
  };
  const CachedPicture* near = layers[art::kBackgroundLayers - 1];
  const bool banded = quick_ && art::kBackgroundLayers == 2 && near != nullptr &&
                      !near->bands.empty() && layers[0] != nullptr;
  if (!banded) {
    for (int layer = 0; layer < art::kBackgroundLayers; ++layer) {
      const CachedPicture* p = layers[layer];
      if (p == nullptr) continue;
      const int offset = offsetOf(art::parallaxOf(layer));
      copy(p->texture, p->top, p->rows, cy0, layer == 0 ? skyBottom : cy1, offset, cx0, cx1);
      copy(p->solidTexture, p->solidTop, p->solidRows, cy0, cy1, offset, cx0, cx1);
    }
    return;
  }
  // In bands: the sky everywhere but under the near land's opaque runs, then the near land's
  // runs over it, opaque ones copied without blending.
  const CachedPicture& sky = *layers[0];
  const int skyOffset = offsetOf(art::parallaxOf(0));
  const int nearOffset = offsetOf(art::parallaxOf(1));
  copy(sky.texture, sky.top, sky.rows, cy0, std::min(skyBottom, near->top), skyOffset, cx0, cx1);
  // The sky's pieces of every band first, then the near land's opaque runs, then its
  // see-through ones: pieces of one texture follow each other (a run of copies for a renderer
  // that joins them), and nothing changes where they meet, as the sky's pieces and the opaque
  // runs lie apart and the see-through runs go over the sky.
  std::vector<std::pair<int, int>>& covered = spans_;
  for (const Band& band : near->bands) {
    covered.clear();
    for (int x = nearOffset; x < cx1; x += sw)
      for (const Run& run : band.runs)
        if (run.opaque) covered.emplace_back(x + run.x0, x + run.x1);
    int from = cx0;
    for (const auto& [a, b] : covered) {
      copy(sky.texture, sky.top, sky.rows, band.y0, std::min(band.y1, skyBottom), skyOffset, from,
           a);
      from = std::max(from, b);
    }
    copy(sky.texture, sky.top, sky.rows, band.y0, std::min(band.y1, skyBottom), skyOffset, from,
         cx1);
  }
  for (const bool opaqueRuns : {true, false})
    for (const Band& band : near->bands)
      for (int x = nearOffset; x < cx1; x += sw)
        for (const Run& run : band.runs)
          if (run.opaque == opaqueRuns)
            copy(run.opaque ? near->opaqueTexture : near->texture, near->top, near->rows, band.y0,
                 std::min(band.y1, cy1), x, x + run.x0, x + run.x1);
  copy(sky.texture, sky.top, sky.rows, std::max(cy0, near->top + near->rows), skyBottom, skyOffset,
       cx0, cx1);
  copy(near->solidTexture, near->solidTop, near->solidRows, cy0, cy1, nearOffset, cx0, cx1);
}

void SdlPainter::paintMeter(const DrawItem& item) {
  const float w = std::max(12.0f, item.rect.w * 0.9f);
  const float h = std::max(3.0f, std::round(item.rect.h * 0.05f));
  const float x = item.rect.x + (item.rect.w - w) * 0.5f;
  const float y = item.rect.y - h * 2.5f;
  fill(x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f, kGold);
  fill(x, y, w, h, {0.08f, 0.05f, 0.04f, 0.9f});
  const float f = item.meter;
  const Colour c = f > 0.5f    ? Colour{0.3f, 0.78f, 0.3f}
                   : f > 0.25f ? Colour{0.95f, 0.75f, 0.2f}
                               : Colour{0.85f, 0.2f, 0.15f};
  if (f > 0.0f) fill(x, y, w * f, h, c);
}

void SdlPainter::paintPicture(const DrawList& list, const DrawItem& item) {
  const art::PictureKind kind = art::classify(item.picture);
  if (kind.family == art::Family::Unknown) {
    if (item.colour.a > 0.0f) fill(item.rect.x, item.rect.y, item.rect.w, item.rect.h, item.colour);
    return;
  }
  if (kind.family == art::Family::Background) {
    paintBackground(list, item, kind.detail);
    return;
  }
  // The box in its own units: world units for sprites, heights for images.
  const float unit =
      item.inWorld && list.pixelsPerUnit > 0.0f ? list.pixelsPerUnit : std::max(1.0f, item.rect.h);
  const float bw = item.rect.w / unit;
  const float bh = item.rect.h / unit;
  art::Reach reach = art::reachOf(kind.family);
  if (item.facingLeft) std::swap(reach.left, reach.right);
  const float x0 = item.rect.x - reach.left * item.rect.w;
  const float y0 = item.rect.y - reach.top * item.rect.h;
  const int w = px(item.rect.w * (1.0f + reach.left + reach.right));
  const int h = px(item.rect.h * (1.0f + reach.top + reach.bottom));
  const int frame = art::frameOf(kind, item, list.time);
  const std::string key = item.picture + "|" + std::to_string(frame) + "|" + item.variant + "|" +
                          (item.facingLeft ? "L" : "R") + "|" + std::to_string(w) + "x" +
                          std::to_string(h);
  const Pose pose = item.pose;
  const bool left = item.facingLeft;
  auto render = [&, bw, bh](art::Canvas& c) {
    // Canvas pixels (0..w, 0..h, y up) to the picture's units with the box's bottom centre at 0.
    const float k = static_cast<float>(w) / (bw * (1.0f + reach.left + reach.right));
    c.translate({(reach.left + 0.5f) * bw * k, reach.bottom * bh * k});
    c.scale(k, k, {0.0f, 0.0f});
    if (left) c.scale(-1.0f, 1.0f, {0.0f, 0.0f});
    art::draw(c, kind, bw, bh, pose, frame, item.lit, item.variant);
  };
  SDL_Rect dst{px(x0), px(y0), w, h};
  // A sprite's picture reaches past its box for the poses that need room (a raised weapon, a
  // stride); the quick way keeps only its part that shows something, so the empty rest is not
  // blended over the frame.
  if (quick_ && item.inWorld) {
    const CachedPicture* p = picture(key + "|trimmed", w, h, false, render, 2, false, true);
    if (p == nullptr) return;
    if (p->texture != nullptr) {
      const SDL_Rect part = trimmed(*p, dst);
      renderCopy(p->texture, nullptr, &part);
    }
    if (p->solidTexture != nullptr) {
      const SDL_Rect part{dst.x + p->left, dst.y + p->solidTop, p->cols, p->solidRows};
      renderCopy(p->solidTexture, nullptr, &part);
    }
    paintFightLooks(list, item, key, w, h, render, dst);
    return;
  }
  const CachedPicture* p = picture(key, w, h, false, render);
  if (p == nullptr || p->texture == nullptr) return;
  SDL_Texture* t = p->texture;
  // An image's colour tints its picture (a card's locked portrait is drawn dimmed); sprites keep
  // their pictures' own colours. The texture is shared, so the tint is undone after the copy.
  const Colour tint = item.inWorld ? Colour::white() : item.colour;
  const bool tinted = tint.r < 1.0f || tint.g < 1.0f || tint.b < 1.0f || tint.a < 1.0f;
  if (tinted) {
    SDL_SetTextureColorMod(t, channel(tint.r), channel(tint.g), channel(tint.b));
    SDL_SetTextureAlphaMod(t, channel(tint.a));
  }
  if (!item.inWorld && item.fill < 1.0f) {
    const int shown = px(static_cast<float>(w) * item.fill);
    const SDL_Rect src{0, 0, shown, h};
    dst.w = shown;
    if (shown > 0) renderCopy(t, &src, &dst);
  } else {
    renderCopy(t, nullptr, &dst);
  }
  if (tinted) {
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
  }
  paintFightLooks(list, item, key, w, h, render, dst);
}

void SdlPainter::paintFightLooks(const DrawList& list, const DrawItem& item, const std::string& key,
                                 int w, int h, const std::function<void(art::Canvas&)>& render,
                                 const SDL_Rect& dst) {
  if (item.windUp >= 0.0f) {
    // A fighter winding up heats red, more as the blow nears, throbbing at the end.
    const CachedPicture* glow = picture(key, w, h, false, render, 2, true, quick_);
    if (SDL_Texture* white = glow != nullptr ? glow->texture : nullptr) {
      const SDL_Rect shape = trimmed(*glow, dst);
      const float u = std::clamp(item.windUp, 0.0f, 1.0f);
      float strength = 0.12f + 0.5f * u * u;
      if (u >= kClosingWindUp) strength *= 0.7f + 0.3f * beat(list.time);
      SDL_SetTextureBlendMode(white, SDL_BLENDMODE_ADD);
      SDL_SetTextureColorMod(white, 255, 70, 20);
      SDL_SetTextureAlphaMod(white, channel(strength));
      renderCopy(white, nullptr, &shape);
      SDL_SetTextureColorMod(white, 255, 255, 255);
      SDL_SetTextureBlendMode(white, SDL_BLENDMODE_BLEND);
    }
  }
  if (item.flash > 0.0f) {
    const CachedPicture* flash = picture(key, w, h, false, render, 2, true, quick_);
    if (SDL_Texture* white = flash != nullptr ? flash->texture : nullptr) {
      const SDL_Rect shape = trimmed(*flash, dst);
      SDL_SetTextureAlphaMod(white, channel(item.flash * 0.85f));
      renderCopy(white, nullptr, &shape);
    }
  }
  if (item.meter >= 0.0f) paintMeter(item);
}

void SdlPainter::paintTell(const DrawList& list, const DrawItem& item) {
  // A ring over the fighter's head whose arc fills clockwise from the top as the wind-up
  // builds, gold turning to red, with a "!" in it that grows; full, it beats until the blow.
  const float u = std::clamp(item.windUp, 0.0f, 1.0f);
  const float k = std::max(1.0f, std::round(list.screen.y / 360.0f));
  float r = std::clamp(item.rect.h * 0.2f, 8.0f * k, 44.0f * k);
  const bool closing = u >= kClosingWindUp;
  if (closing) r *= 1.0f + 0.12f * beat(list.time);
  const Vec2 c{item.rect.x + item.rect.w * 0.5f, item.rect.y - item.rect.h * 0.3f - r};
  auto at = [&](float turn, float radius) {
    const float a = 2.0f * kPi * turn - 0.5f * kPi;  // from the top, clockwise on the screen
    return Vec2{c.x + std::cos(a) * radius, c.y + std::sin(a) * radius};
  };
  constexpr int kSegments = 32;
  const float inner = r * 0.7f;
  const Colour backing{0.08f, 0.05f, 0.04f, 0.6f};
  const Colour track = kGold.withAlpha(0.35f);
  const Colour hot = art::mix(kGold, kCarnelian, u);
  vertices_.clear();
  for (int i = 0; i < kSegments; ++i) {
    const float t0 = static_cast<float>(i) / kSegments;
    const float t1 = static_cast<float>(i + 1) / kSegments;
    vertices_.insert(vertices_.end(), {vertex(c, backing), vertex(at(t0, inner), backing),
                                       vertex(at(t1, inner), backing)});
    quad(vertices_, vertex(at(t0, r), track), vertex(at(t1, r), track),
         vertex(at(t1, inner), track), vertex(at(t0, inner), track));
  }
  // The filled part of the ring: whole segments, the last one cut at the wind-up's fraction.
  for (int i = 0; static_cast<float>(i) < u * kSegments; ++i) {
    const float t0 = static_cast<float>(i) / kSegments;
    const float t1 = std::min(u, static_cast<float>(i + 1) / kSegments);
    quad(vertices_, vertex(at(t0, r * 1.04f), hot), vertex(at(t1, r * 1.04f), hot),
         vertex(at(t1, inner * 0.96f), hot), vertex(at(t0, inner * 0.96f), hot));
  }
  // The "!": a bar and a dot, growing from half size to the ring's inside.
  const float g = inner * (0.5f + 0.5f * u);
  const Colour mark = (closing ? kCarnelian : kPapyrus).withAlpha(0.55f + 0.45f * u);
  const float bw = g * 0.16f;
  quad(vertices_, vertex({c.x - bw * 1.2f, c.y - g * 0.78f}, mark),
       vertex({c.x + bw * 1.2f, c.y - g * 0.78f}, mark), vertex({c.x + bw, c.y + g * 0.28f}, mark),
       vertex({c.x - bw, c.y + g * 0.28f}, mark));
  quad(vertices_, vertex({c.x - bw, c.y + g * 0.48f}, mark),
       vertex({c.x + bw, c.y + g * 0.48f}, mark),
       vertex({c.x + bw, c.y + g * 0.48f + 2 * bw}, mark),
       vertex({c.x - bw, c.y + g * 0.48f + 2 * bw}, mark));
  renderTriangles(nullptr, vertices_);
}

void SdlPainter::paintSwoosh(const DrawList& list, const DrawItem& item) {
  // The swept arc of a strike: from above the weapon it sweeps forward and down through the end
  // of the weapon's reach on the hit line, its head bright and its tail fading, and dies away
  // as the swing ends.
  const Vec2 from = item.strikeFrom;
  const Vec2 line{item.strikeTo.x - from.x, item.strikeTo.y - from.y};
  const float reach = line.length();
  if (reach < 1.0f) return;
  const Vec2 d{line.x / reach, line.y / reach};
  const float unit = list.pixelsPerUnit > 0.0f ? list.pixelsPerUnit : reach;
  const float lift = std::min(reach, 1.2f * unit) * 0.9f;  // the arc's height over the line
  const float p = std::clamp(item.strike, 0.0f, 1.0f);
  auto ease = [](float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return 1.0f - (1.0f - x) * (1.0f - x);
  };
  // The head follows the heroine's downswing (after she raises the weapon); the tail follows
  // a little later, and the whole fades as the swing ends.
  constexpr float kHigh = 1.4f;  // radians above the line where the sweep starts
  constexpr float kLow = -0.3f;  // and below it where it ends
  const float head = kHigh + (kLow - kHigh) * ease((p - 0.28f) / 0.47f);
  const float tail = kHigh + (kLow - kHigh) * 0.85f * ease((p - 0.45f) / 0.55f);
  const float fade = p < 0.75f ? 1.0f : 1.0f - (p - 0.75f) / 0.25f;
  if (head >= tail) return;  // still raising the weapon
  auto point = [&](float a) {
    return Vec2{from.x + d.x * reach * std::cos(a),
                from.y + d.y * reach * std::cos(a) - lift * std::sin(a)};
  };
  constexpr int kSteps = 16;
  auto sweep = [&](float thickness, Colour colour) {
    vertices_.clear();
    SDL_Vertex lastOut{};
    SDL_Vertex lastIn{};
    for (int i = 0; i <= kSteps; ++i) {
      const float s = static_cast<float>(i) / kSteps;  // 0 at the tail, 1 at the head
      const Vec2 out = point(tail + (head - tail) * s);
      const Vec2 toward{from.x - out.x, from.y - out.y};
      const float dist = std::max(toward.length(), 1.0f);
      const float w = std::min(thickness * (0.15f + 0.85f * s), dist * 0.8f);
      const Vec2 in{out.x + toward.x / dist * w, out.y + toward.y / dist * w};
      const Colour c = colour.withAlpha(colour.a * s * fade);
      const SDL_Vertex vo = vertex(out, c);
      const SDL_Vertex vi = vertex(in, c);
      if (i > 0) quad(vertices_, lastOut, vo, vi, lastIn);
      lastOut = vo;
      lastIn = vi;
    }
    renderTriangles(nullptr, vertices_);
  };
  const float thick = std::clamp(0.3f * reach, 4.0f, 0.5f * unit);
  sweep(thick * 1.6f, kGoldLight.withAlpha(0.35f));
  sweep(thick, kPapyrus.withAlpha(0.9f));
}

void SdlPainter::paintPanel(const DrawList& list, const DrawItem& item) {
  const PixelRect& r = item.rect;
  fill(r.x, r.y, r.w, r.h, item.colour);
  if (r.w < 24.0f || r.h < 24.0f || item.colour.a < 0.3f) return;
  // A gold frame with a lapis inner line and gold corner studs, the look of every panel.
  const float k = std::max(1.0f, std::round(2.0f * uiScale(list.screen)));
  const float inset = 3.0f * k;
  const Colour gold = kGold.withAlpha(std::min(1.0f, item.colour.a + 0.2f));
  const Colour lapis = kLapis.withAlpha(gold.a);
  fill(r.x + inset, r.y + inset, r.w - 2 * inset, k * 1.5f, gold);
  fill(r.x + inset, r.y + r.h - inset - k * 1.5f, r.w - 2 * inset, k * 1.5f, gold);
  fill(r.x + inset, r.y + inset, k * 1.5f, r.h - 2 * inset, gold);
  fill(r.x + r.w - inset - k * 1.5f, r.y + inset, k * 1.5f, r.h - 2 * inset, gold);
  const float in2 = inset + 3.0f * k;
  fill(r.x + in2, r.y + in2, r.w - 2 * in2, k, lapis);
  fill(r.x + in2, r.y + r.h - in2 - k, r.w - 2 * in2, k, lapis);
  fill(r.x + in2, r.y + in2, k, r.h - 2 * in2, lapis);
  fill(r.x + r.w - in2 - k, r.y + in2, k, r.h - 2 * in2, lapis);
  const float stud = 4.0f * k;
  for (const auto& [x, y] :
       {std::pair{r.x + inset, r.y + inset}, std::pair{r.x + r.w - inset - stud, r.y + inset},
        std::pair{r.x + inset, r.y + r.h - inset - stud},
        std::pair{r.x + r.w - inset - stud, r.y + r.h - inset - stud}})
    fill(x, y, stud, stud, kGoldLight.withAlpha(gold.a));
}

void SdlPainter::paintButton(const DrawItem& item, float scale) {
  const int w = px(item.rect.w);
  const int h = px(item.rect.h);
  const std::string key = "button|" + std::to_string(static_cast<int>(item.look)) + "|" +
                          std::to_string(packed(item.colour)) + "|" + std::to_string(w) + "x" +
                          std::to_string(h);
  const CachedPicture* p = picture(key, w, h, false, [&](art::Canvas& c) {
    art::drawButton(c, item.look, item.colour, static_cast<float>(w), static_cast<float>(h),
                    kButtonRimSide * scale);
  });
  if (p == nullptr || p->texture == nullptr) return;
  SDL_Texture* t = p->texture;
  const SDL_Rect dst{px(item.rect.x), px(item.rect.y), w, h};
  SDL_SetTextureAlphaMod(t, channel(item.colour.a));
  renderCopy(t, nullptr, &dst);
}

void SdlPainter::paintBar(const DrawList& list, const DrawItem& item) {
  const PixelRect& r = item.rect;
  const float k = std::max(1.0f, std::round(2.0f * uiScale(list.screen)));
  fill(r.x - k, r.y - k, r.w + 2 * k, r.h + 2 * k, kGold);
  fill(r.x, r.y, r.w, r.h, {0.08f, 0.06f, 0.05f, 0.92f});
  const float inner = k;
  const float fw = (r.w - 2 * inner) * std::clamp(item.fill, 0.0f, 1.0f);
  if (fw > 0.0f) {
    fill(r.x + inner, r.y + inner, fw, r.h - 2 * inner, item.colour.withAlpha(1.0f));
    fill(r.x + inner, r.y + inner, fw, (r.h - 2 * inner) * 0.35f,
         art::shade(item.colour.withAlpha(1.0f), 0.35f));
  }
  fill(r.x - 2 * k, r.y - 2 * k, 2 * k, r.h + 4 * k, kLapis);
  fill(r.x + r.w, r.y - 2 * k, 2 * k, r.h + 4 * k, kLapis);
}

void SdlPainter::dropUnused() {
  // Texts stay while they are shown and for a while after (a dialog shown again, a count going
  // back and forth), but only the ones just shown while many are kept (a clock's every reading).
  const bool many = texts_.size() > kKeptTexts;
  for (auto it = texts_.begin(); it != texts_.end();) {
    const std::uint64_t unused = paintCount_ - it->second.lastUsed;
    if (unused > kKeepPaints || (many && unused > 1)) {
      SDL_DestroyTexture(it->second.texture);
      if (it->second.shadowed != nullptr) SDL_DestroyTexture(it->second.shadowed);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
  if (paintCount_ % 60 != 0) return;
  std::size_t bytes = 0;
  for (const auto& [key, p] : pictures_) bytes += p.bytes;
  if (bytes <= kKeptBytes) return;
  // The longest unused go first, until the rest fit.
  std::vector<decltype(pictures_)::iterator> stale;
  for (auto it = pictures_.begin(); it != pictures_.end(); ++it)
    if (it->second.lastUsed + kKeepPaints < paintCount_) stale.push_back(it);
  std::sort(stale.begin(), stale.end(),
            [](const auto& a, const auto& b) { return a->second.lastUsed < b->second.lastUsed; });
  for (auto it : stale) {
    if (bytes <= kKeptBytes) break;
    bytes -= it->second.bytes;
    forget(it->second);
    pictures_.erase(it);
  }
}

float SdlPainter::overlayPixels(Vec2 screen) {
  return std::max(9.0f, 14.0f * uiScale(screen));
}

PixelRect SdlPainter::overlayRect(Vec2 screen, float textWidth, float fontPixels) {
  const float pad = fontPixels * 0.5f;
  const float h = fontPixels * 1.3f;
  return {0.0f, screen.y - h, textWidth + 2.0f * pad, h};
}

void SdlPainter::paint(const DrawList& list, const std::string& overlay) {
  ++paintCount_;
  // Pictures are kept at the size they were shown; a new screen size (a window being resized)
  // makes them all of another size, so the kept ones go at once rather than pile up.
  if (list.screen.x != screen_.x || list.screen.y != screen_.y) {
    for (auto& [key, p] : pictures_) forget(p);
    pictures_.clear();
    screen_ = list.screen;
  }
  const SDL_Color bg = toSdl(list.background.withAlpha(1.0f));
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
  batch_.vertices.clear();
  batch_.texture = nullptr;
  SDL_RenderClear(renderer_);
  ++renderCalls_;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  backgroundLeft_ = 1e30f;
  backgroundRight_ = -1e30f;
  bool world = false;
  for (const DrawItem& item : list.items) {
    world = world || item.inWorld;
    if (item.kind == DrawItem::Kind::Picture && item.inWorld &&
        item.picture.rfind("background/", 0) == 0) {
      backgroundLeft_ = std::min(backgroundLeft_, item.rect.x);
      backgroundRight_ = std::max(backgroundRight_, item.rect.x + item.rect.w);
    }
  }
  // Screens without a world (the menus) stand before the pyramids at dusk.
  if (!world && list.pixelsPerUnit > 0.0f) {
    DrawItem backdrop;
    backdrop.rect = {0.0f, 0.0f, list.screen.x, list.screen.y};
    backgroundLeft_ = 0.0f;
    backgroundRight_ = list.screen.x;
    paintBackground(list, backdrop, "pyramids");
  }
  // The fight's marks go over the whole world and under the widgets.
  std::vector<const DrawItem*> marks;
  auto paintMarks = [&] {
    for (const DrawItem* m : marks) {
      if (m->windUp >= 0.0f) paintTell(list, *m);
      if (m->strike >= 0.0f) paintSwoosh(list, *m);
    }
    marks.clear();
  };
  for (const DrawItem& item : list.items) {
    if (!item.inWorld && !marks.empty()) paintMarks();
    if (item.inWorld && (item.windUp >= 0.0f || item.strike >= 0.0f)) marks.push_back(&item);
    const SDL_Color c = toSdl(item.colour);
    switch (item.kind) {
      case DrawItem::Kind::Fill: {
        const PixelRect& f = item.rect;
        // A large see-through fill on whole pixels (a dialog's shade) goes the quick way.
        if (quick_ && c.a > 0 && c.a < 255 && f.w * f.h >= static_cast<float>(kFlatArea) &&
            f.x == std::round(f.x) && f.y == std::round(f.y) && f.w == std::round(f.w) &&
            f.h == std::round(f.h)) {
          fill(f.x, f.y, f.w, f.h, item.colour);
          break;
        }
        const SDL_FRect r = toSdl(item.rect);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        if (quick_ && c.a == 255) SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        renderFill(&r);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        break;
      }
      case DrawItem::Kind::Outline: {
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        for (int inset = 0; inset < 2; ++inset) {
          const auto d = static_cast<float>(inset);
          const SDL_FRect r{item.rect.x + d, item.rect.y + d, item.rect.w - 2.0f * d,
                            item.rect.h - 2.0f * d};
          if (r.w > 0.0f && r.h > 0.0f) renderOutline(&r);
        }
        break;
      }
      case DrawItem::Kind::Text:
        paintText(item);
        break;
      case DrawItem::Kind::Picture:
        paintPicture(list, item);
        break;
      case DrawItem::Kind::Panel:
        paintPanel(list, item);
        break;
      case DrawItem::Kind::Button:
        paintButton(item, uiScale(list.screen));
        break;
      case DrawItem::Kind::Bar:
        paintBar(list, item);
        break;
    }
  }
  paintMarks();
  flushBatch();
  if (!overlay.empty()) {
    DrawItem text;
    text.kind = DrawItem::Kind::Text;
    text.text = overlay;
    text.colour = kGoldLight;
    text.fontPixels = overlayPixels(list.screen);
    const float w = metrics_.lineWidth(overlay, px(text.fontPixels));
    text.rect = overlayRect(list.screen, w, text.fontPixels);
    fill(text.rect.x, text.rect.y, text.rect.w, text.rect.h, {0.05f, 0.04f, 0.03f, 0.6f});
    paintText(text);
    flushBatch();
  }
  dropUnused();
}

}  // namespace mir

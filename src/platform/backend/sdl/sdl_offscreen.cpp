// One frame drawn without a display: a software renderer on a memory surface.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/backend/draw_list.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/backend/sdl/sdl_painter.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"

namespace mir {

namespace {

// Paints an engine frame or a draw list into an SDL surface in memory, then hands the pixels back
// as a Picture or encodes them as PNG. Engine frames come from drawFrame, shared by
// renderOffscreen and saveScreenshot, while saveDrawListPng paints its list on a surface of its
// own. The functions that save a PNG end in writePng, which collects the encoded bytes in a string
// before writeOutputFile gets them. SurfacePtr owns the surfaces, so early returns free them.
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// SDL_image's stream reports no failed write to a file, so the picture is encoded into memory
// and written with every step checked.
Sint64 memorySize(SDL_RWops* rw) {
  // Output is only ever appended, so the string's length is both the stream's size and its current
  // position.
  return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
}
Sint64 memorySeek(SDL_RWops* rw, Sint64 offset, int whence) {
  // Only "where am I" is asked of an output stream.
  return whence == RW_SEEK_CUR && offset == 0 ? memorySize(rw) : -1;
}
// SDL expects the number of items written, not bytes: size 4 and count 10 append 40 bytes and
// return 10.
size_t memoryWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  static_cast<std::string*>(rw->hidden.unknown.data1)
      ->append(static_cast<const char*>(data), size * count);
  return count;
}
// Frees only the stream object; the string it points to belongs to writePng.
int memoryClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

bool writePng(SDL_Surface* surface, const std::filesystem::path& png, std::string& error) {
  std::string bytes;
  SDL_RWops* rw = SDL_AllocRW();
  if (rw == nullptr) {
    error = SDL_GetError();
    return false;
  }
  rw->size = memorySize;
  rw->seek = memorySeek;
  rw->write = memoryWrite;
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->close = memoryClose;
  rw->hidden.unknown.data1 = &bytes;
  // The 1 asks SDL_image to close `rw` when done, which runs memoryClose, so `rw` must not be
  // touched after this call.
  if (IMG_SavePNG_RW(surface, rw, 1) != 0) {
    error = std::string("cannot write ") + png.string() + ": " + IMG_GetError();
    return false;
  }
  return writeOutputFile(png, bytes, error);
}

// The engine's frame on a new RGBA surface, or null with `error` set.
SurfacePtr drawFrame(const Engine& engine, std::string& error,
                     const std::filesystem::path& fontPath, const DrawOptions& options) {
  const Vec2 screen = engine.screenSize();
  // A screen width of 0.3 rounds to 0 and is raised to 1, so the surface has at least one pixel.
  const int w = std::max(1, static_cast<int>(std::lround(screen.x)));
  const int h = std::max(1, static_cast<int>(std::lround(screen.y)));
  // The format SDL's fast blitters work in; the pixels are turned into RGBA when read.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!surface) {
    error = SDL_GetError();
    return nullptr;
  }
  // The renderer draws straight into the surface's pixels without owning it, so the surface must
  // outlive the renderer.
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface.get());
  if (renderer == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  {
    // The block ends the painter's life before the renderer it was given is destroyed.
    SdlPainter painter(renderer, fontPath);
    painter.paint(buildDrawList(engine, options));
    // SDL may queue draw commands; flushing makes them reach the surface before its pixels are
    // read.
    SDL_RenderFlush(renderer);
  }
  SDL_DestroyRenderer(renderer);
  return surface;
}

}  // namespace

Colour Picture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0.0f, 0.0f, 0.0f, 0.0f};
  // With width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. Widening before multiplying
  // keeps large pictures from overflowing int.
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                         4u;
  auto f = [&](std::size_t i) { return static_cast<float>(rgba[at + i]) / 255.0f; };
  return {f(0), f(1), f(2), f(3)};
}

bool renderOffscreen(const Engine& engine, Picture& out, std::string& error,
                     const std::filesystem::path& fontPath, const DrawOptions& options) {
  SurfacePtr drawn = drawFrame(engine, error, fontPath, options);
  if (!drawn) return false;
  // RGBA32 means the bytes R, G, B, A in memory order on any machine, which is the layout Picture
  // promises.
  SurfacePtr surface(SDL_ConvertSurfaceFormat(drawn.get(), SDL_PIXELFORMAT_RGBA32, 0));
  if (!surface) {
    error = SDL_GetError();
    return false;
  }
  out.width = surface->w;
  out.height = surface->h;
  const auto rowBytes = static_cast<std::size_t>(surface->w) * 4u;
  out.rgba.resize(rowBytes * static_cast<std::size_t>(surface->h));
  if (SDL_LockSurface(surface.get()) != 0) {
    error = SDL_GetError();
    return false;
  }
  const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
  // Copies row by row because a surface's pitch may include padding, while Picture rows are
  // packed: 3 pixels take exactly 12 bytes.
  for (int y = 0; y < surface->h; ++y)
    std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * rowBytes,
                pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch),
                rowBytes);
  SDL_UnlockSurface(surface.get());
  return true;
}

bool saveScreenshot(const Engine& engine, const std::filesystem::path& png, std::string& error,
                    const std::filesystem::path& fontPath, const DrawOptions& options) {
  SurfacePtr surface = drawFrame(engine, error, fontPath, options);
  if (!surface) return false;
  return writePng(surface.get(), png, error);
}

bool savePng(const Picture& picture, const std::filesystem::path& png, std::string& error) {
  // The surface below reads width * height * 4 bytes, so a 2 by 2 picture must hold exactly 16.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() !=
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4u) {
    error = "no picture to write";
    return false;
  }
  // SDL wants a writable pointer and neither copies nor frees the buffer, so this copy is declared
  // before the surface and outlives it.
  std::vector<std::uint8_t> pixels = picture.rgba;
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
      pixels.data(), picture.width, picture.height, 32, picture.width * 4, SDL_PIXELFORMAT_RGBA32));
  if (!surface) {
    error = SDL_GetError();
    return false;
  }
  return writePng(surface.get(), png, error);
}

bool saveDrawListPng(const DrawList& list, const std::filesystem::path& png, std::string& error,
                     const std::filesystem::path& fontPath) {
  const int w = std::max(1, static_cast<int>(std::lround(list.screen.x)));
  const int h = std::max(1, static_cast<int>(std::lround(list.screen.y)));
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
  if (!surface) {
    error = SDL_GetError();
    return false;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface.get());
  if (renderer == nullptr) {
    error = SDL_GetError();
    return false;
  }
  {
    // As in drawFrame, the painter goes first, then the renderer; the surface keeps the finished
    // pixels for writePng.
    SdlPainter painter(renderer, fontPath);
    painter.paint(list);
    SDL_RenderFlush(renderer);
  }
  SDL_DestroyRenderer(renderer);
  return writePng(surface.get(), png, error);
}

}  // namespace mir

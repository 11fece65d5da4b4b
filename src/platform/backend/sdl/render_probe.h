#pragma once
// Drawing frames offscreen for measuring: the game's own painting of a draw list, and as a
// baseline the same number of plain textured quads drawn by SDL alone. On the software renderer
// unless another of SDL's render drivers is named ("opengl", "opengles2": a hidden window's
// renderer drawing into a texture). Used by the benchmarks; includes no SDL header.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/backend/draw_list.h"
#include "platform/backend/sdl/sdl_backend.h"

namespace mir {

/// A software renderer on a memory surface of a fixed size.
class RenderProbe {
 public:
  /// A surface of `width` x `height` pixels drawn by `driver` (empty: the software renderer);
  /// `ok()` tells whether SDL made it with that driver.
  RenderProbe(int width, int height, const std::filesystem::path& fontPath = kDefaultFontPath,
              const std::string& driver = {});
  ~RenderProbe();
  RenderProbe(const RenderProbe&) = delete;
  RenderProbe& operator=(const RenderProbe&) = delete;

  [[nodiscard]] bool ok() const noexcept;
  /// The name of the renderer's driver ("software", "opengl", ...).
  [[nodiscard]] std::string driver() const;
  /// Paints `list` as the window does, to the end of the frame.
  void paint(const DrawList& list);
  /// Clears and draws one plain textured quad for each item of `list`, at the item's place and
  /// size on the screen, with SDL's own calls only.
  void paintPlainQuads(const DrawList& list);
  /// Makes the textures `paintPlainQuads(list)` will copy (one of each quad size), so a
  /// measured run of it makes none.
  void preparePlainQuads(const DrawList& list);
  /// Whether the painter takes its quicker ways (on unless set; off paints the plain way).
  void setQuickWays(bool on);
  /// Whether the painter joins runs of copies from one texture (see SdlPainter::setBatching).
  void setBatching(bool on);
  /// Writes the surface as it is now to a BMP file at `path`; false when it cannot.
  bool saveBmp(const std::filesystem::path& path) const;
  /// Pictures the painter has drawn into textures so far (its cache misses).
  [[nodiscard]] std::uint64_t picturesDrawn() const noexcept;
  /// The painter's drawing calls on the renderer so far, and those of the plain quads.
  [[nodiscard]] std::uint64_t renderCalls() const noexcept;
  [[nodiscard]] std::uint64_t plainQuadCalls() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mir

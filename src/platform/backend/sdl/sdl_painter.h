#pragma once
// Paints a draw list with an SDL renderer (a window's or an offscreen software renderer): the
// game's pictures drawn in code (see art.h) into textures at the exact pixel size they are shown
// at, so nothing is scaled per frame and every size of window stays sharp; texts with SDL2_ttf at
// their pixel height, fitted into their boxes (see text_fit.h), with a soft shadow.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/backend/draw_list.h"
#include "platform/backend/sdl/ttf_metrics.h"

namespace mir {

namespace art {
class Canvas;
}

/// Paints draw lists; keeps fonts, the textures of recently drawn texts and pictures.
class SdlPainter {
 public:
  /// A painter on `renderer` (not owned) using the TrueType font at `fontPath`.
  SdlPainter(SDL_Renderer* renderer, std::filesystem::path fontPath);
  SdlPainter(const SdlPainter&) = delete;
  SdlPainter& operator=(const SdlPainter&) = delete;
  ~SdlPainter();

  /// Clears to the list's background and paints its items back to front; `overlay`, when not
  /// empty, is a line of text in the top right corner (the frame counter).
  void paint(const DrawList& list, const std::string& overlay = {});

  /// Whether the painter takes its quicker ways to the same pixels (on unless set): large
  /// see-through fills copied from kept textures of their colour, opaque fills without blending,
  /// a text and its shadow kept as one texture, and the background's see-through layer drawn in
  /// bands that leave out its empty parts, copy its opaque parts without blending and draw no sky
  /// under them. Off paints every piece the plain way, the reference the tests compare with.
  void setQuickWays(bool on) noexcept { quick_ = on; }
  /// Whether runs of copies from one texture go to the renderer as one list of triangles (on
  /// unless set for a GPU's renderer, off for the software renderer, whose cost is its pixels).
  void setBatching(bool on) noexcept { batching_ = on; }
  [[nodiscard]] bool batching() const noexcept { return batching_; }
  /// The font's metrics (the layout of texts).
  [[nodiscard]] TextMetrics& metrics() noexcept { return metrics_; }
  /// Where the overlay line `overlay` goes on a screen of `screen` pixels: the bottom left
  /// corner, below the screens' controls, clear of the HUD along the top.
  [[nodiscard]] static PixelRect overlayRect(Vec2 screen, float textWidth, float fontPixels);
  /// The letter height of the overlay line on a screen of `screen` pixels.
  [[nodiscard]] static float overlayPixels(Vec2 screen);

  /// Picture textures kept now (for tests of the cache).
  [[nodiscard]] std::size_t pictureCount() const noexcept { return pictures_.size(); }
  /// Pictures drawn into textures so far (each a cache miss).
  [[nodiscard]] std::uint64_t picturesDrawn() const noexcept { return picturesDrawn_; }
  /// Drawing calls made on the renderer so far (clears, copies, fills, outlines, triangle lists).
  [[nodiscard]] std::uint64_t renderCalls() const noexcept { return renderCalls_; }

 private:
  struct CachedText {
    SDL_Texture* texture = nullptr;
    int w = 0;
    int h = 0;
    int pixels = 0;  // the fitted letter height
    std::uint64_t lastUsed = 0;
    SDL_Texture* shadowed = nullptr;  // the text over its shadow in one texture, once asked for
    int shadowDrop = 0;               // the shadow's offset it was made with
    SDL_Color colour{};               // the letters' colour
    std::vector<std::uint8_t> alpha;  // the letters' coverage, row by row
  };
  using TextKey = std::tuple<std::string, int, std::uint32_t, int, int>;
  /// Part of a row band of a see-through picture that shows something: blended, or copied
  /// without blending where every pixel is opaque.
  struct Run {
    int x0 = 0;
    int x1 = 0;
    bool opaque = false;
  };
  struct Band {
    int y0 = 0;  // picture rows
    int y1 = 0;
    std::vector<Run> runs;
  };
  struct CachedPicture {
    SDL_Texture* texture = nullptr;  // null for a picture with nothing to show
    std::uint64_t lastUsed = 0;
    int top = 0;                          // the first kept row of a cropped picture
    int rows = 0;                         // the kept rows
    int left = 0;                         // the first kept column of a trimmed silhouette
    int cols = 0;                         // the kept columns
    SDL_Texture* solidTexture = nullptr;  // a cropped picture's fully opaque lower rows
    int solidTop = 0;
    int solidRows = 0;
    std::size_t bytes = 0;  // the pixels kept
    // A background layer's see-through rows in bands (see setQuickWays), with the same rows
    // copied without blending for the opaque runs.
    std::vector<Band> bands;
    SDL_Texture* opaqueTexture = nullptr;
  };

  void paintText(const DrawItem& item);
  void paintPicture(const DrawList& list, const DrawItem& item);
  void paintBackground(const DrawList& list, const DrawItem& item, const std::string& kind);
  /// A fighter's glow while it winds up, its white flash when hit and its meter, over its picture
  /// (the picture `key` of `w` x `h` pixels drawn by `render`, at `dst`).
  void paintFightLooks(const DrawList& list, const DrawItem& item, const std::string& key, int w,
                       int h, const std::function<void(art::Canvas&)>& render, const SDL_Rect& dst);
  void paintPanel(const DrawList& list, const DrawItem& item);
  void paintButton(const DrawItem& item, float scale);
  void paintBar(const DrawList& list, const DrawItem& item);
  void paintMeter(const DrawItem& item);
  /// The fight's marks over the world, drawn after every picture so nothing hides them: the
  /// tell that fills over a fighter during its wind-up, the swoosh of a strike along its reach.
  void paintTell(const DrawList& list, const DrawItem& item);
  void paintSwoosh(const DrawList& list, const DrawItem& item);
  // The renderer's drawing calls, counted.
  void renderCopy(SDL_Texture* texture, const SDL_Rect* from, const SDL_Rect* to);
  void renderFill(const SDL_Rect* r);
  void renderFill(const SDL_FRect* r);
  void renderOutline(const SDL_FRect* r);
  void renderTriangles(SDL_Texture* texture, const std::vector<SDL_Vertex>& vertices);
  /// Draws the run of copies kept so far, if any.
  void flushBatch();
  void fill(float x, float y, float w, float h, Colour colour);
  void fillRect(const SDL_Rect& r, SDL_Color c);
  /// A kept texture of `w` x `h` pixels all of colour `c`; null when it cannot be made.
  SDL_Texture* flat(int w, int h, SDL_Color c);
  /// The picture named `key` of `w` x `h` pixels, drawn by `draw` when not kept; null when it
  /// cannot be made. `white`: its white silhouette for hit flashes (kept as `key` + "#white").
  /// `crop`: only the rows that show something are kept.
  const CachedPicture* picture(const std::string& key, int w, int h, bool opaque,
                               const std::function<void(art::Canvas&)>& draw, int supersample = 2,
                               bool white = false, bool crop = false, bool banded = false);
  /// The text and its shadow (`drop` pixels down and right) as one texture; null when it cannot.
  SDL_Texture* shadowedText(CachedText& text, int drop);
  void dropUnused();
  static void forget(CachedPicture& picture);
  /// Where the kept part of `picture` goes when the whole picture goes to `whole`.
  static SDL_Rect trimmed(const CachedPicture& picture, const SDL_Rect& whole);

  SDL_Renderer* renderer_;
  TtfMetrics metrics_;
  bool quick_ = true;
  bool batching_ = false;
  /// The run of copies from one texture not yet drawn.
  struct Batch {
    SDL_Texture* texture = nullptr;
    int w = 0;
    int h = 0;
    SDL_Color colour{255, 255, 255, 255};
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> vertices;
  };
  Batch batch_;
  std::map<TextKey, CachedText> texts_;
  std::unordered_map<std::string, CachedPicture>
      pictures_;  // looked up by every piece, every frame
  std::uint64_t paintCount_ = 0;
  std::uint64_t picturesDrawn_ = 0;
  std::uint64_t renderCalls_ = 0;
  std::vector<SDL_Vertex> vertices_;        // the triangles of the fight's marks, reused
  std::vector<std::pair<int, int>> spans_;  // a band's opaque runs on the screen, reused
  Vec2 screen_;                             // the screen size the kept pictures were drawn for
  float backgroundLeft_ = 0.0f;             // the background tiles' reach in this paint
  float backgroundRight_ = 0.0f;
};

}  // namespace mir

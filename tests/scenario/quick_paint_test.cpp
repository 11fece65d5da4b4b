// The painter's quicker ways of drawing (see-through fills copied from kept textures, opaque
// fills unblended, a text and its shadow as one texture, the background's see-through layer in
// bands) give the pixels of its plain way: a frame of a level of each map, in play and paused,
// painted both ways on the software renderer, differs by 4 levels of 255 at most (a text
// put over its shadow once rounds once where the two copies round twice). Runs of copies sent
// as triangles, as a GPU's renderer gets them, draw the same picture.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "content/game_scenes.h"
#include "content/play_session.h"
#include "platform/backend/draw_list.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/pose_memory.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/backend/sdl/sdl_painter.h"
#include "platform/engine/engine.h"
#include "support/game_instances.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

/// A software renderer on an ARGB surface with its own painter.
struct Canvas {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  std::unique_ptr<mir::SdlPainter> painter =
      renderer != nullptr ? std::make_unique<mir::SdlPainter>(renderer, mir::kDefaultFontPath)
                          : nullptr;
  ~Canvas() {
    painter.reset();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (surface != nullptr) SDL_FreeSurface(surface);
  }
  // The same frame twice, as a window paints a frame after another.
  std::vector<std::uint32_t> paint(const mir::DrawList& list) {
    painter->paint(list);
    painter->paint(list);
    SDL_RenderFlush(renderer);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth * kHeight));
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(
          static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch);
      std::copy(row, row + kWidth, pixels.begin() + y * kWidth);
    }
    return pixels;
  }
};

int largestChannelDifference(const std::vector<std::uint32_t>& a,
                             const std::vector<std::uint32_t>& b) {
  int most = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      most = std::max(most, std::abs(static_cast<int>((a[i] >> shift) & 0xffu) -
                                     static_cast<int>((b[i] >> shift) & 0xffu)));
  return most;
}

int channelDifference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xffu) -
                                   static_cast<int>((b >> shift) & 0xffu)));
  return most;
}

/// The pixels of `shown` that match no pixel of `reference` at their place or one pixel beside
/// it: the software renderer's triangles place a scaled picture's edges up to a pixel off from
/// its copied rectangles, while a piece missing, misplaced or painted out of order differs over
/// whole areas.
int pixelsUnmatchedWithinOne(const std::vector<std::uint32_t>& reference,
                             const std::vector<std::uint32_t>& shown) {
  int unmatched = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t p = shown[static_cast<std::size_t>(y * kWidth + x)];
      bool matched = false;
      for (int dy = -1; dy <= 1 && !matched; ++dy)
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          matched =
              nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight &&
              channelDifference(reference[static_cast<std::size_t>(ny * kWidth + nx)], p) <= 4;
        }
      if (!matched) ++unmatched;
    }
  return unmatched;
}

struct Case {
  int level;
  bool paused;
};

class QuickPaint : public ::testing::TestWithParam<Case> {};

TEST_P(QuickPaint, AFrameOfTheLevelHasThePixelsOfThePlainWay) {
  test::resetGameInstances();
  const auto folder = test::makeTempFolder("mirendal-quick-paint");
  auto engine = test::makeQuietEngine(folder);
  content::registerGameScenes(*engine);
  mir::HeadlessBackend backend(*engine);
  backend.setScreenSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
  content::PlaySession session(*engine, backend);
  ASSERT_TRUE(session.reachMenu());
  ASSERT_TRUE(session.enterLevel(GetParam().level));
  mir::PoseMemory poses;
  // A while into the level; paused, the pause screen lies over the level see-through.
  for (int i = 0; i < 120; ++i) {
    if (i == 100 && GetParam().paused) backend.clickButton(content::controlButton("pause"));
    session.step();
    poses.observe(*engine);
  }
  mir::DrawOptions options;
  options.poses = &poses;
  const mir::DrawList list = mir::buildDrawList(*engine, options);

  Canvas plain;
  Canvas quick;
  ASSERT_TRUE(plain.painter && quick.painter) << SDL_GetError();
  plain.painter->setQuickWays(false);
  const std::vector<std::uint32_t> reference = plain.paint(list);
  const std::vector<std::uint32_t> shown = quick.paint(list);
  EXPECT_LE(largestChannelDifference(reference, shown), 4);
  // Paused, the see-through shade over the level was copied from a kept texture of its colour.
  if (GetParam().paused) {
    EXPECT_GT(quick.painter->pictureCount(), plain.painter->pictureCount());
  }
  // Runs of copies from one texture sent as one list of triangles each, as a GPU's renderer
  // gets them: the same picture in fewer calls (on a GPU the same pixels; here the software
  // renderer's triangles may put a scaled picture's edge a pixel off).
  Canvas batched;
  ASSERT_TRUE(batched.painter) << SDL_GetError();
  batched.painter->setBatching(true);
  // A thin blade of grass shifted by a fraction of a pixel blends into colours of its own.
  EXPECT_LT(pixelsUnmatchedWithinOne(reference, batched.paint(list)), kWidth * kHeight / 2000);
  EXPECT_LT(batched.painter->renderCalls(), quick.painter->renderCalls());
  test::resetGameInstances();
}

// Levels of the first map, of the second and the last.
INSTANTIATE_TEST_SUITE_P(Maps, QuickPaint,
                         ::testing::Values(Case{1, false}, Case{1, true}, Case{13, false},
                                           Case{13, true}, Case{25, false}, Case{25, true}));

}  // namespace

// A drawn frame of level 25 at 1280x720 on the software renderer, in its heaviest view (the
// camera where the most pieces are on screen): building the frame's draw list from the engine
// and painting it in the game's pictures. The baseline draws the same number of plain textured
// quads, at the same places and sizes, with SDL alone. The view is one of play: the heroine is
// kept alive while the view is sought, so no loss dialog lies over it. The same frame is also
// painted with the painter's quicker ways off (as it was painted before them), beside the same
// baseline, and the draw list is timed alone.
//
// Counters: items on screen; us per frame (subject and raw); the renderer's drawing calls a
// frame (subject and raw). Goal: 4 ms a frame at most.
//
// MIRENDAL_BENCH_RENDERER=opengl (or another of SDL's render drivers) draws with that driver in
// a hidden window instead of the software renderer (under Xvfb: Mesa's software GL);
// MIRENDAL_BENCH_BATCHING=0 keeps the painter's copies one by one there (as before runs of them
// were joined).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/game_scenes.h"
#include "content/play_session.h"
#include "paired_steps.h"
#include "platform/backend/draw_list.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/pose_memory.h"
#include "platform/backend/sdl/render_probe.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/engine/engine.h"
#include "play/killer.h"
#include "play/player.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

/// The paired times and what one frame asked of the renderer.
struct Totals : bench::PairedTotals {
  std::uint64_t calls = 0;
  std::string driver;
};
Totals totals;

/// The render driver asked for (empty: the software renderer).
std::string driverAsked() {
  const char* d = std::getenv("MIRENDAL_BENCH_RENDERER");
  return d != nullptr ? d : "";
}

// Pieces of the frame that show on the screen.
int onScreen(const mir::DrawList& list) {
  int n = 0;
  for (const mir::DrawItem& item : list.items)
    if (item.rect.x + item.rect.w > 0.0f && item.rect.x < list.screen.x &&
        item.rect.y + item.rect.h > 0.0f && item.rect.y < list.screen.y)
      ++n;
  return n;
}

struct Level25 {
  std::unique_ptr<mir::Engine> engine;
  std::unique_ptr<mir::HeadlessBackend> backend;
  mir::PoseMemory poses;
  mutable mir::DrawCache cache;  // as a window keeps it from frame to frame

  Level25() {
    mir::EngineConfig config;
    config.dataFolder = std::filesystem::temp_directory_path() / "mirendal-render-bench";
    std::filesystem::remove_all(config.dataFolder);
    config.screenSize = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    engine = std::make_unique<mir::Engine>(config);
    engine->log().setSink(nullptr);
    content::registerGameScenes(*engine);
    backend = std::make_unique<mir::HeadlessBackend>(*engine);
    backend->setScreenSize(config.screenSize);
    content::PlaySession session(*engine, *backend);
    if (!session.reachMenu() || !session.enterLevel(25)) return;
    for (int i = 0; i < 60; ++i) step();
    // Walk the heroine along the level and keep the view with the most pieces.
    Player* heroine = Player::Instance.get();
    if (heroine == nullptr) return;
    const mir::Vec3 start = heroine->object().position();
    float bestX = start.x;
    float bestY = start.y;
    int best = 0;
    // She is kept alive all along (the zones that kill off while she is carried over the pits,
    // her health topped up), so the frame is one of play and not the loss dialog over it.
    std::vector<Killer*> killers = engine->findComponents<Killer>();
    for (Killer* k : killers) k->setEnabled(false);
    for (float x = start.x; x < start.x + 400.0f; x += 6.0f) {
      heroine->object().setPosition({x, start.y + 3.0f, 0.0f});
      for (int i = 0; i < 20; ++i) {
        heroine->IncreaseHealthBy(1000);
        step();
      }
      // Only views where she stands on the level's ground (not one from a pit she fell into).
      if (heroine->object().position().y < start.y - 1.0f) continue;
      const int n = onScreen(mir::buildDrawList(*engine));
      if (n > best) {
        best = n;
        bestX = x;
        bestY = heroine->object().position().y;
      }
    }
    // Held where she stood there (the fighters' blows would knock her into the pit beside).
    for (int i = 0; i < 40; ++i) {
      heroine->object().setPosition({bestX, bestY, 0.0f});
      heroine->IncreaseHealthBy(1000);
      step();
    }
    for (Killer* k : killers) k->setEnabled(true);
    inPlay = !heroine->dead;
  }
  bool inPlay = false;
  void step() {
    backend->step();
    poses.observe(*engine);
  }
  [[nodiscard]] mir::DrawList frame() const {
    mir::DrawOptions options;
    options.poses = &poses;
    options.cache = &cache;
    return mir::buildDrawList(*engine, options);
  }
};

Level25& level() {
  static Level25 l;
  return l;
}

void drawLevel25(benchmark::State& state, bool quick, Totals& into) {
  Level25& l = level();
  mir::RenderProbe probe(kWidth, kHeight, mir::kDefaultFontPath, driverAsked());
  if (!probe.ok() || !Player::Instance || !l.inPlay) {
    state.SkipWithError("no such renderer, or no level 25 in play");
    return;
  }
  probe.setQuickWays(quick);
  if (const char* b = std::getenv("MIRENDAL_BENCH_BATCHING"); b != nullptr && b[0] == '0')
    probe.setBatching(false);
  const mir::DrawList sample = l.frame();
  // Warm the picture textures the view needs, as a running game has.
  for (int i = 0; i < 3; ++i) probe.paint(l.frame());
  // MIRENDAL_BENCH_FRAME=file.bmp keeps a picture of the frame, to look at (painted the plain
  // way: file.bmp.plain.bmp).
  if (const char* shot = std::getenv("MIRENDAL_BENCH_FRAME"))
    probe.saveBmp(quick ? std::string(shot) : std::string(shot) + ".plain.bmp");
  const std::uint64_t calls0 = probe.renderCalls();
  probe.paint(l.frame());
  const std::uint64_t calls = probe.renderCalls() - calls0;
  const std::uint64_t quads0 = probe.plainQuadCalls();
  probe.paintPlainQuads(sample);
  const std::uint64_t quadCalls = probe.plainQuadCalls() - quads0;
  bench::runPairedBlocks(
      state, [&] { probe.paint(l.frame()); }, [&] { probe.paintPlainQuads(sample); }, 10, into,
      "frame_us");
  state.counters["items"] = static_cast<double>(onScreen(sample));
  state.counters["calls"] = static_cast<double>(calls);
  state.counters["raw_calls"] = static_cast<double>(quadCalls);
  into.calls = calls;
  into.driver = probe.driver();
}

void BM_DrawLevel25(benchmark::State& state) {
  drawLevel25(state, true, totals);
}
BENCHMARK(BM_DrawLevel25)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The same frame with the painter's quicker ways off: every piece painted the plain way, as
/// before they were made, beside the same baseline.
Totals plainWayTotals;
void BM_DrawLevel25PlainWay(benchmark::State& state) {
  drawLevel25(state, false, plainWayTotals);
}
BENCHMARK(BM_DrawLevel25PlainWay)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The draw list alone (the engine's part of the frame, before any painting).
void BM_DrawList25(benchmark::State& state) {
  Level25& l = level();
  for (auto _ : state) benchmark::DoNotOptimize(l.frame());
}
BENCHMARK(BM_DrawList25)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::runAndPrintRatio(
      argc, argv, totals, "level 25 frame (draw list and pictures)",
      "the same number of plain SDL quads", "render ratio (game frame / plain quads)");
  if (status != 0 || plainWayTotals.baselineSeconds <= 0.0) return status;
  std::printf("render ratio, painted the plain way (game frame / plain quads): %.2f\n",
              plainWayTotals.subjectSeconds / plainWayTotals.baselineSeconds);
  std::printf("renderer calls a frame (%s): %llu, painted the plain way: %llu\n",
              totals.driver.c_str(), static_cast<unsigned long long>(totals.calls),
              static_cast<unsigned long long>(plainWayTotals.calls));
  return 0;
}

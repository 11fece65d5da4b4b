// Frame times of the bot playing level 25 (its first two minutes) with drawing on: each frame's
// step (engine.frame with the bot's input), its drawing (poses, draw list and painting at 1280x720
// offscreen on the software renderer, as the window draws) and the local saves inside its step,
// then the median, p99 and worst of each over the whole level. Beside them, the same frames drawn
// as plain SDL quads (the baseline of render_bench), and the worst frames named by what ran in
// them.
//
// The save time is the span from the save's first log line to its last, heard through the
// engine's log; it is part of the step it ran in.
//
// MIRENDAL_BENCH_RENDERER=opengl (or another of SDL's render drivers) draws with that driver in
// a hidden window (MIRENDAL_BENCH_BATCHING=0: the painter's copies one by one there, as before
// runs of them were joined); MIRENDAL_BENCH_FRAMES=file.csv writes every frame's figures to it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bot/bot_run.h"
#include "bot/level_run.h"
#include "content/game_scenes.h"
#include "content/play_session.h"
#include "platform/backend/draw_list.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/pose_memory.h"
#include "platform/backend/sdl/render_probe.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/engine/engine.h"
#include "progress/player_record_codec.h"
#include "progress/save_file.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kLevel = 25;
/// The bot's first attempt, cut after this many seconds of play: long enough for the level's
/// fights, saves and enemy waves, short enough for `make bench`.
constexpr double kPlaySeconds = 120.0;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

/// One frame's times in milliseconds and what it showed.
struct Frame {
  double step = 0.0;
  double draw = 0.0;
  double save = 0.0;  // inside `step`
  double plain = 0.0;
  int saves = 0;
  int items = 0;
  int picturesDrawn = 0;  // pictures drawn into textures (not yet kept)
  int calls = 0;          // the painter's drawing calls on the renderer
  int plainCalls = 0;     // and the plain quads'
  int objects = 0;        // live objects after the step
  int madeObjects = 0;    // objects more than after the step before (a wave, shots)
  bool sceneChanged = false;
  std::string scene;
  [[nodiscard]] double total() const { return step + draw; }
};

std::vector<Frame> frames;
bool won = false;
std::string driverName;

/// The bot plays level 25 from a tester's save, every frame drawn and timed.
void playDrawn() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "mirendal-frame-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  const std::filesystem::path folder = pattern;
  std::string error;
  if (replaceFileAtomically(folder / "playerData.data", encodePlayerRecord(bot::testerRecord('z')),
                            error)) {
    mir::EngineConfig config;
    config.dataFolder = folder;
    config.screenSize = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
    mir::Engine engine(config);
    // The saves' spans, from "Reuested Local Saving" to "saving number= N".
    Clock::time_point saveStart;
    double saveMs = 0.0;
    int saves = 0;
    engine.log().setSink([&](std::string_view line) {
      if (line == "Reuested Local Saving") saveStart = Clock::now();
      if (line.rfind("saving number= ", 0) == 0) {
        saveMs += since(saveStart);
        ++saves;
      }
    });
    bot::installBotServices(engine);
    content::registerGameScenes(engine);
    mir::HeadlessBackend backend(engine);
    backend.setScreenSize(config.screenSize);
    content::PlaySession session(engine, backend);
    const char* driver = std::getenv("MIRENDAL_BENCH_RENDERER");
    mir::RenderProbe probe(kWidth, kHeight, mir::kDefaultFontPath, driver != nullptr ? driver : "");
    driverName = probe.driver();
    if (const char* b = std::getenv("MIRENDAL_BENCH_BATCHING"); b != nullptr && b[0] == '0')
      probe.setBatching(false);
    mir::PoseMemory poses;
    mir::DrawCache drawCache;
    Frame current;
    std::string lastScene;
    int lastObjects = 0;
    auto paintFrame = [&] {
      poses.observe(engine);
      mir::DrawOptions options;
      options.poses = &poses;
      options.cache = &drawCache;
      return mir::buildDrawList(engine, options);
    };
    // The menus before the level are drawn too, untimed, as a window draws them.
    backend.setDrawer([&] { probe.paint(paintFrame()); });
    bot::LevelRunner runner(engine, backend, session);
    // Each step of the session is one frame: time it, take the drawing's part out of it.
    if (probe.ok() && session.reachMenu() && session.enterLevel(kLevel)) {
      lastScene = engine.activeSceneName();
      saveMs = 0.0;
      saves = 0;
      Clock::time_point t0;
      backend.setDrawer([&] {
        const double stepMs = since(t0);
        const auto d0 = Clock::now();
        const std::uint64_t drawnBefore = probe.picturesDrawn();
        const std::uint64_t callsBefore = probe.renderCalls();
        const mir::DrawList list = paintFrame();
        probe.paint(list);
        current.draw = since(d0);
        current.picturesDrawn = static_cast<int>(probe.picturesDrawn() - drawnBefore);
        current.calls = static_cast<int>(probe.renderCalls() - callsBefore);
        const std::uint64_t plainBefore = probe.plainQuadCalls();
        probe.preparePlainQuads(list);  // the baseline's own textures, made untimed
        const auto p0 = Clock::now();
        probe.paintPlainQuads(list);
        current.plain = since(p0);
        current.plainCalls = static_cast<int>(probe.plainQuadCalls() - plainBefore);
        current.items = static_cast<int>(list.items.size());
        current.step = stepMs;
        current.save = saveMs;
        current.saves = saves;
        current.scene = engine.activeSceneName();
        // Counted after the times were taken.
        current.objects = static_cast<int>(engine.allObjects().size());
        current.madeObjects = std::max(0, current.objects - lastObjects);
        lastObjects = current.objects;
        current.sceneChanged = current.scene != lastScene;
        lastScene = current.scene;
        frames.push_back(current);
        current = {};
        saveMs = 0.0;
        saves = 0;
        t0 = Clock::now();
      });
      t0 = Clock::now();
      bot::LevelLimits limits;
      limits.attempts = 1;
      limits.attemptSeconds = kPlaySeconds;
      const bot::LevelReport report = runner.play(kLevel, limits);
      won = report.won;
    }
    backend.setDrawer({});
    engine.quit();
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

void BM_BotLevel25Drawn(benchmark::State& state) {
  for (auto _ : state) playDrawn();
  state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_BotLevel25Drawn)->Unit(benchmark::kSecond)->Iterations(1);

/// The median, p99 and worst of `values`.
struct Spread {
  double median = 0.0;
  double p99 = 0.0;
  double worst = 0.0;
};

Spread spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  auto at = [&](double q) {
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(q * static_cast<double>(values.size())))];
  };
  return {at(0.5), at(0.99), values.back()};
}

template <class Field>
void printSpread(const char* name, Field field, const char* unit = " ms") {
  std::vector<double> v;
  for (const Frame& f : frames) v.push_back(static_cast<double>(field(f)));
  const Spread s = spread(v);
  std::printf("  %-28s median %7.3f%s   p99 %7.3f%s   worst %7.3f%s\n", name, s.median, unit, s.p99,
              unit, s.worst, unit);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (frames.empty()) {
    std::printf("level 25 frame times: no frames (no software renderer or no level)\n");
    return 1;
  }
  std::printf("level 25 played by the bot with drawing (%s renderer), %zu frames%s:\n",
              driverName.c_str(), frames.size(), won ? ", won" : "");
  printSpread("frame (step + drawing)", [](const Frame& f) { return f.total(); });
  printSpread("step", [](const Frame& f) { return f.step; });
  printSpread("drawing", [](const Frame& f) { return f.draw; });
  printSpread("same frames as plain quads", [](const Frame& f) { return f.plain; });
  std::vector<double> saveTimes;
  int saveCount = 0;
  for (const Frame& f : frames)
    if (f.saves > 0) {
      saveTimes.push_back(f.save);
      saveCount += f.saves;
    }
  const Spread s = spread(saveTimes);
  std::printf("  %-28s median %7.3f ms   worst %7.3f ms   (%d saves in %zu frames)\n",
              "saving (frames that save)", s.median, s.worst, saveCount, saveTimes.size());
  std::vector<double> totals;
  for (const Frame& f : frames) totals.push_back(f.total());
  const Spread t = spread(totals);
  std::printf("frame p99/median: %.2f\n", t.median > 0.0 ? t.p99 / t.median : 0.0);
  // The machine's own unevenness: the plain quads are the same work every frame.
  std::vector<double> plain;
  for (const Frame& f : frames) plain.push_back(f.plain);
  const Spread q = spread(plain);
  std::printf("plain quads p99/median (the machine's own unevenness): %.2f\n",
              q.median > 0.0 ? q.p99 / q.median : 0.0);
  // The local save is synchronous (it returns once the record is on the disk); the frames
  // without one show what the rest of the game makes of the worst frames.
  std::vector<double> unsaved;
  for (const Frame& f : frames)
    if (f.saves == 0) unsaved.push_back(f.total());
  const Spread u = spread(unsaved);
  std::printf("  %-28s median %7.3f ms   p99 %7.3f ms   worst %7.3f ms\n", "frames without a save",
              u.median, u.p99, u.worst);
  std::printf("frame p99/median without the frames that save: %.2f\n",
              u.median > 0.0 ? u.p99 / u.median : 0.0);
  // The worst frames and what ran in them.
  auto worst = [](const char* title, auto key) {
    std::vector<std::size_t> order(frames.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return key(frames[a]) > key(frames[b]); });
    std::printf("%s:\n", title);
    for (std::size_t k = 0; k < std::min<std::size_t>(5, order.size()); ++k) {
      const Frame& f = frames[order[k]];
      std::printf(
          "  frame %6zu: %7.3f ms: step %7.3f (saving %7.3f, %d saves, %d objects made, %d "
          "live); drawing %7.3f (%d items, %d pictures drawn into textures)%s\n",
          order[k], f.total(), f.step, f.save, f.saves, f.madeObjects, f.objects, f.draw, f.items,
          f.picturesDrawn, f.sceneChanged ? " scene loaded" : "");
    }
  };
  worst("worst frames", [](const Frame& f) { return f.total(); });
  worst("worst drawing", [](const Frame& f) { return f.draw; });
  worst("worst steps without a save", [](const Frame& f) { return f.saves > 0 ? 0.0 : f.step; });
  int missFrames = 0;
  for (const Frame& f : frames) missFrames += f.picturesDrawn > 0 ? 1 : 0;
  std::printf("frames that drew pictures into textures: %d\n", missFrames);
  printSpread(
      "renderer calls a frame", [](const Frame& f) { return f.calls; }, "");
  printSpread(
      "plain quads' calls a frame", [](const Frame& f) { return f.plainCalls; }, "");
  if (const char* csv = std::getenv("MIRENDAL_BENCH_FRAMES")) {
    if (std::FILE* out = std::fopen(csv, "w")) {
      std::fprintf(out,
                   "frame,step_ms,draw_ms,save_ms,plain_ms,saves,items,pictures_drawn,calls,"
                   "plain_calls,objects,made_objects,scene_loaded\n");
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        std::fprintf(out, "%zu,%.4f,%.4f,%.4f,%.4f,%d,%d,%d,%d,%d,%d,%d,%d\n", i, f.step, f.draw,
                     f.save, f.plain, f.saves, f.items, f.picturesDrawn, f.calls, f.plainCalls,
                     f.objects, f.madeObjects, f.sceneChanged ? 1 : 0);
      }
      std::fclose(out);
    }
  }
  return 0;
}

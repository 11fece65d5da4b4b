// Rebuilding a level from its layout record, as the level scene does when it starts: level 25
// (the longest) and level 5, without and with a physics world. The baseline copies the same number
// of plain one-object templates into a fresh engine, which is the floor the engine itself sets for
// placing that many pieces.
//
// Counters: pieces placed, and time per piece (s). Goal: level 25 within 2 ms, cost linear in
// the pieces (level 5 and level 25 close in time per piece).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "content/level_building.h"
#include "content/level_templates.h"

namespace {

const std::vector<std::shared_ptr<LevelsData>>& records() {
  static const auto levels = [] {
    mir::Engine loader;
    return content::loadLevelRecords(loader);
  }();
  return levels;
}

std::size_t piecesOf(int levelNumber) {
  return content::rebuildLevel(levelNumber, records()).pieces.size();
}

void setCounters(benchmark::State& state, std::size_t pieces) {
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["per_piece"] =
      benchmark::Counter(static_cast<double>(pieces) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void rebuild(benchmark::State& state, bool withPhysics) {
  const int levelNumber = static_cast<int>(state.range(0));
  const std::size_t pieces = piecesOf(levelNumber);
  for (auto _ : state) {
    state.PauseTiming();
    auto level = std::make_unique<content::RebuiltLevel>(
        content::prepareLevel(levelNumber, records(), withPhysics));
    state.ResumeTiming();
    level->engine->frame(0.0);  // the generator's start-up step: containers and the rebuild
    state.PauseTiming();
    level.reset();
    state.ResumeTiming();
  }
  setCounters(state, pieces);
}

void BM_RebuildLevel(benchmark::State& state) {
  rebuild(state, false);
}
BENCHMARK(BM_RebuildLevel)->Arg(5)->Arg(25)->Unit(benchmark::kMicrosecond);

// As above with a physics world: every collider of the copies joins Box2D, as in the game.
void BM_RebuildLevelWithPhysics(benchmark::State& state) {
  rebuild(state, true);
}
BENCHMARK(BM_RebuildLevelWithPhysics)->Arg(5)->Arg(25)->Unit(benchmark::kMicrosecond);

void BM_BaselineCopyPlainTemplates(benchmark::State& state) {
  const int levelNumber = static_cast<int>(state.range(0));
  const std::size_t pieces = piecesOf(levelNumber);
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<mir::Engine>();
    mir::Object& plain = engine->createTemplate("plain");
    mir::Object& parent = engine->createObject("parent");
    state.ResumeTiming();
    for (std::size_t i = 0; i < pieces; ++i)
      engine->instantiate(plain, mir::Vec3{static_cast<float>(i), 0.0f, 0.0f}, 0.0f, &parent);
    engine->frame(0.0);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  setCounters(state, pieces);
}
BENCHMARK(BM_BaselineCopyPlainTemplates)->Arg(5)->Arg(25)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Cost of one physics step of the whole game against raw Box2D stepping the same bodies.
//
// The game side is level 25 rebuilt from its committed layout record with the play side of the
// level scene: the heroine standing at her start spot (too tough to die, so that nothing
// freezes) and every enemy running its state machine; one step is engine.frame(0.02), frame
// steps included. The raw side is a b2World with a body and shape for every collider of the
// game side (same sizes, places, body types, trigger flags and collision filter; no sleeping,
// like the engine's world), in which every enemy moves along its platform, turning at its edge
// triggers, with two line casts per step (sight line and attack line) before b2World::Step. It
// prints the ratio of the per-step times.
//
// Then the bot plays level 25 headless (a tester's save: the top heroine with her strongest
// weapon), the whole level as `mirendal bot --level 25 --tier z` plays it, and the same raw
// world steps before and after it as a baseline under the same machine load: game seconds per
// wall second of each, and their ratio, printed last.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bot/bot_run.h"
#include "content/game_scenes.h"
#include "content/level_templates.h"
#include "content/play_scene.h"
#include "content/play_templates.h"
#include "flow/level_manager.h"
#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "play/enemy.h"
#include "play/player.h"
#include "play/triggers.h"
#include "progress/game_manager.h"
#include "progress/player_record_codec.h"
#include "progress/save_data.h"
#include "progress/save_file.h"

#include "paired_steps.h"
#include "raw_box2d.h"

namespace {

constexpr double kStep = 0.02;
constexpr int kLevel = 25;
constexpr int kWarmupSteps = 50;
constexpr int kBlockSteps = 20;

// ---- the game side ------------------------------------------------------------------------

/// Level 25 with the play side, started, in an engine with its own data folder.
class Game {
 public:
  Game() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirendal-play-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    mir::EngineConfig config;
    config.dataFolder = folder_;
    engine = std::make_unique<mir::Engine>(config);
    engine->log().setSink(nullptr);
    content::configurePlayPhysics(*engine);
    saveData& save = engine->createObject("saveData").add<saveData>();
    for (auto& row : *save.mData.characterInfos) row.health = 1e9f;
    save.currentLevelNumber = kLevel;
    engine->createObject("GameManager").add<GameManager>();
    LevelManager& manager = engine->createObject("LevelManager").add<LevelManager>();
    LevelManager::Instance = &manager;
    LevelGenerator& generator =
        content::makeLevelGenerator(*engine, content::loadLevelRecords(*engine));
    generator.levelNumber = kLevel;
    side = content::buildPlaySide(*engine, &manager);
    engine->frame(0.0);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  ~Game() {
    engine.reset();
    saveData::Instance = {};
    GameManager::Instance = {};
    LevelManager::Instance = {};
    Player::Instance = {};
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  void step() { engine->frame(kStep); }

  std::unique_ptr<mir::Engine> engine;
  content::PlaySide side;

 private:
  std::filesystem::path folder_;
};

// ---- the raw side -------------------------------------------------------------------------

using bench::RawClosest;

struct RawEnemy {
  b2Body* body;
  float dir;
  float minX;  // where its edge triggers turn it
  float maxX;
  float speed;
  float sight;
  float reach;
  std::uint16_t mask;
  int seen = 0;
};

std::uint16_t bits(mir::LayerMask mask) {
  return static_cast<std::uint16_t>(mask & 0xFFFFu);
}

/// The same bodies as the game side, built from its colliders after its start.
struct Raw {
  b2World world{{0.0f, -9.81f}};
  std::vector<RawEnemy> enemies;

  explicit Raw(const Game& game) {
    // The engine's world never lets bodies sleep (stay reports must keep coming); neither does
    // this one, so that both solve the same islands.
    world.SetAllowSleeping(false);
    const mir::Engine& engine = *game.engine;
    const mir::PhysicsWorld& physics = *mir::PhysicsWorld::of(engine);
    for (const mir::Collider* c : engine.findComponents<mir::Collider>()) {
      if (!c->inWorld()) continue;
      const mir::Rigidbody* rb = c->attachedBody();
      const mir::Vec2 centre = c->worldCenter();
      b2BodyDef def;
      def.position = {centre.x, centre.y};
      if (rb != nullptr && rb->bodyType() == mir::BodyType::Dynamic) {
        def.type = b2_dynamicBody;
        def.fixedRotation = rb->freezeRotation();
        def.gravityScale = rb->gravityScale();
      }
      b2Body* body = world.CreateBody(&def);
      const int layer = c->object().layer();
      b2FixtureDef fd;
      b2PolygonShape box;
      b2CircleShape circle;
      if (const auto* b = dynamic_cast<const mir::BoxCollider*>(c)) {
        box.SetAsBox(0.5f * b->size().x, 0.5f * b->size().y);
        fd.shape = &box;
      } else {
        circle.m_radius = static_cast<const mir::CircleCollider*>(c)->radius();
        fd.shape = &circle;
      }
      fd.isSensor = c->isTrigger();
      fd.friction = c->friction();
      fd.density = 1.0f;
      fd.filter.categoryBits = bits(mir::LayerTable::bit(layer));
      fd.filter.maskBits = bits(physics.collisionMask(layer));
      body->CreateFixture(&fd);
      if (def.type == b2_dynamicBody) {
        b2MassData mass;
        body->GetMassData(&mass);
        mass.mass = rb->mass();
        body->SetMassData(&mass);
      }
      if (const Enemy* e = c->object().get<Enemy>()) addEnemy(engine, *e, body);
    }
  }

  void addEnemy(const mir::Engine& engine, const Enemy& e, b2Body* body) {
    const mir::Vec3 p = e.object().position();
    float left = -1e9f;
    float right = 1e9f;
    for (const Triggers* t : engine.findComponents<Triggers>()) {
      const mir::Vec3 q = t->object().position();
      if (std::fabs(q.y - p.y) > 1.0f) continue;
      if (q.x < p.x && q.x > left) left = q.x;
      if (q.x > p.x && q.x < right) right = q.x;
    }
    enemies.push_back({body, static_cast<float>(e.direction), left + 0.65f, right - 0.65f, e.speed,
                       e.sightRange, e.attackRange, bits(e.mask)});
  }

  void step() {
    const float dt = static_cast<float>(kStep);
    for (RawEnemy& m : enemies) {
      const b2Vec2 p = m.body->GetPosition();
      const b2Vec2 next{p.x + m.dir * m.speed * dt, p.y};
      m.body->SetTransform(next, 0.0f);
      RawClosest sight(m.mask);
      world.RayCast(&sight, next, {p.x + m.dir * m.sight, p.y});
      RawClosest reach(m.mask);
      world.RayCast(&reach, next, {p.x + m.dir * m.reach, p.y});
      m.seen += (sight.hit ? 1 : 0) + (reach.hit ? 1 : 0);
      if ((m.dir < 0.0f && next.x < m.minX) || (m.dir > 0.0f && next.x > m.maxX)) m.dir = -m.dir;
    }
    world.Step(static_cast<float>(kStep), mir::PhysicsWorld::kVelocityIterations,
               mir::PhysicsWorld::kPositionIterations);
  }
};

// ---- the runs -----------------------------------------------------------------------------

void BM_GameStep(benchmark::State& state) {
  Game game;
  for (int i = 0; i < kWarmupSteps; ++i) game.step();
  for (auto _ : state) game.step();
  state.counters["enemies"] = static_cast<double>(game.engine->findComponents<Enemy>().size());
}

void BM_RawBox2DStep(benchmark::State& state) {
  Game game;
  Raw raw(game);
  for (int i = 0; i < kWarmupSteps; ++i) raw.step();
  for (auto _ : state) raw.step();
  state.counters["bodies"] = static_cast<double>(raw.world.GetBodyCount());
}

bench::PairedTotals totals;

/// Game and raw steps in alternating blocks, so that both run under the same machine load; the
/// ratio comes from here.
void BM_GameVsRaw(benchmark::State& state) {
  Game game;
  Raw raw(game);
  for (int i = 0; i < kWarmupSteps; ++i) {
    game.step();
    raw.step();
  }
  bench::runPairedBlocks(
      state, [&] { game.step(); }, [&] { raw.step(); }, kBlockSteps, totals, "game_us");
}

// ---- the bot playing level 25 ---------------------------------------------------------------

/// Game and wall seconds of the bot's runs and of the raw world's steps around them.
struct BotTotals {
  double botGame = 0.0;
  double botWall = 0.0;
  double rawGame = 0.0;
  double rawWall = 0.0;
  int lost = 0;
};

BotTotals botTotals;

constexpr int kRawStepsAround = 2500;  // before and after each run: 100 game seconds in all

/// One whole level 25 played by the bot from a tester's save in a new data folder.
bot::LevelReport botPlaysLevel25() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "mirendal-bot-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::filesystem::path folder = pattern;
  std::string error;
  bot::RunReport run;
  if (replaceFileAtomically(folder / "playerData.data", encodePlayerRecord(bot::testerRecord('z')),
                            error)) {
    mir::EngineConfig config;
    config.dataFolder = folder;
    config.durableSaves = false;  // as the bot's own throwaway folder
    mir::Engine engine(config);
    engine.log().setSink([](std::string_view) {});
    bot::installBotServices(engine);
    content::registerGameScenes(engine);
    run = bot::playLevels(engine, {kLevel});
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return run.levels.empty() ? bot::LevelReport{} : run.levels.front();
}

void BM_BotLevel25VsRaw(benchmark::State& state) {
  // The raw world copies the level's bodies; the game it copies them from ends before the
  // bot's engine starts, so that the two never share the managers' Instance fields.
  auto game = std::make_unique<Game>();
  Raw raw(*game);
  game.reset();
  for (int i = 0; i < kWarmupSteps; ++i) raw.step();
  using Clock = std::chrono::steady_clock;
  auto rawSteps = [&raw] {
    const auto t0 = Clock::now();
    for (int i = 0; i < kRawStepsAround; ++i) raw.step();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    double rawWall = rawSteps();
    const auto t0 = Clock::now();
    const bot::LevelReport level = botPlaysLevel25();
    const double botWall = std::chrono::duration<double>(Clock::now() - t0).count();
    rawWall += rawSteps();
    if (!level.won) ++botTotals.lost;
    botTotals.botGame += level.gameSeconds;
    botTotals.botWall += botWall;
    botTotals.rawGame += 2 * kRawStepsAround * kStep;
    botTotals.rawWall += rawWall;
    state.SetIterationTime(botWall + rawWall);
    state.counters["game_s"] = level.gameSeconds;
    state.counters["bot_x"] = level.gameSeconds / botWall;
    state.counters["raw_x"] = 2 * kRawStepsAround * kStep / rawWall;
  }
}

BENCHMARK(BM_GameStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawBox2DStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameVsRaw)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3);
BENCHMARK(BM_BotLevel25VsRaw)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(2);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::runAndPrintRatio(
      argc, argv, totals, "game step, level 25 (engine.frame with physics, alternating blocks)",
      "raw Box2D step, same bodies (b2World::Step + 2 ray casts per enemy)", "game/raw ratio");
  if (status != 0 || botTotals.botWall <= 0.0 || botTotals.rawWall <= 0.0) return status;
  const double bot = botTotals.botGame / botTotals.botWall;
  const double raw = botTotals.rawGame / botTotals.rawWall;
  std::printf("bot playing level 25 headless: %.1f game s per wall s (%.0f game s in %.2f s)%s\n",
              bot, botTotals.botGame, botTotals.botWall,
              botTotals.lost > 0 ? " -- a run LOST the level" : "");
  std::printf("raw Box2D stepping level 25's bodies: %.1f game s per wall s\n", raw);
  std::printf("bot play/raw speed ratio: %.2f\n", bot / raw);
  return botTotals.lost > 0 ? 1 : 0;
}

// Cost of one physics step of the whole game against raw Box2D stepping the same bodies.
//
// The game side is level 25 rebuilt from its committed layout record with the play side of the
// level scene: the heroine standing at her start spot (too tough to die, so that nothing
// freezes) and every enemy running its state machine; one step is engine.frame(0.02), frame
// steps included. The raw side is a b2World with a body and shape for every collider of the
// game side (same sizes, places, body types, trigger flags and collision filter; no sleeping,
// like the engine's world), in which every enemy moves along its platform, turning at its edge
// triggers, with two line casts per step (sight line and attack line) before b2World::Step. The
// last line printed is the ratio of the per-step times.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "progress/save_data.h"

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

BENCHMARK(BM_GameStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawBox2DStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameVsRaw)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  return bench::runAndPrintRatio(
      argc, argv, totals, "game step, level 25 (engine.frame with physics, alternating blocks)",
      "raw Box2D step, same bodies (b2World::Step + 2 ray casts per enemy)", "game/raw ratio");
}

// Cost of one physics step through the engine layer against raw Box2D on the same world.
//
// The world is the size of the largest level: 510 static unit blocks in platforms on three
// heights, 350 small trigger volumes (edge triggers and coins), 140 patrolling dynamic bodies
// that each make two line casts per step (a sight line and a ground-ahead probe that turns them
// at platform edges), and one player body. The engine side runs engine.frame(0.02) with the
// casts in onPhysicsStep; the raw side runs the same logic with b2World::RayCast and
// b2World::Step. BM_EngineStep and BM_RawBox2DStep time each side alone; BM_EngineVsRaw runs
// them in alternating blocks of steps so that both see the same machine load, and its totals give
// the per-step times and the engine/raw ratio.
//
// The engine also hands every overlapping trigger pair and every touching solid pair to the
// objects' components each step (trigger stay, and contact stay with a normal and a point),
// which the raw side above does not do at all. BM_EngineVsRawWithReports pairs the engine
// with a raw side that does that much by hand after each b2World::Step: the contact list walked,
// a counter per trigger volume, the world manifold of each solid touch. Its ratio is printed
// last.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

#include "paired_steps.h"
#include "raw_box2d.h"

namespace {

constexpr float kStep = 0.02f;
constexpr int kPlatforms = 85;
constexpr int kBlocksPerPlatform = 6;  // 510 blocks
constexpr int kCoins = 180;            // + 170 edge triggers = 350 trigger volumes
constexpr int kMovers = 140;
constexpr float kHeights[3] = {-4.3f, -1.55f, 1.2f};
constexpr float kSight = 10.0f;
constexpr float kProbeDepth = 1.5f;
constexpr float kSpeed = 2.0f;
constexpr int kWarmupSteps = 25;

struct Box {
  b2Vec2 at;
  b2Vec2 size;
};

struct Spawn {
  b2Vec2 at;
  float dir;
};

/// The level, shared by both sides.
struct Layout {
  std::vector<Box> blocks;
  std::vector<Box> triggers;
  std::vector<Spawn> movers;
  b2Vec2 player;
};

float platformX(int p) {
  return -18.0f + 6.1f * static_cast<float>(p);
}
float platformY(int p) {
  return kHeights[p % 3];
}

Layout makeLayout() {
  Layout l;
  for (int p = 0; p < kPlatforms; ++p) {
    const float x0 = platformX(p);
    const float y = platformY(p);
    for (int k = 0; k < kBlocksPerPlatform; ++k)
      l.blocks.push_back({{x0 + static_cast<float>(k), y}, {1, 1}});
    l.triggers.push_back({{x0, y + 1.0f}, {0.4f, 1.0f}});         // left edge trigger
    l.triggers.push_back({{x0 + 5.0f, y + 1.0f}, {0.4f, 1.0f}});  // right edge trigger
  }
  for (int i = 0; i < kCoins; ++i) {
    const int p = i % kPlatforms;
    const float j = static_cast<float>(i / kPlatforms);
    l.triggers.push_back({{platformX(p) + 1.5f + 1.4f * j, platformY(p) + 1.2f}, {0.4f, 0.4f}});
  }
  for (int i = 0; i < kMovers; ++i) {
    const int p = i % kPlatforms;
    const float x = platformX(p) + (i < kPlatforms ? 1.5f : 3.5f);
    l.movers.push_back({{x, platformY(p) + 0.5f + 0.45f + 0.01f}, (i % 2 == 0) ? 1.0f : -1.0f});
  }
  l.player = {platformX(0) + 4.0f, platformY(0) + 0.5f + 0.4f + 0.01f};
  return l;
}

// ---- the engine side ----------------------------------------------------------------------

struct EngineLayers {
  int ground;
  int trigger;
  int enemy;
  int player;
};

/// Patrols its platform: a sight line and a ground probe every physics step.
class Walker final : public mir::Component {
  MIR_COMPONENT(Walker)
 public:
  Walker(float dir, mir::LayerMask sight, mir::LayerMask ground)
      : dir_(dir), sightMask_(sight), groundMask_(ground) {}
  void onStart() override {
    body_ = object().get<mir::Rigidbody>();
    world_ = mir::PhysicsWorld::of(engine());
  }
  void onPhysicsStep() override {
    const mir::Vec2 p = body_->position();
    if (world_->raycast(p, {dir_, 0}, kSight, sightMask_)) ++seen;
    if (!world_->raycast({p.x + 0.5f * dir_, p.y}, {0, -1}, kProbeDepth, groundMask_)) dir_ = -dir_;
    body_->setVelocity({kSpeed * dir_, body_->velocity().y});
  }
  int seen = 0;

 private:
  float dir_;
  mir::LayerMask sightMask_;
  mir::LayerMask groundMask_;
  mir::Rigidbody* body_ = nullptr;
  mir::PhysicsWorld* world_ = nullptr;
};

/// Edge-trigger and coin stand-in: counts what passes through.
class Volume final : public mir::Component {
  MIR_COMPONENT(Volume)
 public:
  void onTriggerStay(mir::Collider& /*other*/) override { ++stays; }
  int stays = 0;
};

void buildEngineWorld(mir::Engine& engine, const Layout& l) {
  mir::PhysicsWorld& world = mir::PhysicsWorld::install(engine);
  mir::LayerTable& layers = engine.layers();
  const EngineLayers ids{layers.add("Ground"), layers.add("Triggers"), layers.add("Enemy"),
                         layers.add("Player")};
  world.setLayersCollide(ids.enemy, ids.enemy, false);
  mir::Object& level = engine.createObject("Level");
  for (const Box& b : l.blocks) {
    mir::Object& o = engine.createObject("Block", &level);
    o.setPosition({b.at.x, b.at.y, 0});
    o.setLayer(ids.ground);
    o.setTag("Ground");
    o.add<mir::BoxCollider>(mir::Vec2{b.size.x, b.size.y});
  }
  for (const Box& b : l.triggers) {
    mir::Object& o = engine.createObject("Trigger", &level);
    o.setPosition({b.at.x, b.at.y, 0});
    o.setLayer(ids.trigger);
    o.add<mir::BoxCollider>(mir::Vec2{b.size.x, b.size.y}).setTrigger(true);
    o.add<Volume>();
  }
  const mir::LayerMask sight = mir::LayerTable::bit(ids.player) | mir::LayerTable::bit(ids.ground);
  const mir::LayerMask ground = mir::LayerTable::bit(ids.ground);
  for (const Spawn& s : l.movers) {
    mir::Object& o = engine.createObject("Enemy");
    o.setPosition({s.at.x, s.at.y, 0});
    o.setLayer(ids.enemy);
    o.add<mir::Rigidbody>().setFreezeRotation(true);
    o.add<mir::BoxCollider>(mir::Vec2{0.8f, 0.9f});
    o.add<Walker>(s.dir, sight, ground);
  }
  mir::Object& player = engine.createObject("Player");
  player.setPosition({l.player.x, l.player.y, 0});
  player.setLayer(ids.player);
  player.add<mir::Rigidbody>().setFreezeRotation(true);
  player.add<mir::CircleCollider>(0.4f);
}

void BM_EngineStep(benchmark::State& state) {
  const Layout layout = makeLayout();
  mir::Engine engine;
  buildEngineWorld(engine, layout);
  for (int i = 0; i < kWarmupSteps; ++i) engine.frame(kStep);
  for (auto _ : state) engine.frame(kStep);
  state.counters["pairs"] = static_cast<double>(mir::PhysicsWorld::of(engine)->touchingPairCount());
}

// ---- the raw Box2D side -------------------------------------------------------------------

constexpr std::uint16_t kGroundBit = 1 << 0;
constexpr std::uint16_t kTriggerBit = 1 << 1;
constexpr std::uint16_t kEnemyBit = 1 << 2;
constexpr std::uint16_t kPlayerBit = 1 << 3;

using bench::RawClosest;

struct RawMover {
  b2Body* body;
  float dir;
  int seen = 0;
};

struct RawWorld {
  b2World world{{0.0f, -9.81f}};
  std::vector<RawMover> movers;
  /// Whether each step also reports the touching pairs (see BM_EngineVsRawWithReports).
  bool reports = false;
  std::vector<int> volumeStays;  // one counter per trigger volume
  b2Vec2 normals{0.0f, 0.0f};    // sum of the solid touches' normals and points
  b2Vec2 points{0.0f, 0.0f};

  explicit RawWorld(const Layout& l, bool withReports = false) : reports(withReports) {
    volumeStays.assign(l.triggers.size(), 0);
    std::size_t volume = 0;
    auto addStatic = [&](const Box& b, std::uint16_t category, bool sensor) {
      b2BodyDef def;
      def.position = b.at;
      b2Body* body = world.CreateBody(&def);
      b2PolygonShape shape;
      shape.SetAsBox(0.5f * b.size.x, 0.5f * b.size.y);
      b2FixtureDef fd;
      fd.shape = &shape;
      fd.isSensor = sensor;
      fd.friction = 0.4f;
      fd.filter.categoryBits = category;
      if (sensor) fd.userData.pointer = reinterpret_cast<std::uintptr_t>(&volumeStays[volume++]);
      body->CreateFixture(&fd);
    };
    for (const Box& b : l.blocks) addStatic(b, kGroundBit, false);
    for (const Box& b : l.triggers) addStatic(b, kTriggerBit, true);
    for (const Spawn& s : l.movers) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position = s.at;
      def.fixedRotation = true;
      b2Body* body = world.CreateBody(&def);
      b2PolygonShape shape;
      shape.SetAsBox(0.4f, 0.45f);
      b2FixtureDef fd;
      fd.shape = &shape;
      fd.density = 1.0f;
      fd.friction = 0.4f;
      fd.filter.categoryBits = kEnemyBit;
      fd.filter.maskBits = static_cast<std::uint16_t>(0xFFFF & ~kEnemyBit);
      body->CreateFixture(&fd);
      movers.push_back({body, s.dir});
    }
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = l.player;
    def.fixedRotation = true;
    b2Body* player = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.4f;
    b2FixtureDef fd;
    fd.shape = &circle;
    fd.density = 1.0f;
    fd.friction = 0.4f;
    fd.filter.categoryBits = kPlayerBit;
    player->CreateFixture(&fd);
  }

  void step() {
    for (RawMover& m : movers) {
      const b2Vec2 p = m.body->GetPosition();
      RawClosest sight(kPlayerBit | kGroundBit);
      world.RayCast(&sight, p, {p.x + kSight * m.dir, p.y});
      if (sight.hit) ++m.seen;
      RawClosest ground(kGroundBit);
      const b2Vec2 probe{p.x + 0.5f * m.dir, p.y};
      world.RayCast(&ground, probe, {probe.x, probe.y - kProbeDepth});
      if (!ground.hit) m.dir = -m.dir;
      m.body->SetLinearVelocity({kSpeed * m.dir, m.body->GetLinearVelocity().y});
    }
    world.Step(kStep, mir::PhysicsWorld::kVelocityIterations,
               mir::PhysicsWorld::kPositionIterations);
    if (reports) report();
  }

  /// The touching pairs by hand: a trigger stay counted on the volume, a solid touch's normal
  /// and point worked out (Box2D's contact list comes in a repeatable order of its own).
  void report() {
    for (b2Contact* c = world.GetContactList(); c != nullptr; c = c->GetNext()) {
      if (!c->IsTouching()) continue;
      b2Fixture* fa = c->GetFixtureA();
      b2Fixture* fb = c->GetFixtureB();
      if (fa->IsSensor() || fb->IsSensor()) {
        b2Fixture* volume = fa->IsSensor() ? fa : fb;
        ++*reinterpret_cast<int*>(volume->GetUserData().pointer);
        continue;
      }
      b2WorldManifold manifold;
      c->GetWorldManifold(&manifold);
      normals += manifold.normal;
      points += manifold.points[0];
    }
  }
};

void BM_RawBox2DStep(benchmark::State& state) {
  const Layout layout = makeLayout();
  RawWorld raw(layout);
  for (int i = 0; i < kWarmupSteps; ++i) raw.step();
  for (auto _ : state) raw.step();
  state.counters["contacts"] = static_cast<double>(raw.world.GetContactCount());
}

/// Engine and raw steps in alternating blocks, so that both sides run under the same machine
/// load; the ratio comes from here.
bench::PairedTotals totals;

constexpr int kBlockSteps = 20;

void BM_EngineVsRaw(benchmark::State& state) {
  const Layout layout = makeLayout();
  mir::Engine engine;
  buildEngineWorld(engine, layout);
  RawWorld raw(layout);
  for (int i = 0; i < kWarmupSteps; ++i) {
    engine.frame(kStep);
    raw.step();
  }
  bench::runPairedBlocks(
      state, [&] { engine.frame(kStep); }, [&] { raw.step(); }, kBlockSteps, totals, "engine_us");
}

/// The same pairing against a raw side that also reports the touching pairs.
bench::PairedTotals withReportsTotals;

void BM_EngineVsRawWithReports(benchmark::State& state) {
  const Layout layout = makeLayout();
  mir::Engine engine;
  buildEngineWorld(engine, layout);
  RawWorld raw(layout, true);
  for (int i = 0; i < kWarmupSteps; ++i) {
    engine.frame(kStep);
    raw.step();
  }
  bench::runPairedBlocks(
      state, [&] { engine.frame(kStep); }, [&] { raw.step(); }, kBlockSteps, withReportsTotals,
      "engine_us");
}

BENCHMARK(BM_EngineStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawBox2DStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineVsRaw)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3);
BENCHMARK(BM_EngineVsRawWithReports)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  const int status = bench::runAndPrintRatio(
      argc, argv, totals, "engine step (engine.frame with physics, alternating blocks)",
      "raw Box2D step (b2World::Step + ray casts, alternating blocks)", "engine/raw ratio");
  if (status != 0 || withReportsTotals.baselineSeconds <= 0.0) return status;
  const double steps = static_cast<double>(withReportsTotals.steps);
  std::printf("raw Box2D step with the touching pairs reported by hand: %.1f us (engine %.1f us)\n",
              withReportsTotals.baselineSeconds / steps * 1e6,
              withReportsTotals.subjectSeconds / steps * 1e6);
  std::printf("engine/raw ratio, raw reporting the touching pairs too: %.2f\n",
              withReportsTotals.subjectSeconds / withReportsTotals.baselineSeconds);
  return 0;
}

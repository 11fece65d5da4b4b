// Line casts: order, colliders containing the start, visibility, masks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace mir {
namespace {

// Checks that line casts report the right colliders nearest first, and that a change to a collider
// or its layer shows in the very next cast, with no step in between. The fixture holds an engine
// with a physics world installed in it. Tests place unit boxes through one helper and turn hits
// into object names through two others, with "-" standing for a miss, so expectations read as
// short lists. The last test does not use the fixture: it builds a fresh engine for each case and
// steps it before making the change.
class LineCast : public ::testing::Test {
 protected:
  Object& block(const std::string& name, Vec2 at, int layer = 0, bool trigger = false) {
    Object& o = engine.createObject(name);
    o.setPosition({at.x, at.y, 0});
    o.setLayer(layer);
    o.add<BoxCollider>().setTrigger(trigger);
    return o;
  }
  std::vector<std::string> names(const std::vector<RaycastHit>& hits) const {
    std::vector<std::string> out;
    for (const RaycastHit& h : hits) out.push_back(h.object().name());
    return out;
  }
  std::string first(Vec2 from, Vec2 dir, float distance, LayerMask mask = kAllLayers) const {
    const auto hit = world.raycast(from, dir, distance, mask);
    return hit ? hit->object().name() : "-";
  }

  Engine engine;
  // Initialised from engine, so engine has to stay declared above it.
  PhysicsWorld& world = PhysicsWorld::install(engine);
};

TEST_F(LineCast, AllHitsAreSortedWithStartInsideCollidersAtDistanceZero) {
  // Made far to near so that Box2D's own report order is not the distance order.
  block("beyond", {20, 0});
  // A unit box is met half a unit before its centre, so this one at 9 gives 8.5. The one at 20
  // starts at 19.5, past the end of a cast of 12.
  block("far", {9, 0});
  block("zone", {6, 0}, 0, true);
  block("near", {4, 0});
  block("behind", {-5, 0});
  Object& hero = engine.createObject("hero");
  hero.add<Rigidbody>().setGravityScale(0);
  hero.add<CircleCollider>(0.5f);
  block("enemy", {0.4f, 0});  // touches the heroine and contains the start too

  for (const Vec2 dir : {Vec2{1, 0}, Vec2{3, 0}}) {  // the direction need not be unit length
    // The length counts world units whatever the length of dir. Were it scaled by {3, 0}, the cast
    // would run 36 units and report "beyond" as well.
    const std::vector<RaycastHit> hits = world.raycastAll({0, 0}, dir, 12);
    ASSERT_EQ(names(hits), (std::vector<std::string>{"hero", "enemy", "near", "zone", "far"}));
    const float distances[] = {0, 0, 3.5f, 5.5f, 8.5f};
    for (std::size_t i = 0; i < hits.size(); ++i) {
      // A collider containing the start is hit at distance 0, with the start itself as the point
      // and a normal facing back along the cast.
      EXPECT_NEAR(hits[i].distance, distances[i], 1e-4f) << i;
      EXPECT_NEAR(hits[i].fraction, distances[i] / 12.0f, 1e-5f) << i;
      EXPECT_NEAR(hits[i].point.x, distances[i], 1e-4f) << i;
      EXPECT_EQ(hits[i].normal, (Vec2{-1, 0})) << i;
    }
  }
  EXPECT_EQ(first({0, 0}, {1, 0}, 12), "hero");
  EXPECT_EQ(first({2, 0}, {1, 0}, 12), "near");
  // The cast ends at x = 3, while the near box begins at 3.5.
  EXPECT_EQ(first({2, 0}, {1, 0}, 1.0f), "-") << "the cast ends short of it";
  // A linecast takes its two end points rather than a direction and a length: this one covers 2 to
  // 10, so the far face at 8.5 is included.
  ASSERT_TRUE(world.linecast({2, 0}, {10, 0}));
  EXPECT_EQ(names(world.linecastAll({2, 0}, {10, 0})),
            (std::vector<std::string>{"near", "zone", "far"}));
  EXPECT_EQ(first({-3, 0}, {0, 0}, 5), "-") << "no direction: only a containing collider";
  EXPECT_EQ(first({-5, 0}, {0, 0}, 5), "behind");
}

TEST_F(LineCast, DisabledHiddenAndRemovedCollidersAreNeverHitFromThatMoment) {
  enum class Off { DisableCollider, HideObject, RemoveComponent, RemoveObject };
  for (const Off off :
       {Off::DisableCollider, Off::HideObject, Off::RemoveComponent, Off::RemoveObject}) {
    SCOPED_TRACE(static_cast<int>(off));
    Object& wall = block("wall", {5, 0});
    block("back", {8, 0});
    Object& crate = engine.createObject("crate");
    crate.setPosition({5, 1.02f, 0});
    crate.add<Rigidbody>();
    crate.add<BoxCollider>();
    engine.frame(0.02);
    // The casts run along y = 0, below the crate, whose underside is at about 0.5, so it cannot be
    // the hit in place of the wall.
    ASSERT_EQ(first({0, 0}, {1, 0}, 10), "wall");
    ASSERT_EQ(first({5, 0}, {1, 0}, 10), "wall");

    auto& shape = *wall.get<BoxCollider>();
    switch (off) {
      case Off::DisableCollider:
        shape.setEnabled(false);
        break;
      case Off::HideObject:
        wall.setActive(false);
        break;
      case Off::RemoveComponent:
        // Takes away the collider alone, whereas the next case removes the object that carries it.
        engine.remove(static_cast<Component&>(shape));
        break;
      case Off::RemoveObject:
        engine.remove(wall);
        break;
    }
    EXPECT_EQ(first({0, 0}, {1, 0}, 10), "back");
    EXPECT_EQ(first({5, 0}, {1, 0}, 10), "back") << "not even from inside";
    EXPECT_EQ(names(world.raycastAll({0, 0}, {1, 0}, 10)), (std::vector<std::string>{"back"}));
    engine.frame(0.2);
    EXPECT_LT(crate.position().y, 0.9f) << "the crate resting on it falls";

    // Only these two cases can be undone; after the removals, shape and wall must not be touched
    // again.
    if (off == Off::DisableCollider || off == Off::HideObject) {
      // Both switches are set whichever was turned off; the other one is on already.
      shape.setEnabled(true);
      wall.setActive(true);
      EXPECT_EQ(first({0, 0}, {1, 0}, 10), "wall") << "back at once";
    }
    // The next round uses the same names and places, so a wall left over from this one would still
    // be hit where "back" is expected.
    for (Object* o : engine.rootObjects()) engine.remove(*o);
    engine.frame(0.02);
  }
}

TEST_F(LineCast, MasksLeaveOutLayersAndSeeLayerChangesAtOnce) {
  const int a = engine.layers().add("A");
  const int b = engine.layers().add("B");
  const int c = engine.layers().add("C");
  block("a", {0, 0}, a);
  Object& bObject = block("b", {4, 0}, b);
  block("c", {6, 0}, c, true);
  struct Case {
    LayerMask mask;
    const char* first;
    std::vector<std::string> all;
  };
  const Case cases[] = {
      {kAllLayers, "a", {"a", "b", "c"}},
      {engine.layers().mask("B", "C"), "b", {"b", "c"}},
      {engine.layers().mask("C"), "c", {"c"}},
      {engine.layers().mask("Default"), "-", {}},
      {0, "-", {}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(first({0, 0}, {1, 0}, 10, k.mask), k.first) << k.mask;  // starts inside "a"
    // The trigger c is reported like a solid box, and an empty mask gives no hits at all.
    EXPECT_EQ(names(world.raycastAll({0, 0}, {1, 0}, 10, k.mask)), k.all) << k.mask;
  }
  // The object named b now shares layer C with the trigger at 6, and its face at 3.5 comes before
  // the trigger's at 5.5.
  bObject.setLayer(c);
  EXPECT_EQ(first({0, 0}, {1, 0}, 10, LayerTable::bit(b)), "-");
  EXPECT_EQ(first({0, 0}, {1, 0}, 10, LayerTable::bit(c)), "b");
}

// With many colliders on the cast's layers the cast walks Box2D's tree, which after a step
// trusts the shapes it was built with until something changes: every change shows at once.
TEST(LineCastAfterAStep, ManyCollidersSeeLayerAndLivenessChangesAtOnce) {
  enum class Change { None, Layer, DisableCollider, HideObject, RemoveComponent, RemoveObject };
  struct Case {
    Change change;
    const char* onA;  // the first hit of a cast seeing layer A
    const char* onB;  // and of one seeing layer B
  };
  const Case cases[] = {
      {Change::None, "target", "-"},          {Change::Layer, "row0", "target"},
      {Change::DisableCollider, "row0", "-"}, {Change::HideObject, "row0", "-"},
      {Change::RemoveComponent, "row0", "-"}, {Change::RemoveObject, "row0", "-"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.change));
    Engine engine;
    PhysicsWorld& world = PhysicsWorld::install(engine);
    const int a = engine.layers().add("A");
    const int b = engine.layers().add("B");
    auto block = [&engine](const std::string& name, float x, int layer) -> Object& {
      Object& o = engine.createObject(name);
      o.setPosition({x, 0, 0});
      o.setLayer(layer);
      o.add<BoxCollider>();
      return o;
    };
    // The target spans 1.5 to 2.5 and row0 is centred at 4, so row0 is what a cast on layer A
    // finds once the target drops out.
    Object& target = block("target", 2, a);
    for (int i = 0; i < 20; ++i)
      block("row" + std::to_string(i), 4.0f + 2.0f * static_cast<float>(i), a);
    engine.frame(0.02);
    engine.frame(0.02);
    auto first = [&world](LayerMask mask, float from) {
      const auto hit = world.raycast({from, 0}, {1, 0}, 100, mask);
      return hit ? hit->object().name() : std::string("-");
    };
    ASSERT_EQ(first(LayerTable::bit(a), 0), "target");

    auto& shape = *target.get<BoxCollider>();
    switch (k.change) {
      case Change::None:
        break;
      case Change::Layer:
        target.setLayer(b);
        break;
      case Change::DisableCollider:
        shape.setEnabled(false);
        break;
      case Change::HideObject:
        target.setActive(false);
        break;
      case Change::RemoveComponent:
        engine.remove(static_cast<Component&>(shape));
        break;
      case Change::RemoveObject:
        engine.remove(target);
        break;
    }
    EXPECT_EQ(first(LayerTable::bit(a), 0), k.onA);
    // Starting at the target's centre, an unchanged target is hit at distance 0, while a changed
    // one must not be found by the test for containing shapes either.
    EXPECT_EQ(first(LayerTable::bit(a), 2), k.onA) << "from inside";
    EXPECT_EQ(first(LayerTable::bit(b), 0), k.onB);
    // And after the next step has looked at every shape again.
    engine.frame(0.02);
    EXPECT_EQ(first(LayerTable::bit(a), 0), k.onA);
    EXPECT_EQ(first(LayerTable::bit(b), 0), k.onB);
  }
}

}  // namespace
}  // namespace mir

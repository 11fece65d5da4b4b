// Physics world steps: report order and timing, bodies, layers, facing, determinism.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/contact.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace mir {
namespace {

using Lines = std::shared_ptr<std::vector<std::string>>;

/// Writes "<object> <report> <other object>" for every report it receives; hooks let a test act
/// inside a callback.
class Listener : public Component {
  MIR_COMPONENT(Listener)
 public:
  // The listeners of a fixture share one list, so the order of reports across different objects
  // can be checked.
  explicit Listener(Lines lines) : lines_(std::move(lines)) {}

  void onTriggerEnter(Collider& other) override {
    note("enter", other);
    // The line is written before the hook runs, so a hook that removes this very object still
    // leaves its report in the list. The test guards against calling an empty std::function, which
    // throws.
    if (onEnter) onEnter(other);
  }
  void onTriggerStay(Collider& other) override { note("stay", other); }
  void onTriggerExit(Collider& other) override { note("exit", other); }
  void onContactStay(const Contact& contact) override {
    note("touch", *contact.other);
    // Stored before the hook is called. The copy holds pointers to colliders, so read it only
    // while those colliders exist.
    last = contact;
    if (onTouch) onTouch(contact);
  }
  void onContactExit(const Contact& contact) override { note("untouch", *contact.other); }

  std::function<void(Collider&)> onEnter;
  std::function<void(const Contact&)> onTouch;
  Contact last;

 private:
  void note(const char* what, const Collider& other) {
    // rank() finds the report by the spaces around its word, and count() compares whole lines, so
    // this format has to stay in step with both.
    lines_->push_back(object().name() + " " + what + " " + other.object().name());
  }
  Lines lines_;
};

class PhysicsStep : public ::testing::Test {
 protected:
  /// A static box (no body of its own: the collider makes one).
  Object& block(const std::string& name, Vec2 at, Vec2 size = {1, 1}) {
    Object& o = engine.createObject(name);
    o.setPosition({at.x, at.y, 0});
    o.add<BoxCollider>(size);
    o.add<Listener>(lines);
    return o;
  }
  // Same as block(), but its collider is a trigger, so it produces enter, stay and exit instead of
  // contacts.
  Object& zone(const std::string& name, Vec2 at, Vec2 size = {1, 1}) {
    Object& o = block(name, at, size);
    o.get<BoxCollider>()->setTrigger(true);
    return o;
  }
  /// A dynamic box with a Listener.
  Object& box(const std::string& name, Vec2 at, float gravityScale = 1.0f, Vec2 size = {1, 1}) {
    Object& o = engine.createObject(name);
    o.setPosition({at.x, at.y, 0});
    o.add<Rigidbody>().setGravityScale(gravityScale);
    o.add<BoxCollider>(size);
    o.add<Listener>(lines);
    return o;
  }
  void steps(int n) {
    // One frame of 0.02 s makes one physics step; the exact report counts in the tests depend on
    // that.
    for (int i = 0; i < n; ++i) engine.frame(0.02);
  }
  int count(const std::string& line) const {
    // Matches whole lines, so the two directions of a pair, such as "hero enter door" and "door
    // enter hero", are counted apart.
    return static_cast<int>(std::count(lines->begin(), lines->end(), line));
  }

  Engine engine;
  // Needs engine to be constructed first, so keep the order of these members.
  PhysicsWorld& world = PhysicsWorld::install(engine);
  // Destroyed before engine, being declared after it, but each listener holds its own share of the
  // list, which therefore lasts as long as they do.
  Lines lines = std::make_shared<std::vector<std::string>>();
};

// Gives the place of a report's kind within a step, or -1 for a line of no known kind. The space
// before each word matters: "leave untouch ground" does not contain " touch ", so it gets 4 and
// not 3.
int rank(const std::string& line) {
  for (const auto& [word, r] :
       {std::pair{" enter ", 0}, {" stay ", 1}, {" exit ", 2}, {" touch ", 3}, {" untouch ", 4}})
    if (line.find(word) != std::string::npos) return r;
  return -1;
}

TEST_F(PhysicsStep, ReportsOfOneStepComeInKindOrder) {
  block("ground", {0, 0}, {40, 1});
  box("rest", {0, 1});
  Object& leave = box("leave", {6, 1});
  zone("zoneIn", {-8, 6});
  zone("zoneOut", {12, 6});
  // Without gravity the visitor and the leaver stay where they are put, so only the moves below
  // change what they overlap.
  Object& visitor = box("visitor", {-8, 10}, 0.0f);
  Object& leaver = box("leaver", {12, 6}, 0.0f);
  // Lets the resting boxes make contact and the leaver enter zoneOut, so that the single step
  // observed later has something to end.
  steps(3);
  leave.setPosition({6, 20, 0});    // contact exit
  visitor.setPosition({-8, 6, 0});  // trigger enter (and stay)
  leaver.setPosition({12, 20, 0});  // trigger exit
  lines->clear();
  steps(1);

  std::vector<int> ranks;
  for (const std::string& l : *lines) ranks.push_back(rank(l));
  // Sorted means the kinds do not go backwards, such as 0, 1, 1, 2, 3, 4; the order within a kind
  // is left open.
  EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end())) << ::testing::PrintToString(*lines);
  for (const char* expected :
       {"visitor enter zoneIn", "zoneIn enter visitor", "visitor stay zoneIn",
        "leaver exit zoneOut", "rest touch ground", "ground touch rest", "leave untouch ground"})
    EXPECT_EQ(count(expected), 1) << expected;
}

TEST_F(PhysicsStep, StaysComeEveryStepWhileRestingLongPastSleepTime) {
  block("ground", {0, 0}, {10, 1});
  zone("field", {0, 2}, {6, 4});
  box("crate", {0, 1.02f});
  // Closes the gap of 0.02 between the crate and the ground and gets the enter reports out of the
  // way before counting.
  steps(10);
  for (int step = 0; step < 150; ++step) {  // 3 s: a sleeping body would have stopped reporting
    lines->clear();
    steps(1);
    ASSERT_EQ(count("crate touch ground"), 1) << "step " << step;
    ASSERT_EQ(count("crate stay field"), 1) << "step " << step;
    ASSERT_EQ(count("field stay crate"), 1) << "step " << step;
  }
  EXPECT_EQ(count("crate enter field") + count("crate exit field"), 0);
}

TEST_F(PhysicsStep, AnEnterComesOncePerOverlapAndAgainAfterAnExit) {
  zone("door", {0, 0}, {2, 2});
  Object& hero = box("hero", {0, 10}, 0.0f, {0.5f, 0.5f});
  // Off centre, so a half turn shifts the shape from 0.3 on one side to 0.3 on the other. It stays
  // within the door, which reaches 1 unit each way.
  hero.get<BoxCollider>()->setOffset({0.3f, 0});
  struct Move {
    Vec2 to;
    bool turn;
  };
  const Move moves[] = {{{0, 0}, false},  {{0.2f, 0}, true}, {{-0.2f, 0}, true},
                        {{0, 10}, false}, {{0, 0}, false},   {{0, 0.1f}, true}};
  for (const Move& m : moves) {
    hero.setPosition({m.to.x, m.to.y, 0});
    if (m.turn) hero.setRotationY(hero.rotationY() + 180.0f);  // rebuilds the mirrored shape
    steps(3);
  }
  // The first and fifth moves enter and the fourth leaves; the turns in between must add neither
  // an enter nor an exit.
  EXPECT_EQ(count("hero enter door"), 2);
  EXPECT_EQ(count("door enter hero"), 2);
  EXPECT_EQ(count("hero exit door"), 1);
  // Five of the six moves end inside the door and each is followed by 3 steps. The step of an
  // enter reports a stay too, which makes 15.
  EXPECT_EQ(count("hero stay door"), 15);
}

TEST_F(PhysicsStep, ReportsComeAfterTheSolverWithTheWorldUnlocked) {
  const int floor = engine.layers().add("Ground");
  const int ghost = engine.layers().add("Ghost");
  block("ground", {0, 0}, {10, 1}).setLayer(floor);
  world.setLayersCollide(ghost, floor, false);
  // Starts 0.2 above the ground, so the first contact comes only after some steps of falling.
  Object& crate = box("crate", {0, 1.2f});
  Vec3 seen;
  Collider* madeInCallback = nullptr;
  crate.get<Listener>()->onTouch = [&](const Contact&) {
    seen = crate.position();
    // The hook runs at every touch; this keeps it to a single late object.
    if (madeInCallback == nullptr) {
      Object& late = engine.createObject("late");
      late.setPosition({30, 0, 0});
      madeInCallback = &late.add<BoxCollider>();
    }
  };
  // Stepping one at a time ends the wait right after the step of the first touch, so seen can be
  // compared with the position of that same step. The limit of 50 frames makes a missing contact
  // fail instead of looping forever.
  steps(1);
  while (madeInCallback == nullptr && engine.clock().frameCount() < 50) steps(1);
  ASSERT_NE(madeInCallback, nullptr);
  EXPECT_TRUE(madeInCallback->inWorld()) << "a shape made in a callback is in the world at once";
  EXPECT_EQ(seen, crate.position()) << "the callback saw the position written after the solve";
  // The late box is centred at (30, 0), and the cast comes down on it from y = 5.
  ASSERT_TRUE(world.raycast({30, 5}, {0, -1}, 10));
  EXPECT_EQ(world.raycast({30, 5}, {0, -1}, 10)->collider, madeInCallback);

  // Changes the layer from inside the contact's own callback. Ghost does not collide with Ground,
  // so the contact ends with one untouch and the crate drops.
  crate.get<Listener>()->onTouch = [&](const Contact&) { crate.setLayer(ghost); };
  steps(40);
  EXPECT_EQ(count("crate untouch ground"), 1) << "the layer change ended the contact";
  EXPECT_LT(crate.position().y, 0.0f) << "and the crate fell through";
}

TEST_F(PhysicsStep, RemovedObjectsPendingReportsAreDropped) {
  Object& early = box("early", {-5, 10}, 0.0f, {0.5f, 0.5f});
  Object& late = box("late", {5, 10}, 0.0f, {0.5f, 0.5f});
  Object& coin = zone("coin", {20, 0});
  Object& mine = zone("mine", {0, 20});
  // The coin's own line is already written when it removes itself, which is why "coin enter early"
  // still counts 1.
  coin.get<Listener>()->onEnter = [&](Collider&) { engine.remove(coin); };  // collected
  mine.get<Listener>()->onEnter = [&](Collider& other) { engine.remove(other.object()); };
  early.setPosition({20, 0, 0});
  late.setPosition({20, 0.1f, 0});
  steps(3);
  // Pairs go by creation serial: (early, coin) first; the coin leaves in its own callback, so
  // the later (late, coin) enter and every stay or exit with the coin are dropped.
  EXPECT_EQ(count("early enter coin"), 1);
  EXPECT_EQ(count("coin enter early"), 1);
  EXPECT_EQ(count("late enter coin") + count("coin enter late"), 0);
  EXPECT_EQ(count("early stay coin") + count("coin stay early") + count("early exit coin"), 0);
  // Dropping the coin's reports must not drop those between the two boxes that overlapped it.
  EXPECT_GT(count("early touch late"), 0) << "the two boxes overlap and touch";

  // The mine removes each box in its enter: the boxes get no further reports of that step.
  lines->clear();
  early.setPosition({0, 20, 0});
  late.setPosition({0, 20.1f, 0});
  // The step below destroys both objects, so early and late must not be used after it; a Ref turns
  // false once its object is gone.
  const Ref<Object> earlyRef(&early);
  const Ref<Object> lateRef(&late);
  steps(1);
  EXPECT_EQ(count("mine enter early"), 1);
  EXPECT_EQ(count("mine enter late"), 1);
  EXPECT_EQ(count("early stay mine") + count("late stay mine") + count("mine stay early"), 0);
  // Contacts are reported after triggers, so by then both boxes have been removed and their touch
  // has no one left to reach.
  EXPECT_EQ(count("early touch late") + count("late touch early"), 0)
      << ::testing::PrintToString(*lines);
  EXPECT_FALSE(earlyRef || lateRef);
}

TEST_F(PhysicsStep, ReportsReachTheBodysObjectFromAChildCollider) {
  block("ground", {0, 0}, {10, 1});
  Object& hero = engine.createObject("hero");
  hero.setPosition({0, 1.5f, 0});
  hero.add<Rigidbody>().setFreezeRotation(true);
  hero.add<Listener>(lines);
  Object& feet = engine.createObject("feet", &hero);
  // The hero at 1.5 has no shape of its own. The child's unit box is centred at 1.0, so its
  // underside lies exactly on the ground's top at 0.5.
  feet.setLocalPosition({0, -0.5f, 0});
  auto& shape = feet.add<BoxCollider>(Vec2{1, 1});
  feet.add<Listener>(lines);
  EXPECT_EQ(shape.attachedBody(), hero.get<Rigidbody>());
  steps(5);
  // Every step reports once to the object with the body and once to the one with the collider.
  EXPECT_EQ(count("hero touch ground"), 5);
  EXPECT_EQ(count("feet touch ground"), 5);
  EXPECT_NEAR(hero.position().y, 1.5f, 0.02f) << "the child's shape carries the parent";
  const Contact& c = feet.get<Listener>()->last;
  // The contact names the child's collider. The normal points up because the ground is below it.
  EXPECT_EQ(c.collider, &shape);
  EXPECT_NEAR(c.normal.y, 1.0f, 1e-4f) << "normals point from the other collider to this one";
}

TEST_F(PhysicsStep, CollisionMatrixAndLayerChangesFilterContacts) {
  const int ground = engine.layers().add("Ground");
  const int ghost = engine.layers().add("Ghost");
  world.setLayersCollide(ghost, ground, false);
  // Set as (ghost, ground) and read as (ground, ghost): the matrix is symmetric.
  EXPECT_FALSE(world.layersCollide(ground, ghost));
  EXPECT_TRUE(world.layersCollide(ground, 0));
  block("floor", {0, 0}, {20, 1}).setLayer(ground);
  struct Case {
    int layer;
    bool lands;
  };
  for (const Case& c : {Case{0, true}, Case{ghost, false}}) {
    Object& crate = box("crate", {c.layer == 0 ? -5.0f : 5.0f, 2});
    crate.setLayer(c.layer);
    steps(40);
    // A crate that landed rests near 1.0, while one passing through the floor is well below 0.5
    // after 0.8 s.
    EXPECT_EQ(crate.position().y > 0.5f, c.lands) << c.layer;
  }
  // A resting crate switched to a non-colliding layer ends the contact and falls.
  Object& rest = *engine.find("crate");
  lines->clear();
  rest.setLayer(ghost);
  steps(1);
  EXPECT_EQ(count("crate untouch floor"), 1);
  steps(30);
  EXPECT_LT(rest.position().y, 0.0f);
  // Changing the matrix refilters too.
  Object& other = box("other", {-8, 1.02f});
  // Brings the box to rest on the floor first, so the matrix change has to end an existing contact
  // and not merely prevent a new one.
  steps(5);
  world.setLayersCollide(0, ground, false);
  steps(30);
  EXPECT_LT(other.position().y, 0.0f);
}

TEST_F(PhysicsStep, TeleportKeepsVelocityAndImpulseChangesItAtOnce) {
  world.setGravity({0, 0});
  Object& o = box("puck", {0, 0});
  auto& rb = *o.get<Rigidbody>();
  rb.setMass(2.0f);
  rb.setVelocity({3, 0});
  steps(1);
  o.setPosition({10, 5, 0});
  steps(1);
  // One step at speed 3 adds 0.06 to the new place; velocity lost in the move would leave it at
  // 10.
  EXPECT_NEAR(o.position().x, 10.0f + 3.0f * 0.02f, 1e-4f);
  EXPECT_FLOAT_EQ(o.position().y, 5.0f);
  EXPECT_FLOAT_EQ(rb.velocity().x, 3.0f);
  // With mass 2 the impulse adds (2, -1), so 3 becomes 5 and 0 becomes -1.
  rb.addImpulse({4, -2});
  EXPECT_FLOAT_EQ(rb.velocity().x, 5.0f) << "impulse / mass, before any step";
  EXPECT_FLOAT_EQ(rb.velocity().y, -1.0f);
}

TEST_F(PhysicsStep, FrozenBodyStaysButReportsAndClearingKeepsTheRotationLock) {
  block("ground", {0, 0}, {10, 1});
  zone("flag", {0, 1.5f}, {3, 3});
  Object& hero = box("hero", {0, 1.02f});
  auto& rb = *hero.get<Rigidbody>();
  // The lock set here is the one that has to survive freezeAll() and clearFreeze().
  rb.setFreezeRotation(true);
  steps(10);
  rb.freezeAll();
  const Vec3 held = hero.position();
  // Starts with a gap of 0.2 between the two boxes and closes it at 3 units a second, so it hits
  // the frozen hero early in the 50 steps.
  box("enemy", {1.2f, 1.02f}).get<Rigidbody>()->setVelocity({-3, 0});  // walks into her
  lines->clear();
  steps(50);
  // Compared exactly: neither gravity nor the push may shift a frozen body even slightly.
  EXPECT_EQ(hero.position(), held);
  EXPECT_EQ(rb.velocity(), (Vec2{0, 0}));
  EXPECT_EQ(count("hero touch ground"), 50);
  EXPECT_EQ(count("hero stay flag"), 50);
  EXPECT_GT(count("hero touch enemy"), 0);

  // Revived on the edge of a ledge: with the authored lock she must not topple.
  hero.setPosition({5.3f, 1.02f, 0});  // her centre is past the edge of the ground
  rb.clearFreeze();
  Object& crate = box("crate", {-5.3f, 1.02f});  // the same ledge case without a lock
  steps(60);
  EXPECT_FALSE(rb.frozen());
  EXPECT_EQ(hero.angleZ(), 0.0f);
  EXPECT_GT(std::abs(crate.angleZ()), 10.0f) << "control: an unlocked box does topple";
}

TEST_F(PhysicsStep, ColliderOffsetMirrorsWithItsObject) {
  struct Case {
    bool mirrorSelf;
    bool mirrorParent;
    float expectedX;
  };
  // The child stands at 7 and its offset adds 1, giving 8. Its own turn makes that 7 - 1 = 6. A
  // turned parent puts the child at 13 and flips the offset, giving 12; with both turned the two
  // flips cancel, giving 14.
  const Case cases[] = {{false, false, 8}, {true, false, 6}, {false, true, 12}, {true, true, 14}};
  for (const Case& c : cases) {
    Object& parent = engine.createObject("parent");
    parent.setPosition({10, 0, 0});
    Object& child = engine.createObject("child", &parent);
    child.setLocalPosition({-3, 0, 0});  // world x 7, or 13 under a mirrored parent
    auto& shape = child.add<CircleCollider>(0.25f);
    shape.setOffset({1, 0});
    if (c.mirrorSelf) child.setLocalRotationY(180);
    if (c.mirrorParent) parent.setRotationY(180);
    steps(1);
    EXPECT_NEAR(shape.worldCenter().x, c.expectedX, 1e-4f) << c.mirrorSelf << c.mirrorParent;
    EXPECT_TRUE(shape.overlapsPoint({c.expectedX, 0}));
    engine.remove(parent);
  }
}

// Steps where nothing was added, removed or switched look only at the moved objects' bodies and
// colliders: every kind of move, of the object or of an ancestor, still reaches the shapes.
TEST_F(PhysicsStep, ShapesFollowEveryKindOfMoveInOtherwiseQuietSteps) {
  struct Case {
    const char* name;
    // The turns are traced like this: a turned parent puts the child at 10 - 2 = 8 with its offset
    // flipped, so the centre is 7. A turned child stays at 12 and has its centre at 11. Tilted by
    // 90 degrees, the offset points up, giving (12, 1).
    std::function<void(Object& parent, Object& child)> move;
    Vec2 inside;   // a point in the moved shape
    Vec2 outside;  // a point in the shape before the move, outside it after
  };
  // The child sits at (2, 0) under the parent at (10, 0), its box (0.5 wide) offset 1 in x:
  // centre (13, 0).
  const Case cases[] = {
      {"child moved",
       [](Object&, Object& c) {
         // World position, so the parent's place does not count: 20 + 1 = 21.
         c.setPosition({20, 0, 0});
       },
       {21, 0},
       {13, 0}},
      {"child moved locally",
       [](Object&, Object& c) {
         // Relative to the parent: 10 + 5 + 1 = 16.
         c.setLocalPosition({5, 0, 0});
       },
       {16, 0},
       {13, 0}},
      {"parent moved",
       [](Object& p, Object&) {
         // Only the ancestor is touched; the child's shape must still rise to y = 5.
         p.setPosition({10, 5, 0});
       },
       {13, 5},
       {13, 0}},
      {"parent turned", [](Object& p, Object&) { p.setRotationY(180); }, {7, 0}, {13, 0}},
      {"child turned", [](Object&, Object& c) { c.setLocalRotationY(180); }, {11, 0}, {13, 0}},
      {"child tilted", [](Object&, Object& c) { c.setAngleZ(90); }, {12, 1}, {13, 0}},
      {"child re-parented",
       [](Object&, Object& c) {
         // Once detached, the child's position is plain world space, and the offset alone puts the
         // centre at (1, 0).
         c.setParent(nullptr);
         c.setPosition({0, 0, 0});
       },
       {1, 0},
       {13, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Object& parent = engine.createObject("parent");
    parent.setPosition({10, 0, 0});
    Object& child = engine.createObject("child", &parent);
    child.setLocalPosition({2, 0, 0});
    child.add<BoxCollider>(Vec2{0.5f, 0.5f}).setOffset({1, 0});
    Object& mover = box("mover", {-30, 0}, 0.0f);  // a body stepping all along
    mover.get<Rigidbody>()->setVelocity({1, 0});
    steps(3);  // the first step after the set-up looks at everything, the next ones do not
    // A cast of 0.01 serves as a point test: it hits if the point lies inside the shape, and is
    // too short to reach one from outside.
    ASSERT_TRUE(world.raycast(c.outside, {0, 1}, 0.01f));
    c.move(parent, child);
    steps(1);
    EXPECT_TRUE(world.raycast(c.inside, {0, 1}, 0.01f));
    EXPECT_FALSE(world.raycast(c.outside, {0, 1}, 0.01f));
    engine.remove(parent);
    // In the re-parented case the child no longer hangs under the parent, so removing the parent
    // cannot take it along.
    engine.remove(child);
    engine.remove(mover);
    steps(1);
  }
}

// A body under a moved parent is teleported with it, and one the step itself moves is not
// taken for a teleport (its velocity stays).
TEST_F(PhysicsStep, BodiesFollowAMovedParentInOtherwiseQuietSteps) {
  Object& holder = engine.createObject("holder");
  Object& rider = engine.createObject("rider", &holder);
  auto& body = rider.add<Rigidbody>();
  body.setGravityScale(0.0f);
  rider.add<BoxCollider>(Vec2{1, 1});
  body.setVelocity({2, 0});
  steps(3);
  // Three steps at speed 2 make 3 * 0.04 = 0.12.
  EXPECT_NEAR(rider.position().x, 0.12f, 1e-4f);
  holder.setPosition({0, 10, 0});
  steps(1);
  EXPECT_NEAR(rider.position().y, 10.0f, 1e-4f);
  // The fourth step goes on from 0.12, so the jump in y costs the rider none of its motion in x.
  EXPECT_NEAR(rider.position().x, 0.16f, 1e-4f);
  EXPECT_FLOAT_EQ(body.velocity().x, 2.0f);
  EXPECT_TRUE(world.raycast({0.16f, 10}, {0, 1}, 0.01f));
}

// A shape rebuilt while it overlaps (a size change) stops and starts touching inside Box2D; the
// pair stays a pair: stays go on, no exit and no second enter.
TEST_F(PhysicsStep, AShapeRebuiltWhileOverlappingStaysAPair) {
  Object& area = zone("area", {0, 0}, {4, 4});
  box("crate", {0, 0}, 0.0f);
  steps(2);
  ASSERT_EQ(count("area enter crate"), 1);
  area.get<BoxCollider>()->setSize({5, 5});
  steps(2);
  EXPECT_EQ(count("area enter crate"), 1);
  EXPECT_EQ(count("area exit crate"), 0);
  // Two steps before the change of size and two after it, each with one stay.
  EXPECT_EQ(count("area stay crate"), 4);
  area.get<BoxCollider>()->setEnabled(false);
  steps(1);
  area.get<BoxCollider>()->setEnabled(true);
  steps(1);
  EXPECT_EQ(count("area enter crate"), 2) << "a shape that left the world enters again";
}

TEST_F(PhysicsStep, TemplateCopiesGetTheirOwnBodiesWithAuthoredValues) {
  Object& proto = engine.createTemplate("enemy");
  auto& protoBody = proto.add<Rigidbody>();
  protoBody.setMass(3.0f);
  protoBody.setFreezeRotation(true);
  proto.add<BoxCollider>(Vec2{1, 2}).setOffset({0, 1});
  // Read after the template has its Rigidbody, so the difference below counts only what the copies
  // add.
  const int before = world.bodyCount();
  Object& a = engine.instantiate(proto, {0, 0, 0});
  Object& b = engine.instantiate(proto, {5, 0, 0});
  EXPECT_EQ(world.bodyCount(), before + 2) << "one body each; the template has none";
  for (Object* o : {&a, &b}) {
    EXPECT_FLOAT_EQ(o->get<Rigidbody>()->mass(), 3.0f);
    EXPECT_TRUE(o->get<Rigidbody>()->freezeRotation());
    EXPECT_EQ(o->get<BoxCollider>()->attachedBody(), o->get<Rigidbody>());
  }
  // Shows that the offset was copied too: raised by 1, the box of height 2 spans y from 0 to 2,
  // and without it the box would end at 1, below this point.
  EXPECT_TRUE(world.raycast({5, 1.5f}, {1, 0}, 0.1f));
}

/// Positions of a small pile after two seconds, from a fresh engine.
std::vector<Vec3> pileAfterTwoSeconds() {
  // A fresh engine for every call, so nothing carries over from one run to the next.
  Engine engine;
  PhysicsWorld::install(engine);
  Object& ground = engine.createObject("ground");
  ground.add<BoxCollider>(Vec2{20, 1});
  std::vector<Object*> pieces;
  for (int i = 0; i < 12; ++i) {
    Object& o = engine.createObject("piece");
    // Three columns that overlap sideways, so the pieces fall onto each other; piece 4, for
    // instance, starts at x = 0.3, y = 5.4.
    o.setPosition({0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * static_cast<float>(i), 0});
    o.add<Rigidbody>().setVelocity({0.5f * static_cast<float>(i % 2), 0});
    // Boxes and circles alternate, and the circles also get a sideways push, so the run mixes both
    // shapes with sliding and rolling.
    if (i % 2 == 0) {
      o.add<BoxCollider>(Vec2{0.8f, 0.8f});
    } else {
      o.add<CircleCollider>(0.4f);
    }
    pieces.push_back(&o);
  }
  for (int f = 0; f < 100; ++f) engine.frame(0.02);
  std::vector<Vec3> out;
  // The angle takes the place of z, so the comparison covers rotation as well as position.
  for (Object* o : pieces) out.push_back(Vec3{o->position().xy(), o->angleZ()});
  return out;
}

TEST(PhysicsDeterminism, SameSetupGivesIdenticalPositions) {
  const std::vector<Vec3> first = pileAfterTwoSeconds();
  const std::vector<Vec3> second = pileAfterTwoSeconds();
  // Exact equality on purpose: a tolerance would hide small differences between runs.
  EXPECT_EQ(first, second);
  // The first piece starts at (0, 1) with angle 0. Without this check, a world that does not step
  // at all would pass the comparison.
  EXPECT_NE(first.front(), (Vec3{0, 1, 0})) << "the pile moved";
}

}  // namespace
}  // namespace mir

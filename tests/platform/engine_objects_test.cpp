// Hierarchy, facing, templates and data assets.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"

namespace {

// Checks how objects in a tree get their world pose, how the engine lists moved objects, and what
// becomes of templates, data assets and handles when they are copied or released. Each test builds
// its own engine and compares against poses worked out by hand. A half turn about y acts as a
// mirror in x that passes down to children, so several expected values are the parent's x minus a
// local x.
TEST(EngineFacing, MirrorReachesChildrenAndTheOwnXAxis) {
  mir::Engine engine;
  auto& hero = engine.createObject("hero");
  hero.setPosition({10, 0, 0});
  auto& gun = engine.createObject("gun", &hero);
  gun.setLocalPosition({2, 1, 0.5f});
  EXPECT_EQ(gun.position(), (mir::Vec3{12, 1, 0.5f}));
  EXPECT_EQ(gun.right(), (mir::Vec2{1, 0}));
  hero.setRotationY(180.0f);
  // The local x of 2 now counts leftwards: 10 - 2 = 8, while y and z stay.
  EXPECT_EQ(gun.position(), (mir::Vec3{8, 1, 0.5f})) << "a child's world position mirrors in x";
  EXPECT_EQ(gun.right(), (mir::Vec2{-1, 0})) << "a child's own x axis follows";
  EXPECT_FLOAT_EQ(gun.rotationY(), 180.0f);
  hero.translateLocal({3, 0, 0});
  EXPECT_EQ(hero.position(), (mir::Vec3{7, 0, 0})) << "forward along the own x axis is left";
  gun.setRotationY(0.0f);  // world rotation 0 under a mirrored parent
  EXPECT_EQ(gun.right(), (mir::Vec2{1, 0}));
}

TEST(EngineHierarchy, ReparentingKeepsTheWorldPose) {
  mir::Engine engine;
  auto& a = engine.createObject("a");
  a.setPosition({5, 5, 0});
  a.setRotationY(180);
  auto& b = engine.createObject("b");
  b.setPosition({1, 2, 3});
  // Keeping the world pose means rewriting the local one. Under a mirrored parent at x 5 the local
  // x must become 4, since 5 - 4 = 1, and b needs its own turn to cancel the parent's.
  b.setParent(&a);
  EXPECT_EQ(b.position(), (mir::Vec3{1, 2, 3}));
  EXPECT_FALSE(b.mirrored());
  EXPECT_EQ(b.parentPath(), "a");
  b.setParent(nullptr);
  EXPECT_EQ(b.position(), (mir::Vec3{1, 2, 3}));
}

// The engine lists each object whose pose game code changes, once until the list is taken, so
// that the physics step looks only at those; the step's own write-back of a body's pose is not
// listed unless the object has children (they moved with it).
TEST(EngineHierarchy, PoseChangesListTheObjectOncePerTake) {
  mir::Engine engine;
  auto& parent = engine.createObject("parent");
  auto& child = engine.createObject("child", &parent);
  auto& other = engine.createObject("other");
  auto& lone = engine.createObject("lone");
  auto& proto = engine.createTemplate("proto");
  std::vector<mir::Object*> moved;
  engine.takeMovedObjects(moved);  // whatever the set-up listed

  // The entries build on one another: other is turned to 180 before setLocalRotationY brings it
  // back to 0, and setParent stands last, so parent has two children from then on.
  const std::pair<const char*, std::function<void()>> moves[] = {
      {"setPosition",
       [&] {
         other.setPosition({1, 2, 0});
       }},
      {"setLocalPosition",
       [&] {
         other.setLocalPosition({3, 0, 0});
       }},
      {"translateLocal",
       [&] {
         other.translateLocal({1, 0, 0});
       }},
      {"setRotationY", [&] { other.setRotationY(180); }},
      {"setLocalRotationY", [&] { other.setLocalRotationY(0); }},
      {"setAngleZ", [&] { other.setAngleZ(30); }},
      {"setParent", [&] { other.setParent(&parent); }},
  };
  for (const auto& [name, move] : moves) {
    SCOPED_TRACE(name);
    move();
    move();
    proto.setPosition({5, 5, 0});  // templates are never listed
    engine.takeMovedObjects(moved);
    EXPECT_EQ(moved, (std::vector<mir::Object*>{&other})) << "once, however often it moved";
    engine.takeMovedObjects(moved);
    EXPECT_TRUE(moved.empty()) << "taking the list starts a new one";
  }

  // Without children, lone changes its pose here and is not listed, so the next take shows parent
  // alone.
  lone.setStepPose({1, 1, 0}, 10);
  EXPECT_EQ(lone.position(), (mir::Vec3{1, 1, 0}));
  EXPECT_FLOAT_EQ(lone.angleZ(), 10);
  parent.setStepPose({4, 0, 0}, 0);
  engine.takeMovedObjects(moved);
  EXPECT_EQ(moved, (std::vector<mir::Object*>{&parent})) << "its children moved with it";
  EXPECT_EQ(child.position(), (mir::Vec3{4, 0, 0}));

  // A removed object leaves the list when it is freed.
  lone.setPosition({0, 0, 0});
  other.setPosition({0, 0, 0});
  engine.remove(lone);
  // A frame of zero length is enough to free the removed object, while other, moved just before,
  // stays listed.
  engine.frame(0.0);
  engine.takeMovedObjects(moved);
  EXPECT_EQ(moved, (std::vector<mir::Object*>{&other}));
}

struct Table : mir::DataAsset {
  int value = 7;
  int disabled = 0;
  void onDisable() override { ++disabled; }
};

/// A component whose references point inside its own template and at a data asset.
class Gunner : public mir::Component {
  MIR_COMPONENT(Gunner)
 public:
  mir::Ref<mir::Object> gunHold;
  // Points back at its own component, so a copy must refer to itself and not to the template's.
  mir::Ref<Gunner> self;
  mir::Ref<mir::Object> outside;
  // References inside a container must be remapped too, not just direct members.
  std::vector<mir::Ref<mir::Object>> parts;
  std::shared_ptr<Table> table;
  float speed = 1.0f;
};

TEST(EngineTemplates, CopyIsDeepWithReferencesRemappedAndAssetsShared) {
  mir::Engine engine;
  auto table = engine.assets().add("table", std::make_shared<Table>());
  auto& outside = engine.createObject("outside");
  auto& tmpl = engine.createTemplate("Hero");
  tmpl.setTag("Player");
  auto& hold = engine.createTemplate("GunHold", &tmpl);
  hold.setLocalPosition({1, 0, 0});
  auto& g = tmpl.add<Gunner>();
  g.gunHold = &hold;
  g.self = &g;
  g.outside = &outside;
  g.parts = {&hold, &tmpl};
  g.table = table;
  g.speed = 3.0f;

  EXPECT_EQ(engine.findTemplate("Hero"), &tmpl);
  EXPECT_EQ(engine.find("Hero"), nullptr) << "templates are not scene objects";

  // Passing a component copies the whole object tree it sits in and returns the matching component
  // of the copy.
  auto& copy = engine.instantiate(g, {10, 0, 0}, 180.0f);
  EXPECT_NE(&copy, &g);
  EXPECT_EQ(copy.object().tag(), "Player");
  ASSERT_TRUE(copy.gunHold);
  EXPECT_EQ(copy.gunHold.get(), copy.object().findChild("GunHold"));
  EXPECT_NE(copy.gunHold.get(), &hold);
  EXPECT_EQ(copy.self.get(), &copy);
  EXPECT_EQ(copy.outside.get(), &outside) << "references outside the tree stay";
  EXPECT_EQ(copy.parts[1].get(), &copy.object());
  EXPECT_EQ(copy.table.get(), table.get());
  EXPECT_FLOAT_EQ(copy.speed, 3.0f);
  // GunHold keeps its local x of 1 under a copy mirrored at x 10: 10 - 1 = 9.
  EXPECT_EQ(copy.gunHold->position(), (mir::Vec3{9, 0, 0}));
  // The template is unchanged.
  EXPECT_EQ(g.gunHold.get(), &hold);
  EXPECT_EQ(tmpl.position(), (mir::Vec3{}));
  EXPECT_FALSE(tmpl.mirrored());

  // Removing the copy empties references to it; the template stays.
  mir::Ref<Gunner> ref = &copy;
  engine.remove(copy.object());
  EXPECT_FALSE(ref);
  EXPECT_TRUE(g.self);
}

TEST(EngineAssets, UnloadRunsTheDisableStepAndHoldersKeepTheirCopy) {
  // Held outside the engine's scope, so the counter can still be read after the engine is gone.
  auto table = std::make_shared<Table>();
  {
    mir::Engine engine;
    engine.assets().add("t", table);
    EXPECT_EQ(engine.assets().get<Table>("t"), table);
  }
  EXPECT_EQ(table->disabled, 1);
  EXPECT_EQ(table->value, 7);
}

TEST(EngineRefs, EngineTeardownEmptiesEveryInstanceHandle) {
  // Declared outside the engine's scope so that it outlives the engine. It must then read as empty
  // and not point at an object that no longer exists.
  mir::Ref<mir::Object> handle;
  {
    mir::Engine engine;
    handle = &engine.createObject("x");
    EXPECT_TRUE(handle);
  }
  EXPECT_FALSE(handle);
}

}  // namespace

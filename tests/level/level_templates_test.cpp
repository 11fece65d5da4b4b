// The authored level pieces: what play expects of each template, and that a rebuilt level
// stands up in the physics world.
#include <gtest/gtest.h>

#include <set>

#include "content/level_building.h"
#include "level_fixture.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "play/collectable.h"
#include "play/completed_level_trigger.h"
#include "play/enemy.h"
#include "play/triggers.h"

namespace {

using test::LevelTest;

// Checks the templates that the level generator copies from, and then a level built out of them
// running in physics. The first test walks through the wired generator's templates and looks for
// the components, tags, layers and flags that play reads. The second loads the records, starts
// level 1 and steps the engine for a second to see that the enemies keep their height and
// platform. The collider helpers serve the first test and count an object without a collider as
// neither trigger nor solid.
bool isTrigger(const mir::Ref<mir::Object>& t) {
  const auto* c = t->get<mir::Collider>();
  return c != nullptr && c->isTrigger();
}
bool isSolid(const mir::Ref<mir::Object>& t) {
  const auto* c = t->get<mir::Collider>();
  return c != nullptr && !c->isTrigger();
}

TEST_F(LevelTest, EveryTemplateCarriesWhatPlayExpects) {
  for (const auto* set : {&gen->sandStartGround, &gen->sandGround, &gen->sandEndGround,
                          &gen->GrassStartGround, &gen->GrassGround, &gen->GrassEndGround,
                          &gen->MagicStartGround, &gen->MagicGround, &gen->MagicEndGround}) {
    // Stops the test on an unset template, since the lines below dereference it.
    ASSERT_TRUE(*set);
    EXPECT_EQ((*set)->tag(), "Ground");
    EXPECT_TRUE(isSolid(*set));
  }
  ASSERT_TRUE(gen->leftTrigger && gen->rightTrigger);
  // Both trigger templates carry the same component, so this flag is what tells a left edge from a
  // right one.
  EXPECT_TRUE(gen->leftTrigger->get<Triggers>()->leftTrigger);
  EXPECT_FALSE(gen->rightTrigger->get<Triggers>()->leftTrigger);
  EXPECT_TRUE(isTrigger(gen->leftTrigger) && isTrigger(gen->rightTrigger));
  EXPECT_EQ(gen->coinObject->get<Collectable>()->type, Collectable::COIN);
  EXPECT_EQ(gen->checkPointObject->get<Collectable>()->type, Collectable::Flag);
  EXPECT_TRUE(isTrigger(gen->coinObject) && isTrigger(gen->checkPointObject));
  EXPECT_NE(gen->completedLevelTrigger->get<CompletedLevelTrigger>(), nullptr);
  EXPECT_TRUE(isTrigger(gen->completedLevelTrigger));
  EXPECT_TRUE(isSolid(gen->dontMove));
  EXPECT_EQ(gen->backgroundObjects.size(), 5u);

  // One body part per level from 2 on, each a different key of the player record.
  ASSERT_EQ(gen->osirisBodyParts.size(), 24u);
  // A set drops duplicates. With 24 parts and 24 expected names, equality means that no name is
  // used twice and none is absent.
  std::set<std::string> names;
  for (const auto& part : gen->osirisBodyParts) {
    const auto* c = part->get<Collectable>();
    // Asserted, not merely expected, because c is dereferenced right after.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, Collectable::OsirisPiece);
    EXPECT_TRUE(isTrigger(part));
    std::string lower = c->OsirsiPartName;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and char may be signed.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names.insert(lower);
  }
  EXPECT_EQ(names, (std::set<std::string>{
                       "brain",      "butt",          "head",       "heart",        "leftarm",
                       "leftear",    "lefteye",       "leftfoot",   "leftforearm",  "leftpalm",
                       "leftshank",  "leftshoulder",  "leftthigh",  "neck",         "rightarm",
                       "rightear",   "righteye",      "rightfoot",  "rightforearm", "rightpalm",
                       "rightshank", "rightshoulder", "rightthigh", "torso"}));

  // The 24 enemy kinds in character-number order, on the "Enemy" layer, with a body.
  ASSERT_EQ(gen->enemiesObjects.size(), 24u);
  // Order is part of the contract: the generator picks an enemy by index through choosedEnemy, so
  // entry i has to be the kind whose Character is i.
  for (std::size_t i = 0; i < 24; ++i) {
    const auto& e = gen->enemiesObjects[i];
    ASSERT_NE(e->get<Enemy>(), nullptr);
    EXPECT_EQ(static_cast<std::size_t>(e->get<Enemy>()->Character), i);
    // Looked up by name, so renumbering the layers does not break the test while moving an enemy
    // to another layer does.
    EXPECT_EQ(e->layer(), engine.layers().index("Enemy"));
    EXPECT_NE(e->get<mir::Rigidbody>(), nullptr);
    EXPECT_TRUE(isSolid(e));
  }
}

// A static check of the templates cannot show whether colliders and bodies fit together. Here
// enemies would sink or drop if the ground did not hold them.
TEST(LevelPhysics, RebuiltEnemiesStandOnTheirPlatforms) {
  mir::Engine loader;
  auto level = content::prepareLevel(1, content::loadLevelRecords(loader), true);
  content::startLevel(level);
  for (int i = 0; i < 50; ++i) level.engine->frame(0.02);  // one second of physics steps
  // Positions are gathered only after the steps have run, so they show where the enemies ended up
  // and not where they were placed.
  std::vector<mir::Vec3> at;
  for (const auto& p : level.pieces)
    if (p.templateField.rfind("enemiesObjects", 0) == 0) at.push_back(p.object->position());
  // Level 1 records two enemies. Without this check the loops below would pass on an empty list.
  ASSERT_EQ(at.size(), 2u);
  // -3.04 is the recorded height on the lowest platform; the 0.05 leaves room for the solver to
  // settle.
  for (const mir::Vec3 p : at) EXPECT_NEAR(p.y, -3.04f, 0.05f);
  // They may patrol, but never leave the first platform (x -18 to -4) in that second.
  for (const mir::Vec3 p : at) {
    EXPECT_GE(p.x, -18.0f);
    EXPECT_LE(p.x, -4.0f);
  }
  // The static pointer outlives this test, so it is cleared before the level goes out of scope.
  LevelManager::Instance = nullptr;
}

}  // namespace

// Generation: terrain, the middle-block steps, the choice of ground height, backgrounds, the
// body part and the hand-over to the level manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "level/layout_record_check.h"
#include "level_fixture.h"
#include "play/enemy.h"

namespace {

using test::LevelTest;
using test::Piece;

// Container path that the level-one expectations repeat for their lower blocks; pieces compare by
// exact path, so it has to match the scene hierarchy letter for letter.
constexpr const char* kLowBlocks = "Grounds/LowerBlocks";

// Level 1 needs no seed here because the expected layout is fixed: a start block at -18, middle
// blocks from -17 to -5 and an end block at -4, which makes 15 blocks. The whole list is compared
// in placement order with exact floats, so swapping two placements inside the generator fails this
// test even when the finished scene looks the same.
TEST_F(LevelTest, LevelOneIsOneLowerPlatformCarryingTheWholeCoinBudget) {
  gen->createParentObjects();
  gen->levelNumber = 1;
  gen->generatLevel();

  std::vector<Piece> want = {{"", "dontMove", -15.5f, 1.5f},
                             {kLowBlocks, "sandStartGround", -18.0f, -4.3f},
                             {"Triggers/LowerLevel", "leftTrigger", -18.7f, -3.0f}};
  // Walks the 13 middle blocks. Within a column the order is block, coin, enemy, checkpoint, and
  // that order is part of the expectation. Coins fill the first ten columns, -17 to -8. Enemies
  // start at -11, the first eligible lower column, and the next stands three columns on, at -8.
  for (int x = -17; x <= -5; ++x) {
    const auto fx = static_cast<float>(x);
    want.push_back({kLowBlocks, "sandGround", fx, -4.3f});
    if (x <= -8) want.push_back({"Coins/LowerLevel", "coinObject", fx, -3.5f});
    if (x == -11 || x == -8)
      want.push_back({"Enemies/LowerLevel", "enemiesObjects[0]", fx, -3.04f});
    if (x == -9) want.push_back({"CheckPoints/LowerLevel", "checkPointObject", fx, -3.5f});
  }
  want.insert(want.end(), {{kLowBlocks, "sandEndGround", -4.0f, -4.3f},
                           {"Triggers/LowerLevel", "rightTrigger", -3.3f, -3.0f},
                           {"", "completedLevelTrigger", -5.0f, -4.3f},
                           {"", "dontMove", -5.0f, 1.5f},
                           {"Backgrounds", "backgroundObjects[0]", 3.1f, 1.5f}});
  EXPECT_EQ(pieces(), want);

  // The first enemy of the platform faces left, the second keeps the template's facing.
  const auto enemies = copies("enemiesObjects");
  // Asserted rather than expected, because the lines below index both elements and must not run on
  // a shorter list.
  ASSERT_EQ(enemies.size(), 2u);
  EXPECT_TRUE(enemies[0]->mirrored());
  EXPECT_FALSE(enemies[0]->get<Enemy>()->faceRight);
  EXPECT_EQ(enemies[0]->get<Enemy>()->direction, -1);
  EXPECT_FALSE(enemies[1]->mirrored());
  EXPECT_TRUE(enemies[1]->get<Enemy>()->faceRight);

  // lastGroundX is the column just past the end block: the end block stands at -4, so the value is
  // -3. The level-end trigger at -5 is therefore lastGroundX - 2, the last middle block.
  EXPECT_EQ(gen->lastGroundX, -3);
  EXPECT_EQ(gen->CoinsMade, 10);
  EXPECT_EQ(manager->killsneeded, 2);

  const LevelsData& r = record(1);
  ASSERT_EQ(r.getGroundsPositions()->size(), 15u);
  for (std::size_t i = 0; i < 15; ++i)
    EXPECT_EQ((*r.getGroundsPositions())[i], mir::Vec2(-18.0f + static_cast<float>(i), -4.3f));
  // Coins are recorded with the height of the block under them, -4.3, although the coin itself is
  // placed at -3.5. Enemies and checkpoints on lower ground are recorded at the height where they
  // are placed.
  PositionList coinEntries;
  for (int x = -17; x <= -8; ++x) coinEntries.push_back({static_cast<float>(x), -4.3f});
  EXPECT_EQ(*r.getCoinsPositions(), coinEntries);
  EXPECT_EQ(*r.getEnemiesPositions(), (PositionList{{-11.0f, -3.04f}, {-8.0f, -3.04f}}));
  EXPECT_EQ(*r.getCheckPoinsPositions(), (PositionList{{-9.0f, -3.5f}}));
  // On level 1 the recorded distance is 15, not lastGroundX, which is -3 here; from level 2 on the
  // seeded test below expects the two to be equal.
  EXPECT_EQ(r.getTotalDistance(), 15);
  // The record holds -15.0 for the first trigger while the placed piece stands at -15.5. For the
  // second trigger the record and the piece agree at -5.0.
  EXPECT_EQ(r.getdontMoveTrigger1Position(), mir::Vec2(-15.0f, 1.5f));
  EXPECT_EQ(r.getdontMoveTrigger2Position(), mir::Vec2(-5.0f, 1.5f));
  EXPECT_EQ(r.getCompleteLevelTriggerPosition(), mir::Vec2(-5.0f, -4.3f));
}

// Levels from 2 on, over many seeds: what every generated level must satisfy.
TEST(LevelGeneration, EveryLevelKeepsItsRulesWhateverTheSeed) {
  // The sample covers both ground sets, sand for 2, 3 and 9 and Grass for 14, 16 and 25. With 12
  // seeds each, 72 levels are generated, every one in its own engine with its own records, so no
  // counter or random state carries over from one to the next.
  for (const int L : {2, 3, 9, 14, 16, 25}) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE("level " + std::to_string(L) + " seed " + std::to_string(seed));
      mir::EngineConfig config;
      config.seed = seed;
      mir::Engine engine(config);
      engine.log().setSink(nullptr);
      LevelManager::Instance = &engine.createObject("LevelManager").add<LevelManager>();
      std::vector<std::shared_ptr<LevelsData>> levels;
      for (int i = 0; i < 25; ++i) levels.push_back(std::make_shared<LevelsData>());
      LevelGenerator& g = content::makeLevelGenerator(engine, levels);
      g.createParentObjects();
      g.levelNumber = L;
      g.generatLevel();
      LevelsData& r = *levels[static_cast<std::size_t>(L - 1)];
      const PositionList& ground = *r.getGroundsPositions();

      r.onDisable();  // as when the engine unloads it: the counts follow the lists
      EXPECT_EQ(level::checkLayoutRecord(r, L), std::vector<std::string>{});
      // The first platform: 10 lower blocks from -18 to -9; the next starts at -7 or -6.
      ASSERT_GT(ground.size(), 11u);
      for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(ground[i], mir::Vec2(-18.0f + static_cast<float>(i), -4.3f));
      // Index 10 is the first block of the second platform. The first platform ends at -9, so a
      // start at -7 or -6 means a gap of one or two empty columns.
      EXPECT_TRUE(ground[10].x == -7.0f || ground[10].x == -6.0f) << ground[10].x;
      // The budget is tested before each platform: the last one started within it.
      std::size_t lastStart = ground.size() - 1;
      while (lastStart > 0 && ground[lastStart].x - ground[lastStart - 1].x == 1.0f) --lastStart;
      // The loop above steps back while neighbouring blocks are exactly one unit apart, so it
      // stops at the start block of the last platform. Adding 19 turns a column into the
      // generator's turn count, with column -18 as turn 1. A last platform starting at column 100
      // thus needs a maxDistance of at least 119; its end may lie beyond the budget.
      EXPECT_LE(static_cast<int>(ground[lastStart].x) + 19, g.maxDistance);
      EXPECT_EQ(r.getTotalDistance(), g.lastGroundX);
      EXPECT_EQ(g.lastGroundX, static_cast<int>(ground.back().x) + 1);
      // Enemies: within the level's budget, none on the first platform left of -11, all
      // handed over as the kill goal.
      const PositionList& enemyEntries = *r.getEnemiesPositions();
      EXPECT_LE(g.numberOfCreatedEnemies, g.numberOfEnemies);
      EXPECT_EQ(static_cast<int>(enemyEntries.size()), g.numberOfCreatedEnemies);
      EXPECT_EQ(LevelManager::Instance->killsneeded, g.numberOfCreatedEnemies);
      // The enemy height tells the platforms apart: -3.04 belongs to lower ground, and the exact
      // comparison works because the record keeps the same float. The first platform's middle
      // blocks run from -17 to -10, so under this rule it can carry enemies at -11 or -10 alone.
      for (const mir::Vec2 e : enemyEntries)
        if (e.y == -3.04f) {
          EXPECT_GE(e.x, -11.0f);
        }
      // Upper and higher platforms stop at their quotas.
      EXPECT_LE(g.createdUpperLevel, g.minNumberOfUpperLevelGround);
      EXPECT_LE(g.createdHigherLevel, g.minNumberOfHigherLevelGround);
      EXPECT_LE(g.numberOfCreatedCheckPoint, g.numberOfCheckPoints);
      EXPECT_EQ(r.getCheckPoinsPositions()->size(),
                static_cast<std::size_t>(g.numberOfCreatedCheckPoint));

      // The body part stands one unit over the last platform, two columns left of its end
      // block, at the scene root; the level end over the last middle block.
      const auto parts = content::placedPieces(engine, g);
      // Returns the first placed piece made from the given template field, or parts.end() when
      // there is none, so each caller has to check the iterator before reading through it.
      const auto find = [&](const std::string& field) {
        return std::find_if(parts.begin(), parts.end(),
                            [&](const auto& p) { return p.templateField == field; });
      };
      // Body parts start with level 2, hence the offset: level 2 uses index 0 and level 25 uses
      // index 23.
      const auto part = find("osirisBodyParts[" + std::to_string(L - 2) + "]");
      ASSERT_NE(part, parts.end());
      EXPECT_EQ(part->path, "");
      // With lastGroundX at 50 the end block is at 49, the level-end trigger at 48 and the body
      // part at 47.
      EXPECT_EQ(part->object->position(),
                mir::Vec3(static_cast<float>(g.lastGroundX - 3), g.lastGroundY + 1.0f, 0.0f));
      const auto end = find("completedLevelTrigger");
      ASSERT_NE(end, parts.end());
      EXPECT_EQ(end->object->position(),
                mir::Vec3(static_cast<float>(g.lastGroundX - 2), g.lastGroundY, 0.0f));
      // The level's ground set.
      const std::string set = L <= 13 ? "sand" : "Grass";
      for (const auto& p : parts)
        if (p.path.rfind("Grounds/", 0) == 0) {
          EXPECT_EQ(p.templateField.rfind(set, 0), 0u);
        }
    }
  }
  // Each engine ends with its loop pass, and its manager with it, so the static pointer is cleared
  // before another test can read it.
  LevelManager::Instance = nullptr;
}

// With no platform laid the last ground stays at 0, 0, which explains the odd-looking end
// position: the trigger goes to lastGroundX - 2 = -2 at height 0. The fixture holds 26 records so
// that this level still has one to write to.
TEST_F(LevelTest, ALevelAboveTheTableLaysNoPlatform) {
  gen->createParentObjects();
  gen->levelNumber = 26;
  gen->generatLevel();
  EXPECT_TRUE(record(26).getGroundsPositions()->empty());
  EXPECT_EQ(record(26).getTotalDistance(), 0);
  // No body part template for level 26: the null line, and the rest goes on.
  EXPECT_EQ(engine.log().count("NULL ERROR HANDELED CHECK IT OUT"), 1u);
  EXPECT_EQ(pieces(), (std::vector<Piece>{{"", "dontMove", -15.5f, 1.5f},
                                          {"", "completedLevelTrigger", -2.0f, 0.0f},
                                          {"", "dontMove", -2.0f, 1.5f},
                                          {"Backgrounds", "backgroundObjects[0]", 3.1f, 1.5f}}));
}

// ---- the choice of ground height ----------------------------------------------------------

struct HeightCase {
  const char* name;
  int previous;
  // The quota feeds minNumberOfUpperLevelGround and the cap maxNumberOfUpperLevelGround. An upper
  // platform is allowed while the created count is below both, so a cap of 1 with one created
  // refuses it even under a quota of 2.
  int upperQuota, upperCap, createdUpper;
  int higherQuota, higherCap, createdHigher;
  // Space left for further platforms. Lower ground is refused when the room cannot hold the upper
  // and higher platforms still missing: with two missing, 18 is enough and 17 is not, which works
  // out at nine for each.
  int room;  // maxDistance - shortDistance - turns
  int maxLoops;
  std::set<int> allowed;  // empty: nothing is allowed
};

// The allowed sets combine three rules: higher ground cannot directly follow lower ground or the
// reverse, upper and higher ground stop at their quota or cap, and lower ground needs room for
// what is missing. An empty set arises when these rules shut out all three heights, for instance
// after higher ground with both quotas met.
const HeightCase kHeightCases[] = {
    {"after lower: lower or upper", 1, 2, 3, 0, 1, 1, 0, 100, 100, {1, 2}},
    {"after upper: anything", 2, 2, 3, 0, 1, 1, 0, 100, 100, {1, 2, 3}},
    {"after higher: no lower", 3, 2, 3, 0, 1, 1, 0, 100, 100, {2, 3}},
    {"quotas met: lower only", 2, 2, 3, 2, 1, 1, 1, 100, 100, {1}},
    {"no room for the missing platforms", 2, 2, 3, 1, 1, 1, 0, 17, 100, {2, 3}},
    {"room for exactly the missing platforms", 2, 2, 3, 1, 1, 1, 0, 18, 100, {1, 2, 3}},
    {"the cap binds below the quota", 2, 2, 1, 1, 0, 0, 0, 100, 100, {1}},
    {"after higher with both quotas met", 3, 2, 3, 2, 1, 1, 1, 100, 100, {}},
    {"after lower, higher missing, no room", 1, 1, 1, 1, 1, 1, 0, 5, 100, {}},
    {"a single draw", 2, 2, 3, 0, 1, 1, 0, 100, 1, {1, 2, 3}},
};

// The method counts the platform it chooses, so every counter is set again for each seed. The
// second argument, 6, is the short distance; with turns at 20, a room of 17 gives maxDistance 43,
// and 43 - 6 - 20 is 17 again.
TEST_F(LevelTest, GroundHeightTakesTheFirstAllowedDraw) {
  for (const HeightCase& c : kHeightCases) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      gen->minNumberOfUpperLevelGround = c.upperQuota;
      gen->maxNumberOfUpperLevelGround = c.upperCap;
      gen->createdUpperLevel = c.createdUpper;
      gen->minNumberOfHigherLevelGround = c.higherQuota;
      gen->maxNumberOfHigherLevelGround = c.higherCap;
      gen->createdHigherLevel = c.createdHigher;
      gen->maxLoops = c.maxLoops;
      gen->turns = 20;
      gen->maxDistance = c.room + 20 + 6;
      engine.log().clearCaptured();
      engine.random().reseed(seed);

      // The same draws, made here: the result is the first allowed one.
      mir::Random draws(seed);
      int want = 0;
      int made = 0;
      bool found = false;
      // When no draw is allowed the loop ends with the last refused draw still in want. The
      // generator is expected to return that same value, without counting it as a created
      // platform.
      while (made < c.maxLoops && !found) {
        want = draws.range(1, 4);
        ++made;
        found = c.allowed.contains(want);
      }
      const int got = gen->randomizeGround(c.previous, 6);
      EXPECT_EQ(got, want);
      EXPECT_EQ(gen->createdUpperLevel, c.createdUpper + (found && got == 2 ? 1 : 0));
      EXPECT_EQ(gen->createdHigherLevel, c.createdHigher + (found && got == 3 ? 1 : 0));
      const std::string line =
          "MaxIterations have been reached final choice= " + std::to_string(got);
      // The line depends on the number of draws, not on failure: with maxLoops at 1 an allowed
      // first draw still logs it, because one draw has been made and one was the limit.
      EXPECT_EQ(engine.log().captured(),
                made == c.maxLoops ? std::vector<std::string>{line} : std::vector<std::string>{});
      // The generator's random source is where the draws came from.
      EXPECT_EQ(engine.random().next(), draws.next());
    }
  }
}

// Without a draw the result stays 0, which is none of the three heights. The log line appears for
// a limit of 0, since zero draws equal the limit, but not for -1, which the draw count does not
// match.
TEST_F(LevelTest, GroundHeightWithoutDrawsIsZero) {
  for (const int loops : {0, -1}) {
    gen->maxLoops = loops;
    engine.log().clearCaptured();
    EXPECT_EQ(gen->randomizeGround(1, 5), 0);
    EXPECT_EQ(engine.log().captured(),
              loops == 0
                  ? std::vector<std::string>{"MaxIterations have been reached final choice= 0"}
                  : std::vector<std::string>{});
  }
}

// ---- laying platforms ---------------------------------------------------------------------

/// A generator ready to lay sand platforms for level 3, with a large enemy budget.
class PlatformWorld : public test::LevelWorld {
 public:
  // createGround is called directly in these tests, so the ground templates and level number are
  // set by hand. The values 77 and 9.5 are markers that no platform here produces, which lets a
  // test tell whether the last ground was written at all.
  PlatformWorld() {
    gen->createParentObjects();
    gen->levelNumber = 3;
    gen->selectedStartGround = gen->sandStartGround;
    gen->selectedGround = gen->sandGround;
    gen->selectedEndGround = gen->sandEndGround;
    gen->numberOfEnemies = 100;
    gen->lastGroundX = 77;
    gen->lastGroundY = 9.5f;
  }
  // Moves the column and the turn count together. They advance in step while blocks are laid, so
  // setting one alone would break the offset of 19 between them.
  void at(int x) {
    gen->xPoint = x;
    gen->turns = x + 19;
  }
  std::vector<float> xs(const std::string& prefix) const {
    std::vector<float> out;
    for (const Piece& p : pieces(prefix)) out.push_back(p.x);
    return out;
  }
};

class PlatformTest : public ::testing::Test, public PlatformWorld {};

TEST_F(PlatformTest, AnUnknownHeightLaysNothingAndKeepsTheLastGround) {
  at(0);
  gen->createGround(4, 6, 3);
  EXPECT_TRUE(pieces().empty());
  EXPECT_EQ(gen->xPoint, 0);
  EXPECT_EQ(gen->lastGroundX, 77);
  EXPECT_EQ(gen->lastGroundY, 9.5f);
}

// Unlike an unknown height, a known height with length 0 does write the last ground: the column
// where it stands, 4, and the block height for ground 3.
TEST_F(PlatformTest, AnEmptyPlatformStillMovesTheLastGround) {
  at(4);
  gen->createGround(3, 0, 3);
  EXPECT_TRUE(pieces().empty());
  EXPECT_EQ(gen->lastGroundX, 4);
  EXPECT_EQ(gen->lastGroundY, 1.2f);
}

TEST(Platform, EachHeightUsesItsContainersAndEdgeTriggers) {
  struct Case {
    int ground;
    const char* blocks;
    const char* edges;
    const char* enemies;
    float blockY, edgeY, enemyY;
  };
  const Case cases[] = {
      {1, "Grounds/LowerBlocks", "Triggers/LowerLevel", "Enemies/LowerLevel", -4.3f, -3.0f, -3.04f},
      {2, "Grounds/MiddleBlocks", "Triggers/MiddleLevel", "Enemies/MiddleLevel", -1.55f, -0.25f,
       -0.29f},
      {3, "Grounds/HighestBlocks", "Triggers/HighestLevel", "Enemies/HighestLevel", 1.2f, 2.5f,
       2.46f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ground);
    PlatformWorld w;
    w.at(20 * c.ground);
    w.gen->createGround(c.ground, 3, 0);
    const float x = static_cast<float>(20 * c.ground);
    EXPECT_EQ(w.pieces(),
              (std::vector<Piece>{{c.blocks, "sandStartGround", x, c.blockY},
                                  {c.edges, "leftTrigger", x - 0.7f, c.edgeY},
                                  {c.blocks, "sandGround", x + 1.0f, c.blockY},
                                  {c.enemies, "enemiesObjects[0]", x + 1.0f, c.enemyY},
                                  {c.blocks, "sandEndGround", x + 2.0f, c.blockY},
                                  {c.edges, "rightTrigger", x + 2.0f + 0.7f, c.edgeY}}));
    EXPECT_EQ(w.gen->lastGroundX, 20 * c.ground + 3);
    EXPECT_EQ(w.gen->lastGroundY, c.blockY);
  }
}

// The start role wins when a single block is both first and last, so there is no end block and no
// right trigger. The three coins asked for are not placed either, as there is no middle block to
// hold them.
TEST_F(PlatformTest, APlatformOfOneBlockIsAStartBlockWithItsLeftTrigger) {
  at(0);
  gen->createGround(2, 1, 3);
  EXPECT_EQ(pieces(), (std::vector<Piece>{{"Grounds/MiddleBlocks", "sandStartGround", 0.0f, -1.55f},
                                          {"Triggers/MiddleLevel", "leftTrigger", -0.7f, -0.25f}}));
  EXPECT_EQ(gen->xPoint, 1);
  EXPECT_EQ(gen->turns, 20);
}

TEST(Platform, CoinsAndEnemiesFillTheMiddleBlocks) {
  struct Case {
    const char* name;
    int ground, start, length, coins, budget;
    std::vector<float> coinXs, enemyXs;
  };
  // A platform of length n has n - 2 middle blocks, so length 4 has room for two of the nine coins
  // asked for. Enemies take every third eligible block, counted from the first eligible one:
  // starting at -14 the middle blocks are -13 to -7, and the enemies land on -11 and -8 rather
  // than on -13, -10 and -7.
  const Case cases[] = {
      {"length 4 holds two coins, one enemy", 2, 0, 4, 9, 100, {1, 2}, {1}},
      {"coin quota", 2, 0, 8, 3, 100, {1, 2, 3}, {1, 4}},
      {"length 9: enemies on the 1st, 4th, 7th middle block", 3, 0, 9, 0, 100, {}, {1, 4, 7}},
      {"lower blocks left of -11 are not eligible", 1, -14, 9, 0, 100, {}, {-11, -8}},
      {"the level's enemy budget", 2, 0, 9, 0, 1, {}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case starts the coin and enemy counters at zero; it is destroyed before
    // the next is built, as the static instances require.
    PlatformWorld w;
    w.gen->numberOfEnemies = c.budget;
    w.at(c.start);
    w.gen->createGround(c.ground, c.length, c.coins);
    EXPECT_EQ(w.xs("coinObject"), c.coinXs);
    EXPECT_EQ(w.xs("enemiesObjects"), c.enemyXs);
    EXPECT_EQ(w.gen->CoinsMade, static_cast<int>(c.coinXs.size()));
    EXPECT_EQ(w.gen->numberOfCreatedEnemies, static_cast<int>(c.enemyXs.size()));
    // Facing alternates from left on every platform.
    const auto enemies = w.copies("enemiesObjects");
    for (std::size_t i = 0; i < enemies.size(); ++i)
      EXPECT_EQ(enemies[i]->mirrored(), i % 2 == 0) << i;
  }
}

// One block takes at most one checkpoint. Column 6 satisfies both 5 and 6 but uses up the first
// threshold alone, which pushes the second to column 7.
TEST_F(PlatformTest, CheckpointsGoOnTheFirstMiddleBlockAtOrPastTheirThreshold) {
  gen->checkpositions = {5, 6, 30};
  gen->numberOfCheckPoints = 2;
  at(0);
  gen->createGround(1, 4, 0);  // 0..3: nothing reaches 5
  at(5);
  gen->createGround(1, 5, 0);  // 5 is a start block: the threshold is met at 6, the next at 7
  at(11);
  gen->createGround(1, 25, 0);  // the third threshold is beyond numberOfCheckPoints
  EXPECT_EQ(pieces("checkPointObject"),
            (std::vector<Piece>{{"CheckPoints/LowerLevel", "checkPointObject", 6.0f, -3.5f},
                                {"CheckPoints/LowerLevel", "checkPointObject", 7.0f, -3.5f}}));
  EXPECT_EQ(*record(3).getCheckPoinsPositions(), (PositionList{{6.0f, -3.5f}, {7.0f, -3.5f}}));
  EXPECT_EQ(gen->numberOfCreatedCheckPoint, 2);
}

TEST(Platform, PlacementsPutEachHeightInItsContainersAndRecordIt) {
  struct Case {
    float blockY;
    Piece coin, enemy, checkPoint;
    // Recorded heights are listed apart from the pieces because they can differ: on middle ground
    // the checkpoint is placed at -0.75 and recorded at -1.55, while enemies are recorded where
    // they stand.
    float enemyRecorded, checkPointRecorded;
  };
  const Case cases[] = {
      {-4.3f,
       {"Coins/LowerLevel", "coinObject", 1, -3.5f},
       {"Enemies/LowerLevel", "enemiesObjects[1]", 1, -3.04f},
       {"CheckPoints/LowerLevel", "checkPointObject", 1, -3.5f},
       -3.04f,
       -3.5f},
      {-1.55f,
       {"Coins/MiddleLevel", "coinObject", 1, -0.75f},
       {"Enemies/MiddleLevel", "enemiesObjects[1]", 1, -0.29f},
       {"CheckPoints/UpperLevel", "checkPointObject", 1, -0.75f},
       -0.29f,
       -1.55f},
      {1.2f,
       {"Coins/HighestLevel", "coinObject", 1, 2.0f},
       {"Enemies/HighestLevel", "enemiesObjects[1]", 1, 2.46f},
       {"CheckPoints/HigherLevel", "checkPointObject", 1, 2.0f},
       2.46f,
       2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockY);
    PlatformWorld w;
    w.gen->choosedEnemy = 1;
    w.gen->numberOfCheckPoints = 1;
    w.gen->createCoin(1.0f, c.blockY);
    w.gen->createEnemy(1.0f, c.blockY, true);
    w.gen->createCheckPoint(1.0f, c.blockY);
    EXPECT_EQ(w.pieces(), (std::vector<Piece>{c.coin, c.enemy, c.checkPoint}));
    EXPECT_EQ(*w.record(3).getCoinsPositions(), (PositionList{{1.0f, c.blockY}}));
    EXPECT_EQ(*w.record(3).getEnemiesPositions(), (PositionList{{1.0f, c.enemyRecorded}}));
    EXPECT_EQ(*w.record(3).getCheckPoinsPositions(), (PositionList{{1.0f, c.checkPointRecorded}}));
    EXPECT_FALSE(w.copies("enemiesObjects")[0]->mirrored());  // looking right: not turned
  }
}

TEST_F(PlatformTest, PlacementsAtAnyOtherYDoNothing) {
  gen->numberOfCheckPoints = 5;
  // Not block heights: near misses, the double nearest -4.3 is not the float -4.3 but both
  // convert to it, so only genuinely different floats are refused.
  for (const float y : {-4.2999997f, 0.0f, -3.5f, -3.04f, 2.0f}) {
    gen->createCoin(1.0f, y);
    gen->createEnemy(1.0f, y, false);
    gen->createCheckPoint(1.0f, y);
  }
  EXPECT_TRUE(pieces().empty());
  EXPECT_TRUE(record(3).getCoinsPositions()->empty());
  EXPECT_TRUE(record(3).getEnemiesPositions()->empty());
  EXPECT_TRUE(record(3).getCheckPoinsPositions()->empty());
  EXPECT_EQ(gen->CoinsMade + gen->numberOfCreatedEnemies + gen->numberOfCreatedCheckPoint, 0);
}

// ---- backgrounds --------------------------------------------------------------------------

/// Tile positions by the rule: a 32-bit x that adds the step while it stays within the limit.
std::vector<float> tiles(float first, float step, int limit) {
  std::vector<float> out;
  // The position is summed step by step instead of computed as first + i * step, since the two can
  // round differently and pieces are compared exactly. The limit is inclusive: with 3.1, 41 and 84
  // the tiles are 3.1 and 44.1, and 85.1 is already too far.
  for (float x = first; x <= static_cast<float>(limit); x += step) out.push_back(x);
  return out;
}

TEST(LevelBackgrounds, GenerationTilesTheBackgroundsOverTheLevelLength) {
  struct Case {
    int L;
    std::string field;
    std::vector<float> xs;
  };
  // The levels sit on both sides of changes in background, such as 5 and 6 or 15 and 16. Index 3
  // has its own first position and step, 10 and 90.18, and level 26 falls back to the single tile
  // that level 1 has.
  const Case cases[] = {
      {1, "backgroundObjects[0]", {3.1f}},
      {5, "backgroundObjects[0]", tiles(3.1f, 41.0f, 84)},
      {6, "backgroundObjects[1]", tiles(3.1f, 41.0f, 126)},
      {15, "backgroundObjects[2]", tiles(3.1f, 41.0f, 252)},
      {16, "backgroundObjects[3]", {10.0f, 100.18f, 190.36f, 280.54f}},
      {20, "backgroundObjects[3]", tiles(10.0f, 90.18f, 460)},
      {25, "backgroundObjects[4]", tiles(3.1f, 41.0f, 672)},
      {26, "backgroundObjects[0]", {3.1f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L);
    test::LevelWorld w;
    w.gen->createParentObjects();
    w.gen->levelNumber = c.L;
    w.gen->getLevelNumbers();
    w.gen->createBackgrounds();
    std::vector<Piece> want;
    for (const float x : c.xs) want.push_back({"Backgrounds", c.field, x, 1.5f});
    EXPECT_EQ(w.pieces(), want);
  }
  // Level 25: 17 tiles from 3.1 to 659.1.
  const auto l25 = tiles(3.1f, 41.0f, 672);
  EXPECT_EQ(l25.size(), 17u);
  EXPECT_NEAR(l25.back(), 659.1f, 1e-4f);
}

// The -1 is a marker that a hand-over would replace with 2, the kill goal level 1 normally sets.
// The enemies are still created, so the missing manager affects nothing but that last step.
TEST_F(LevelTest, WithoutALevelManagerTheHandOverIsSkipped) {
  LevelManager::Instance = nullptr;
  manager->killsneeded = -1;
  gen->levelNumber = 1;
  gen->generatLevel();
  EXPECT_EQ(manager->killsneeded, -1);
  EXPECT_EQ(gen->numberOfCreatedEnemies, 2);
}

}  // namespace

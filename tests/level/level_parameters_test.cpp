// The level parameters derived from the level number.
#include <gtest/gtest.h>

#include <vector>

#include "level_fixture.h"

namespace {

// Derives the per-level numbers for a whole table of levels and compares them with fixed
// expectations. A row is fed in through levelNumber alone; getLevelNumbers then fills the
// generator's fields, and these are checked against the row. One test covers the levels that have
// a row, with a new generator for each. The other takes a level past the end of the table, where
// some fields keep what they held and the rest are still computed.
struct Params {
  int L;
  // In the rows, maxDistance is 15 per level up to 15, 20 per level from 16 to 20 and 25 per level
  // from 21. Level 16 thus gets 16 x 20 = 320, a jump from 225 at level 15.
  int maxDistance, numberOfCoins, numberOfEnemies;
  // These are x positions on the road, not distances, so early levels have negative ones. The list
  // length doubles as the expected numberOfCheckPoints: one up to level 2, two up to level 15,
  // three from 16.
  std::vector<int> checkpositions;
  // The rows follow a chain of truncations: upperQuota is 0.75 x level, upperCap 1.5 x upperQuota,
  // higherQuota half of upperQuota, higherCap 1.5 x higherQuota. Level 7 gives 5, 7, 2, 3.
  // choosedEnemy is level - 2, but not below 0.
  int upperQuota, upperCap, higherQuota, higherCap, choosedEnemy;
};

// The derived numbers of the 25 levels.
const Params kTable[] = {
    {1, 15, 10, 2, {-9}, 0, 0, 0, 0, 0},
    {2, 30, 20, 5, {-1}, 1, 1, 0, 0, 0},
    {3, 45, 30, 7, {-1, 15}, 2, 3, 1, 1, 1},
    {4, 60, 40, 10, {5, 26}, 3, 4, 1, 1, 2},
    {5, 75, 50, 12, {10, 36}, 3, 4, 1, 1, 3},
    {6, 90, 78, 18, {11, 38}, 4, 6, 2, 3, 4},
    {7, 105, 91, 21, {15, 47}, 5, 7, 2, 3, 5},
    {8, 120, 104, 24, {20, 56}, 6, 9, 3, 4, 6},
    {9, 135, 117, 27, {24, 65}, 6, 9, 3, 4, 7},
    {10, 150, 130, 30, {29, 74}, 7, 10, 3, 4, 8},
    {11, 165, 143, 38, {33, 83}, 8, 12, 4, 6, 9},
    {12, 180, 156, 42, {38, 92}, 9, 13, 4, 6, 10},
    {13, 195, 169, 45, {42, 101}, 9, 13, 4, 6, 11},
    {14, 210, 182, 49, {47, 110}, 10, 15, 5, 7, 12},
    {15, 225, 195, 52, {51, 119}, 11, 16, 5, 7, 13},
    {16, 320, 288, 72, {80, 160, 208}, 12, 18, 6, 9, 14},
    {17, 340, 306, 76, {86, 171, 221}, 12, 18, 6, 9, 15},
    {18, 360, 324, 81, {92, 182, 235}, 13, 19, 6, 9, 16},
    {19, 380, 342, 85, {98, 193, 250}, 14, 21, 7, 10, 17},
    {20, 400, 360, 90, {104, 204, 264}, 15, 22, 7, 10, 18},
    {21, 525, 420, 115, {141, 272, 351}, 15, 22, 7, 10, 19},
    {22, 550, 440, 121, {149, 286, 369}, 16, 24, 8, 12, 20},
    {23, 575, 460, 126, {156, 300, 386}, 17, 25, 8, 12, 21},
    {24, 600, 480, 132, {164, 314, 404}, 18, 27, 9, 13, 22},
    {25, 625, 500, 137, {171, 327, 421}, 18, 27, 9, 13, 23},
};

using test::LevelTest;

TEST_F(LevelTest, EveryLevelDerivesItsTableRow) {
  for (const Params& p : kTable) {
    SCOPED_TRACE("level " + std::to_string(p.L));
    // A new generator for each row keeps values of the previous level from hiding a field that was
    // not set.
    LevelGenerator& g = engine.createObject("g").add<LevelGenerator>();
    content::wireLevelGenerator(engine, g);
    g.levelNumber = p.L;
    // Starts away from zero so that the check for 0 below proves getLevelNumbers resets the
    // counter.
    g.numberOfCreatedEnemies = 5;
    g.getLevelNumbers();
    EXPECT_EQ(g.maxDistance, p.maxDistance);
    EXPECT_EQ(g.numberOfCoins, p.numberOfCoins);
    EXPECT_EQ(g.numberOfEnemies, p.numberOfEnemies);
    EXPECT_EQ(g.numberOfCheckPoints, static_cast<int>(p.checkpositions.size()));
    EXPECT_EQ(g.checkpositions, p.checkpositions);
    EXPECT_EQ(g.minNumberOfUpperLevelGround, p.upperQuota);
    EXPECT_EQ(g.maxNumberOfUpperLevelGround, p.upperCap);
    EXPECT_EQ(g.minNumberOfHigherLevelGround, p.higherQuota);
    EXPECT_EQ(g.maxNumberOfHigherLevelGround, p.higherCap);
    EXPECT_EQ(g.choosedEnemy, p.choosedEnemy);
    EXPECT_EQ(g.numberOfCreatedEnemies, 0);
    // Sand up to level 13, grass from 14 on.
    EXPECT_EQ(g.selectedStartGround, p.L <= 13 ? g.sandStartGround : g.GrassStartGround);
    EXPECT_EQ(g.selectedGround, p.L <= 13 ? g.sandGround : g.GrassGround);
    EXPECT_EQ(g.selectedEndGround, p.L <= 13 ? g.sandEndGround : g.GrassEndGround);
  }
}

// Level 26 has no row. The odd small values set first would be overwritten if the generator fell
// back to some other level's budgets.
TEST_F(LevelTest, LevelsAboveTheTableKeepTheBudgetsTheGeneratorHeld) {
  gen->levelNumber = 26;
  gen->maxDistance = 7;
  gen->numberOfCoins = 8;
  gen->numberOfEnemies = 9;
  gen->checkpositions = {3};
  gen->getLevelNumbers();
  EXPECT_EQ(gen->maxDistance, 7);
  EXPECT_EQ(gen->numberOfCoins, 8);
  EXPECT_EQ(gen->numberOfEnemies, 9);
  EXPECT_EQ(gen->checkpositions, std::vector<int>{3});
  // The rest still follows the level number.
  EXPECT_EQ(gen->choosedEnemy, 24);
  // 26 x 0.75 = 19.5, cut to 19; the cap is then 19 x 1.5 = 28.5, cut to 28.
  EXPECT_EQ(gen->minNumberOfUpperLevelGround, 19);
  EXPECT_EQ(gen->maxNumberOfUpperLevelGround, 28);
  EXPECT_EQ(gen->selectedGround, gen->GrassGround);
}

}  // namespace

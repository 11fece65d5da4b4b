// Rebuilding a level from its layout record: the level scene's road.
#include <gtest/gtest.h>

#include <filesystem>

#include "level_fixture.h"
#include "play/enemy.h"

namespace {

using test::LevelTest;
using test::LevelWorld;
using test::Piece;

/// The four lists of a record.
struct RecordCase {
  // Entries are x, y pairs. For grounds the order matters, since platform ends are worked out from
  // the distance between neighbouring entries.
  PositionList grounds, coins, checkPoints, enemies;
};

// Appends through the record's own add methods and clears nothing first, so the record should be
// empty when a test expects exact lists.
void fill(LevelsData& r, const RecordCase& c) {
  for (const auto p : c.grounds) r.addToGroundsPositions(p.x, p.y);
  for (const auto p : c.coins) r.addToCoinsPositions(p.x, p.y);
  for (const auto p : c.checkPoints) r.addToCheckPoinsPositions(p.x, p.y);
  for (const auto p : c.enemies) r.addToEnemiesPositions(p.x, p.y);
}

/// The pieces of a rebuild apart from the backgrounds and the three single pieces.
std::vector<Piece> terrain(const LevelWorld& w) {
  // Placement order is kept, so callers can compare the result with an ordered list.
  std::vector<Piece> out;
  // Body parts are matched by prefix because their field name carries an index, as in
  // osirisBodyParts[12]. Searching backwards from position 0 can only match at the very start of
  // the name.
  for (const Piece& p : w.pieces())
    if (p.path != "Backgrounds" && p.field != "dontMove" && p.field != "completedLevelTrigger" &&
        p.field.rfind("osirisBodyParts", 0) != 0)
      out.push_back(p);
  return out;
}

// Round trip: one world generates level 1, a second world receives only the resulting record and
// has to build the same level from it.
TEST(LevelRebuild, ARecordMadeByGenerationForLevelOne) {
  LevelsData generated;
  {
    // This world ends with the block, so the rebuild below cannot lean on pieces or counters left
    // by generation.
    LevelWorld g;
    g.gen->levelNumber = 1;
    g.gen->generatLevel();
    generated = g.record(1);
  }
  LevelWorld w;
  *w.levels[0] = generated;
  // The level number is not carried by the copied record; the second generator needs it to find
  // that record.
  w.gen->levelNumber = 1;
  w.start();

  const std::string low = "Grounds/LowerBlocks";
  // The comparison is ordered: backgrounds, ground blocks with their triggers, the extra platform,
  // coins, enemies, checkpoints, then the single pieces. A change in placement order fails here
  // even if the same pieces exist.
  std::vector<Piece> want = {{"Backgrounds", "backgroundObjects[0]", 3.1f, 1.5f},
                             {"Backgrounds", "backgroundObjects[0]", 44.1f, 1.5f},
                             {"Backgrounds", "backgroundObjects[0]", 85.1f, 1.5f},
                             {low, "sandStartGround", -18.0f, -4.3f},
                             {"Triggers/LowerLevel", "leftTrigger", -15.0f, -3.0f}};
  // The 13 middle blocks plus the start at -18 and the end at -4 make up the 15 recorded ground
  // entries checked further down.
  for (int x = -17; x <= -5; ++x) want.push_back({low, "sandGround", static_cast<float>(x), -4.3f});
  want.push_back({low, "sandEndGround", -4.0f, -4.3f});
  // A right trigger stands half a unit past the end block: -4 + 0.5 = -3.5.
  want.push_back({"Triggers/LowerLevel", "rightTrigger", -3.5f, -3.0f});
  // The extra platform is not in the record. It begins two units after the last recorded block, -4
  // + 2 = -2, and is seven blocks long, up to x = 4.
  want.push_back({"ExtraBlocks", "sandStartGround", -2.0f, -4.3f});
  for (int x = -1; x <= 3; ++x)
    want.push_back({"ExtraBlocks", "sandGround", static_cast<float>(x), -4.3f});
  want.push_back({"ExtraBlocks", "sandEndGround", 4.0f, -4.3f});
  for (int x = -17; x <= -8; ++x)
    want.push_back({"Coins/LowerLevel", "coinObject", static_cast<float>(x), -3.5f});
  want.push_back({"Enemies/LowerLevel", "enemiesObjects[0]", -11.0f, -3.04f});
  want.push_back({"Enemies/LowerLevel", "enemiesObjects[0]", -8.0f, -3.04f});
  want.push_back({"CheckPoints/LowerLevel", "checkPointObject", -9.0f, -3.5f});
  want.push_back({"", "dontMove", -15.0f, 1.5f});
  want.push_back({"", "dontMove", -5.0f, 1.5f});
  want.push_back({"", "completedLevelTrigger", -5.0f, -4.3f});
  EXPECT_EQ(w.pieces(), want);

  // Rebuilt enemies keep the template's facing; 80 % of 2 recorded enemies is 1.
  for (mir::Object* e : w.copies("enemiesObjects")) EXPECT_TRUE(e->get<Enemy>()->faceRight);
  EXPECT_EQ(w.manager->killsneeded, 1);
  EXPECT_EQ(w.gen->CoinsMade, 10);
  EXPECT_EQ(w.gen->numberOfCreatedEnemies, 2);
  EXPECT_EQ(w.gen->numberOfCreatedCheckPoint, 1);
  // Rebuilding only reads the record.
  EXPECT_EQ(w.record(1).getGroundsPositions()->size(), 15u);
  EXPECT_EQ(w.record(1).getCoinsPositions()->size(), 10u);
}

// A start or end block is not marked in the record; the rebuild has to infer it from the x
// distance to the neighbouring entries. These cases pin down that inference, the trigger positions
// and the extra platform.
TEST(LevelRebuild, PlatformEndsComeFromTheGapsBetweenRecordedBlocks) {
  const std::string low = "Grounds/LowerBlocks";
  const std::string mid = "Grounds/MiddleBlocks";
  const std::string high = "Grounds/HighestBlocks";
  const std::string lowT = "Triggers/LowerLevel";
  const std::string midT = "Triggers/MiddleLevel";
  const std::string highT = "Triggers/HighestLevel";
  // The grounds go in as the record's only filled list, and want holds the terrain in placement
  // order.
  struct Case {
    const char* name;
    PositionList grounds;
    std::vector<Piece> want;
  };
  // Neighbours one unit apart belong to one platform, whatever their heights; -16 followed by -14
  // closes one and opens another. Triggers stand at x - 0.5 and x + 0.5 of the end blocks, at -3,
  // -0.1 or 2.8 depending on the block's height. The exception shown is a first block at (-18,
  // -4.3), whose left trigger goes to -15. After a closed last platform come seven extra blocks at
  // its height, starting two units on: -12 leads to -10 up to -4.
  const Case cases[] = {
      {"a one-column gap ends one platform and starts the next",
       {{-18, -4.3f}, {-17, -4.3f}, {-16, -4.3f}, {-14, -1.55f}, {-13, -1.55f}, {-12, -1.55f}},
       {{low, "sandStartGround", -18, -4.3f},
        {lowT, "leftTrigger", -15, -3},
        {low, "sandGround", -17, -4.3f},
        {low, "sandEndGround", -16, -4.3f},
        {lowT, "rightTrigger", -15.5f, -3},
        {mid, "sandStartGround", -14, -1.55f},
        {midT, "leftTrigger", -14.5f, -0.1f},
        {mid, "sandGround", -13, -1.55f},
        {mid, "sandEndGround", -12, -1.55f},
        {midT, "rightTrigger", -11.5f, -0.1f},
        {"ExtraBlocks", "sandStartGround", -10, -1.55f},
        {"ExtraBlocks", "sandGround", -9, -1.55f},
        {"ExtraBlocks", "sandGround", -8, -1.55f},
        {"ExtraBlocks", "sandGround", -7, -1.55f},
        {"ExtraBlocks", "sandGround", -6, -1.55f},
        {"ExtraBlocks", "sandGround", -5, -1.55f},
        {"ExtraBlocks", "sandEndGround", -4, -1.55f}}},
      {"blocks one apart continue a platform across heights",
       {{-10, 1.2f}, {-9, -4.3f}},
       {{high, "sandStartGround", -10, 1.2f},
        {highT, "leftTrigger", -10.5f, 2.8f},
        {low, "sandEndGround", -9, -4.3f},
        {lowT, "rightTrigger", -8.5f, -3},
        {"ExtraBlocks", "sandStartGround", -7, -4.3f},
        {"ExtraBlocks", "sandGround", -6, -4.3f},
        {"ExtraBlocks", "sandGround", -5, -4.3f},
        {"ExtraBlocks", "sandGround", -4, -4.3f},
        {"ExtraBlocks", "sandGround", -3, -4.3f},
        {"ExtraBlocks", "sandGround", -2, -4.3f},
        {"ExtraBlocks", "sandEndGround", -1, -4.3f}}},
      {"only the level's first block takes the left trigger at -15",
       {{-18, 1.2f}, {-17, 1.2f}, {-15, -4.3f}, {-14, -4.3f}},
       {{high, "sandStartGround", -18, 1.2f},
        {highT, "leftTrigger", -18.5f, 2.8f},
        {high, "sandEndGround", -17, 1.2f},
        {highT, "rightTrigger", -16.5f, 2.8f},
        {low, "sandStartGround", -15, -4.3f},
        {lowT, "leftTrigger", -15.5f, -3},
        {low, "sandEndGround", -14, -4.3f},
        {lowT, "rightTrigger", -13.5f, -3},
        {"ExtraBlocks", "sandStartGround", -12, -4.3f},
        {"ExtraBlocks", "sandGround", -11, -4.3f},
        {"ExtraBlocks", "sandGround", -10, -4.3f},
        {"ExtraBlocks", "sandGround", -9, -4.3f},
        {"ExtraBlocks", "sandGround", -8, -4.3f},
        {"ExtraBlocks", "sandGround", -7, -4.3f},
        {"ExtraBlocks", "sandEndGround", -6, -4.3f}}},
      {"one entry: a start block with its left trigger, no extra platform",
       {{-18, -4.3f}},
       {{low, "sandStartGround", -18, -4.3f}, {lowT, "leftTrigger", -15, -3}}},
      {"two entries: start, end and the extra platform",
       {{-14, -4.3f}, {-13, -4.3f}},
       {{low, "sandStartGround", -14, -4.3f},
        {lowT, "leftTrigger", -14.5f, -3},
        {low, "sandEndGround", -13, -4.3f},
        {lowT, "rightTrigger", -12.5f, -3},
        {"ExtraBlocks", "sandStartGround", -11, -4.3f},
        {"ExtraBlocks", "sandGround", -10, -4.3f},
        {"ExtraBlocks", "sandGround", -9, -4.3f},
        {"ExtraBlocks", "sandGround", -8, -4.3f},
        {"ExtraBlocks", "sandGround", -7, -4.3f},
        {"ExtraBlocks", "sandGround", -6, -4.3f},
        {"ExtraBlocks", "sandEndGround", -5, -4.3f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelWorld w;
    // Leaving coins, checkpoints and enemies empty keeps them out of the result, so want needs
    // only blocks and triggers.
    fill(w.record(3), {c.grounds, {}, {}, {}});
    // Level 3 selects the sand templates, which is why the expected fields begin with sand.
    w.gen->levelNumber = 3;
    w.start();
    // Level 3 also places backgrounds, single pieces and a body part; terrain() strips them so
    // that the cases stay about the ground.
    EXPECT_EQ(terrain(w), c.want);
  }
}

// A recorded y works as a code that selects the container and the final height. An entry whose y
// is not a code of its own list is skipped, except for ground, which is still placed but without a
// parent.
TEST(LevelRebuild, EntriesWithoutAHeightCodeArePlacedByNobodyButGroundAtTheRoot) {
  LevelWorld w;
  // The codes differ by list. Coins use the ground heights -4.3, -1.55 and 1.2 and are placed 0.8
  // higher, so -4.3 becomes -3.5. Checkpoints use -3.5, -1.55 and 2.0, and only the middle one is
  // raised, to -0.75. Enemies use -3.04, -0.29 and 2.46 unchanged. The ground entry at 0.5 has no
  // code, yet it still links -18 and -16 into one platform.
  fill(w.record(14), {{{-18, -4.3f}, {-17, 0.5f}, {-16, -4.3f}},
                      {{-17, -4.3f}, {-16, -1.55f}, {-15, 1.2f}, {-14, -3.5f}},
                      {{-17, -3.5f}, {-16, -1.55f}, {-15, 2.0f}, {-14, 1.2f}, {-13, -3.5f}},
                      {{-17, -3.04f}, {-16, -0.29f}, {-15, 2.46f}, {-14, -4.3f}}});
  w.gen->levelNumber = 14;  // grass; enemies of kind 12
  w.start();
  const std::vector<Piece> want = {
      {"Grounds/LowerBlocks", "GrassStartGround", -18, -4.3f},
      {"Triggers/LowerLevel", "leftTrigger", -15, -3},
      {"", "GrassGround", -17, 0.5f},
      {"Grounds/LowerBlocks", "GrassEndGround", -16, -4.3f},
      {"Triggers/LowerLevel", "rightTrigger", -15.5f, -3},
      {"ExtraBlocks", "GrassStartGround", -14, -4.3f},
      {"ExtraBlocks", "GrassGround", -13, -4.3f},
      {"ExtraBlocks", "GrassGround", -12, -4.3f},
      {"ExtraBlocks", "GrassGround", -11, -4.3f},
      {"ExtraBlocks", "GrassGround", -10, -4.3f},
      {"ExtraBlocks", "GrassGround", -9, -4.3f},
      {"ExtraBlocks", "GrassEndGround", -8, -4.3f},
      {"Coins/LowerLevel", "coinObject", -17, -3.5f},
      {"Coins/MiddleLevel", "coinObject", -16, -0.75f},
      {"Coins/HighestLevel", "coinObject", -15, 2.0f},
      {"Enemies/LowerLevel", "enemiesObjects[12]", -17, -3.04f},
      {"Enemies/MiddleLevel", "enemiesObjects[12]", -16, -0.29f},
      {"Enemies/HighestLevel", "enemiesObjects[12]", -15, 2.46f},
      {"CheckPoints/LowerLevel", "checkPointObject", -17, -3.5f},
      {"CheckPoints/UpperLevel", "checkPointObject", -16, -0.75f},
      {"CheckPoints/HigherLevel", "checkPointObject", -15, 2.0f},
      {"CheckPoints/LowerLevel", "checkPointObject", -13, -3.5f},
  };
  EXPECT_EQ(terrain(w), want);
  // The counters follow what was placed: four coins and four enemies are recorded, but the last of
  // each has no matching height and is not counted.
  EXPECT_EQ(w.gen->CoinsMade, 3);
  EXPECT_EQ(w.gen->numberOfCreatedEnemies, 3);
  EXPECT_EQ(w.gen->numberOfCreatedCheckPoint, 4);           // no limit on rebuilt checkpoints
  EXPECT_EQ(w.manager->killsneeded, 3);                     // trunc(4 entries x 0.8)
  EXPECT_EQ(w.record(14).getCoinsPositions()->size(), 4u);  // the record keeps them all
}

// The goal is computed from the number of recorded entries, not from the enemies that end up in
// the level, and the fraction is cut off rather than rounded.
TEST(LevelRebuild, TheKillGoalIsEightyPercentOfTheRecordedEnemies) {
  struct Case {
    // Worked through: 7 x 0.8 = 5.6 gives 5, 137 x 0.8 = 109.6 gives 109, and a single enemy gives
    // 0.8, so 0.
    int recorded, killsneeded;
  };
  for (const Case c :
       {Case{10, 8}, Case{7, 5}, Case{2, 1}, Case{1, 0}, Case{0, 0}, Case{137, 109}}) {
    SCOPED_TRACE(c.recorded);
    LevelWorld w;
    for (int i = 0; i < c.recorded; ++i)
      w.record(2).addToEnemiesPositions(static_cast<float>(i), 7.0f);
    // An impossible start value, so that an expected 0 proves the goal was written and not merely
    // left at its default.
    w.manager->killsneeded = -1;
    w.gen->levelNumber = 2;
    w.start();
    EXPECT_EQ(w.manager->killsneeded, c.killsneeded);
    EXPECT_EQ(w.gen->numberOfCreatedEnemies, 0);  // entries at y = 7 place nothing
  }
}

// With no positions recorded, the rebuild still runs to the end: it tiles the minimum background,
// places the single pieces at the origin and sets the kill goal to 0.
TEST(LevelRebuild, AnEmptyRecordGivesBackgroundsAndTheSinglePieces) {
  struct Case {
    int L;
    std::string background;
    // Three tiles are the minimum. They stand 41 units apart, or 90.18 for level 16, which matches
    // the tiling limit of the next test at distance 0: (0 / 40 + 3) x 42 = 126 lets 85.1 in and
    // keeps 126.1 out.
    std::vector<float> xs;
    // The index is the level number minus 2, so level 2 takes the first part, level 25 takes
    // number 23, and level 1 has none.
    const char* bodyPart;  // null: none
  };
  const Case cases[] = {
      {1, "backgroundObjects[0]", {3.1f, 44.1f, 85.1f}, nullptr},
      {2, "backgroundObjects[0]", {3.1f, 44.1f, 85.1f}, "osirisBodyParts[0]"},
      {16, "backgroundObjects[3]", {10.0f, 100.18f, 190.36f}, "osirisBodyParts[14]"},
      {25, "backgroundObjects[4]", {3.1f, 44.1f, 85.1f}, "osirisBodyParts[23]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L);
    LevelWorld w;
    w.manager->killsneeded = -1;
    w.gen->levelNumber = c.L;
    w.start();
    std::vector<Piece> want;
    for (const float x : c.xs) want.push_back({"Backgrounds", c.background, x, 1.5f});
    // The two dontMove pieces and the completion trigger take their positions from the record, and
    // nothing has set those here.
    want.push_back({"", "dontMove", 0, 0});
    want.push_back({"", "dontMove", 0, 0});
    want.push_back({"", "completedLevelTrigger", 0, 0});
    // The body part's position does not depend on the record's empty lists; it stands at (-1, 1)
    // for the levels tried here.
    if (c.bodyPart != nullptr) want.push_back({"", c.bodyPart, -1, 1});
    EXPECT_EQ(w.pieces(), want);
    EXPECT_EQ(w.manager->killsneeded, 0);
  }
}

TEST(LevelRebuild, BackgroundsTileTheRecordedLengthWithA32BitX) {
  // From the 14th tile of levels 16 to 20 on, a 32-bit running x parts from a 64-bit one.
  struct Case {
    int L, totalDistance;
    std::string field;
    float first, step;
    // The division is done in integers before the factor is applied: 1000 / 89 = 11, so (11 + 3) x
    // 92 = 1288, and 135 / 40 = 3, so (3 + 3) x 42 = 252.
    int limit;
  };
  const Case cases[] = {{17, 1000, "backgroundObjects[3]", 10.0f, 90.18f, (1000 / 89 + 3) * 92},
                        {9, 135, "backgroundObjects[1]", 3.1f, 41.0f, (135 / 40 + 3) * 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L);
    LevelWorld w;
    w.record(c.L).setTotalDistance(c.totalDistance);
    w.gen->levelNumber = c.L;
    w.start();
    std::vector<Piece> want;
    // The expected x has to be summed step by step in float, as the rebuild does. Computing it as
    // first + i * step would round differently on long levels.
    float x = c.first;
    // The limit is inclusive. For 1288 this yields 15 tiles, the last near 1272.5; for 252 it
    // yields seven, the last at 249.1.
    for (; x <= static_cast<float>(c.limit); x += c.step)
      want.push_back({"Backgrounds", c.field, x, 1.5f});
    EXPECT_EQ(w.pieces("backgroundObjects"), want);
  }
  // Checked again against literal values, because the loop above uses the same running sum as the
  // rebuild and cannot show on its own that the precision matters.
  LevelWorld w;
  w.record(17).setTotalDistance(1000);
  w.gen->levelNumber = 17;
  w.start();
  const auto tiles = w.pieces("backgroundObjects");
  ASSERT_EQ(tiles.size(), 15u);
  EXPECT_EQ(tiles[13].x, 1182.34009f);
  // The same position computed in double and only then narrowed lands on another float, so a
  // change to a 64-bit x would be caught here.
  EXPECT_NE(tiles[13].x, static_cast<float>(10.0 + 13 * 90.18));
}

// The numbers lie on both sides of the valid range. Building has to stop before it touches the
// world or the manager.
TEST(LevelRebuild, ALevelNumberWithoutARecordLogsOneLineAndBuildsNothing) {
  for (const int L : {0, -3, 27}) {
    SCOPED_TRACE(L);
    LevelWorld w;  // records for levels 1 to 26
    w.manager->killsneeded = -1;
    w.gen->levelNumber = L;
    w.start();
    // Comparing the full log, not searching it, also rules out a second message.
    EXPECT_EQ(w.engine.log().captured(),
              std::vector<std::string>{"No layout record for level " + std::to_string(L)});
    EXPECT_TRUE(w.pieces().empty());
    // Still the value set above: unlike an empty record, a missing one leaves the kill goal alone.
    EXPECT_EQ(w.manager->killsneeded, -1);
  }
}

// Start-up has two jobs here: replace the generator's own level number with the saved one, and
// create the containers before any piece is placed in them.
TEST(LevelRebuild, StartUpTakesTheLevelNumberFromThePersistenceManager) {
  LevelWorld w;
  const auto folder = std::filesystem::path(MIR_TEST_BINARY_DIR) / "level-test-data";
  std::filesystem::create_directories(folder);
  // Set before start, so that persistence works in the test's own folder from the beginning.
  w.engine.setDataFolder(folder);
  saveData& save = w.engine.createObject("saveData").add<saveData>();
  saveData::Instance = &save;
  save.currentLevelNumber = 2;
  w.record(2).addToGroundsPositions(-18, -4.3f);
  // Deliberately different from the saved 2. Only record 2 holds a ground block, so building level
  // 7 would also fail the last check.
  w.gen->levelNumber = 7;
  w.start();
  EXPECT_EQ(w.gen->levelNumber, 2);
  // Containers first, in their order, each under its parent; then the level.
  const std::vector<std::string> containers = {"Grounds",
                                               "Grounds/LowerBlocks",
                                               "Grounds/MiddleBlocks",
                                               "Grounds/HighestBlocks",
                                               "Coins",
                                               "Coins/LowerLevel",
                                               "Coins/MiddleLevel",
                                               "Coins/HighestLevel",
                                               "Enemies",
                                               "Enemies/LowerLevel",
                                               "Enemies/MiddleLevel",
                                               "Enemies/HighestLevel",
                                               "Backgrounds",
                                               "Triggers",
                                               "Triggers/LowerLevel",
                                               "Triggers/MiddleLevel",
                                               "Triggers/HighestLevel",
                                               "CheckPoints",
                                               "CheckPoints/LowerLevel",
                                               "CheckPoints/UpperLevel",
                                               "CheckPoints/HigherLevel"};
  std::vector<std::string> got;
  bool afterGenerator = false;
  // The generator and the save object exist before start. The containers are therefore the first
  // objects listed after the generator, once the save object is skipped.
  for (mir::Object* o : w.engine.allObjects()) {
    if (o == &w.gen->object()) {
      afterGenerator = true;
      continue;
    }
    // Collecting stops at the 21 expected names, because the level's own pieces follow the
    // containers in the same list.
    if (!afterGenerator || o == &save.object() || got.size() == containers.size()) continue;
    // Root objects have an empty parent path and are listed by name alone, which avoids a leading
    // slash.
    got.push_back(o->parentPath().empty() ? o->name() : o->parentPath() + "/" + o->name());
  }
  EXPECT_EQ(got, containers);
  EXPECT_EQ(w.pieces("sandStartGround"),
            (std::vector<Piece>{{"Grounds/LowerBlocks", "sandStartGround", -18, -4.3f}}));
}

}  // namespace

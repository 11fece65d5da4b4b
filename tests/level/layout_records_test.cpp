// Stored layout records: the text form, the committed records of the 25 levels, the checks.
#include <gtest/gtest.h>

#include <functional>

#include "content/level_building.h"
#include "content/level_templates.h"
#include "level/layout_record_check.h"
#include "level/layout_record_file.h"
#include "platform/engine/files.h"

namespace {

/// A small sound record of level 2: a lower platform, a one-column gap, an upper platform.
LevelsData smallRecord() {
  // Blocks 0 to 9 are the lower platform at x -18 to -9 and blocks 10 to 14 the upper one at x -7
  // to -3, which leaves column -8 empty. FindsEachBrokenInvariant edits blocks by these indices
  // and expects messages with these coordinates, so a change to the ground here must be carried
  // through to its cases.
  LevelsData r;
  for (int x = -18; x <= -9; ++x) r.addToGroundsPositions(static_cast<float>(x), -4.3f);
  for (int x = -7; x <= -3; ++x) r.addToGroundsPositions(static_cast<float>(x), -1.55f);
  // Coins, checkpoint and enemy stand on middle blocks, since the check refuses an entry on the
  // first block of a platform or in a gap. The upper platform starts at -7, so its first coin can
  // be at -6.
  r.addToCoinsPositions(-17, -4.3f);
  r.addToCoinsPositions(-6, -1.55f);
  r.addToCheckPoinsPositions(-5, -1.55f);
  // Enemies have height codes of their own: -3.04 goes with blocks at -4.3, while -0.29 is refused
  // on this platform.
  r.addToEnemiesPositions(-11, -3.04f);
  // These values follow from the last block, at x -3: the length is -3 + 1 = -2, and the level end
  // is one block back, at -4, with that block's height. The end piece shares that x but has the
  // fixed height 1.5.
  r.setTotalDistance(-2);
  r.setCompleteLevelTriggerPosition(-4, -1.55f);
  r.setdontMoveTrigger1Position(-15, 1.5f);
  r.setdontMoveTrigger2Position(-4, 1.5f);
  // The counts are set by hand and must equal the list sizes, or the check reports them as stale.
  r.noOfCoins = 2;
  r.noOfEnemies = 1;
  return r;
}

// The whole text is compared, so member order, indentation and the final line break are all
// pinned. -4.3f must not come out with the digits of its widened value, whole numbers carry no
// decimal point, an empty list stays on one line, and the trigger left unset is written as 0, 0.
// The ground ends at -17 while the level end is at 100.18, so formatting does not depend on a
// sound layout.
TEST(LayoutRecordText, FieldsInDeclaredOrderWithShortestFloats) {
  LevelsData r;
  r.addToGroundsPositions(-18, -4.3f);
  r.addToGroundsPositions(-17, -4.3f);
  r.addToEnemiesPositions(-17, -0.29f);
  r.setTotalDistance(-16);
  r.setCompleteLevelTriggerPosition(100.18f, 2.46f);
  r.setdontMoveTrigger1Position(-15, 1.5f);
  r.noOfEnemies = 1;
  EXPECT_EQ(level::formatLayoutRecord(r, 2, 77),
            "{\n"
            "  \"levelNumber\": 2,\n"
            "  \"seed\": 77,\n"
            "  \"noOfCoins\": 0,\n"
            "  \"noOfEnemies\": 1,\n"
            "  \"groundsPositions\": [\n"
            "    {\"x\": -18, \"y\": -4.3},\n"
            "    {\"x\": -17, \"y\": -4.3}\n"
            "  ],\n"
            "  \"coinsPositions\": [],\n"
            "  \"checkPointsPositions\": [],\n"
            "  \"enemiesPositions\": [\n"
            "    {\"x\": -17, \"y\": -0.29}\n"
            "  ],\n"
            "  \"TotalDistance\": -16,\n"
            "  \"completeLevelTriggerPosition\": {\"x\": 100.18, \"y\": 2.46},\n"
            "  \"dontMoveTrigger1\": {\"x\": -15, \"y\": 1.5},\n"
            "  \"dontMoveTrigger2\": {\"x\": 0, \"y\": 0}\n"
            "}\n");
}

TEST(LayoutRecordText, ReadsBackExactly) {
  const LevelsData r = smallRecord();
  const std::string text = level::formatLayoutRecord(r, 2, 123456789012345ull);
  level::LayoutFile back;
  std::string error;
  ASSERT_TRUE(level::parseLayoutRecord(text, back, error)) << error;
  EXPECT_EQ(back.levelNumber, 2);
  EXPECT_EQ(back.seed, 123456789012345ull);
  // The getters return pointers to the lists, so both sides are dereferenced to compare the
  // entries and not the addresses.
  EXPECT_EQ(*back.record->getGroundsPositions(), *r.getGroundsPositions());
  EXPECT_EQ(*back.record->getCoinsPositions(), *r.getCoinsPositions());
  EXPECT_EQ(*back.record->getCheckPoinsPositions(), *r.getCheckPoinsPositions());
  EXPECT_EQ(*back.record->getEnemiesPositions(), *r.getEnemiesPositions());
  EXPECT_EQ(back.record->getTotalDistance(), -2);
  EXPECT_EQ(back.record->getCompleteLevelTriggerPosition(), mir::Vec2(-4, -1.55f));
  // Formatting again also covers what is not compared above, such as the counts and the two
  // dontMove triggers.
  EXPECT_EQ(level::formatLayoutRecord(*back.record, 2, back.seed), text);
  // Floats read as 32-bit values, whatever digits the text has.
  ASSERT_TRUE(level::parseLayoutRecord(
      "{\"levelNumber\":1,\"seed\":0,\"noOfCoins\":0,\"noOfEnemies\":0,"
      "\"groundsPositions\":[{\"x\":-18,\"y\":-4.300000190734863}],\"coinsPositions\":[],"
      "\"checkPointsPositions\":[],\"enemiesPositions\":[],\"TotalDistance\":15,"
      "\"completeLevelTriggerPosition\":{\"x\":1e1,\"y\":-0.29},"
      "\"dontMoveTrigger1\":{\"x\":0,\"y\":0},\"dontMoveTrigger2\":{\"x\":0,\"y\":0}}",
      back, error))
      << error;
  // The digits in the text are those of -4.3f widened to a double, so after narrowing the value
  // must equal -4.3f exactly.
  EXPECT_EQ((*back.record->getGroundsPositions())[0].y, -4.3f);
  EXPECT_EQ(back.record->getCompleteLevelTriggerPosition(), mir::Vec2(10.0f, -0.29f));
}

TEST(LayoutRecordText, RefusesMalformedRecordsSayingWhy) {
  const std::string good = level::formatLayoutRecord(smallRecord(), 2, 5);
  // Changes the first match only: {"x": -17, "y": -4.3} is also a coin, but the ground list is
  // written earlier, so the errors name "groundsPositions" entry 1, counted from zero. If `from`
  // is no longer in the text, find gives npos and replace throws, so a format change cannot leave
  // a case testing the unchanged record.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "line 1"},
      {replaced("\"seed\": 5,\n", "\"seed\": 5\n"), "line 4"},
      {"[]", "not a JSON object"},
      {replaced("  \"TotalDistance\": -2,\n", ""), "missing member \"TotalDistance\""},
      {replaced("\"seed\"", "\"seeds\""), "unknown member \"seeds\""},
      {replaced("\"seed\": 5", "\"seed\": -5"), "\"seed\" is not a whole number from 0 to"},
      {replaced("\"seed\": 5", "\"seed\": 18446744073709551616"), "\"seed\" is not a whole"},
      {replaced("\"TotalDistance\": -2", "\"TotalDistance\": 2.5"),
       "\"TotalDistance\" is not a whole number from -10000 to 10000"},
      // Numbers a record may hold are bounded, so rebuilding it stays small and overflow-free.
      {replaced("\"TotalDistance\": -2", "\"TotalDistance\": -2147483648"),
       "\"TotalDistance\" is not a whole number"},
      {replaced("\"TotalDistance\": -2", "\"TotalDistance\": 100000000"),
       "\"TotalDistance\" is not a whole number"},
      {replaced("{\"x\": -17, \"y\": -4.3}", "{\"x\": 2e9, \"y\": -4.3}"),
       "\"groundsPositions\" entry 1 is not {\"x\": number, \"y\": number} with both from"},
      {replaced("{\"x\": -17, \"y\": -4.3}", "{\"x\": -2000000000, \"y\": -4.3}"),
       "\"groundsPositions\" entry 1 is not"},
      {replaced("\"levelNumber\": 2", "\"levelNumber\": 0"), "\"levelNumber\" is not a whole"},
      {replaced("\"noOfCoins\": ", "\"noOfCoins\": -"), "\"noOfCoins\" is not a whole"},
      // A member given twice would hide the first silently.
      {replaced("\"seed\": 5,\n", "\"seed\": 5,\n  \"seed\": 6,\n"),
       "member \"seed\" appears twice"},
      // Deep nesting would overflow the stack when the parse tree is freed.
      {std::string(200000, '['), "nested deeper than"},
      {"{\"levelNumber\": " + std::string(200000, '['), "nested deeper than"},
      {std::string(level::kLayoutRecordMaxBytes + 1, ' '), "longer than"},
      {replaced("{\"x\": -17, \"y\": -4.3}", "{\"x\": -17}"),
       "\"groundsPositions\" entry 1 is not"},
      {replaced("\"dontMoveTrigger1\": {\"x\": -15, \"y\": 1.5}",
                "\"dontMoveTrigger1\": [-15, 1.5]"),
       "\"dontMoveTrigger1\" is not"},
  };
  for (const Case& c : cases) {
    level::LayoutFile out;
    std::string error;
    EXPECT_FALSE(level::parseLayoutRecord(c.text, out, error)) << c.error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Seeds are 64-bit unsigned: the top of the range reads back.
  level::LayoutFile top;
  // 2^64 - 1 has no exact double, so this fails if the seed passes through floating point on its
  // way in.
  std::string error;
  ASSERT_TRUE(level::parseLayoutRecord(replaced("\"seed\": 5", "\"seed\": 18446744073709551615"),
                                       top, error))
      << error;
  EXPECT_EQ(top.seed, 18446744073709551615ull);
}

// ---- the committed records ----------------------------------------------------------------

TEST(CommittedRecords, EachRegeneratesByteForByteFromItsSeedAndIsSound) {
  // The stored seed must be enough to rebuild the layout, so a change to the generator or the text
  // form that alters any byte fails here until the committed records are written again.
  const auto folder = level::layoutFolder();
  for (int L = 1; L <= content::kLevelCount; ++L) {
    SCOPED_TRACE("level " + std::to_string(L));
    const auto path = level::layoutRecordPath(folder, L);
    std::string text;
    ASSERT_TRUE(mir::readFile(path, text)) << path;
    level::LayoutFile file;
    std::string error;
    ASSERT_TRUE(level::parseLayoutRecord(text, file, error)) << error;
    EXPECT_EQ(file.levelNumber, L);
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // problems found.
    EXPECT_EQ(level::checkLayoutRecord(*file.record, L), std::vector<std::string>{});

    const level::LayoutFile fresh = content::generateLayout(L, file.seed);
    EXPECT_EQ(level::formatLayoutRecord(*fresh.record, L, file.seed), text);
  }
}

TEST(CommittedRecords, LoadAsTheLevelsOfTheGenerator) {
  mir::Engine engine;
  engine.log().startCapture();
  const auto levels = content::loadLevelRecords(engine);
  ASSERT_EQ(levels.size(), 25u);
  for (const auto& r : levels) EXPECT_NE(r, nullptr);
  EXPECT_TRUE(engine.log().captured().empty());
  // The asset must be the same object as the returned entry, not an equal copy. The list counts
  // from zero, so level 7 is at index 6.
  EXPECT_EQ(engine.assets().get<LevelsData>("LevelsData/level_07"), levels[6]);
}

TEST(CommittedRecords, AMissingRecordIsLoggedAndLeftEmpty) {
  mir::Engine engine;
  engine.log().setSink(nullptr);
  engine.log().startCapture();
  const auto levels = content::loadLevelRecords(engine, "/nonexistent-mirendal-levels");
  // A failed level keeps its place as a null entry, so index L - 1 still means level L, and each
  // of the 25 failures logs one message.
  ASSERT_EQ(levels.size(), 25u);
  EXPECT_EQ(levels[0], nullptr);
  ASSERT_EQ(engine.log().captured().size(), 25u);
  EXPECT_NE(engine.log().captured()[0].find("level_01.json"), std::string::npos);
}

// ---- checks -------------------------------------------------------------------------------

TEST(LayoutRecordCheck, FindsEachBrokenInvariant) {
  // The starting record must have no problems, otherwise a case below could find its message
  // without its mutation having caused it.
  ASSERT_EQ(level::checkLayoutRecord(smallRecord(), 2), std::vector<std::string>{});
  using Mutate = std::function<void(LevelsData&)>;
  const auto ground = [](LevelsData& r, std::size_t i) -> mir::Vec2& {
    return (*r.getGroundsPositions())[i];
  };
  struct Case {
    const char* name;
    Mutate mutate;
    std::string problem;
  };
  // Many mutations break more than one rule, so `problem` is a part of one expected message, not
  // the full result. In "x steps back", block 3 moves from -15 to -16, where block 2 already is: a
  // repeated column is refused like a backward step.
  const Case cases[] = {
      {"a gap of three columns",
       [&](LevelsData& r) {
         // Moves the upper platform from -7 to -5, so columns -8, -7 and -6 are empty.
         for (std::size_t i = 10; i < 15; ++i) ground(r, i).x += 2;
       },
       "groundsPositions[10] (-5, -1.55): x -5 follows -9"},
      {"x steps back", [&](LevelsData& r) { ground(r, 3).x = -16; }, "x -16 follows -16"},
      {"a height change inside a platform", [&](LevelsData& r) { ground(r, 5).y = -1.55f; },
       "the height changes within a platform"},
      {"a fractional x", [&](LevelsData& r) { ground(r, 14).x = -2.5f; },
       "x is not a whole number"},
      {"an unknown block height", [&](LevelsData& r) { ground(r, 12).y = -1.5f; },
       "y is not a block height code"},
      {"the level does not start at -18",
       [&](LevelsData& r) {
         // Shifting every block keeps the gap and the heights intact, so the start rule is what
         // the ground itself breaks.
         for (auto& p : *r.getGroundsPositions()) p.x += 1;
       },
       "the first block is not at x = -18"},
      {"a coin on a start block", [&](LevelsData& r) { (*r.getCoinsPositions())[1].x = -7; },
       "coinsPositions[1] (-7, -1.55): x is not a middle block"},
      {"an enemy in a gap", [&](LevelsData& r) { (*r.getEnemiesPositions())[0].x = -8; },
       "enemiesPositions[0] (-8, -3.04): x is not a middle block"},
      {"an enemy code of another height",
       [&](LevelsData& r) { (*r.getEnemiesPositions())[0].y = -0.29f; },
       "y does not match the height"},
      {"a checkpoint recorded with a block code",
       [&](LevelsData& r) {
         (*r.getCheckPoinsPositions())[0] = {-12, -4.3f};
       },
       "checkPointsPositions[0] (-12, -4.3): y is not a height code of this list"},
      {"two coins on one block",
       [&](LevelsData& r) {
         // The count goes up with the list, so the duplicate is not accompanied by a stale count.
         r.addToCoinsPositions(-17, -4.3f);
         ++r.noOfCoins;
       },
       "a second entry on this block"},
      {"a single-block platform",
       [&](LevelsData& r) {
         auto& g = *r.getGroundsPositions();
         // The new block at -7 has a gap on each side once the upper platform moves two columns
         // on, to -5 up to -1. The length and both end positions are then set for a last block at
         // -1; the coin and checkpoint stay behind and add problems of their own.
         g.insert(g.begin() + 10, mir::Vec2{-7, -4.3f});
         for (std::size_t i = 11; i < g.size(); ++i) g[i].x += 2;
         r.setTotalDistance(0);
         r.setCompleteLevelTriggerPosition(-2, -1.55f);
         r.setdontMoveTrigger2Position(-2, 1.5f);
       },
       "groundsPositions[10]: a platform of a single block"},
      {"the wrong length", [&](LevelsData& r) { r.setTotalDistance(30); },
       "TotalDistance 30: expected -2"},
      {"the level end elsewhere",
       [&](LevelsData& r) { r.setCompleteLevelTriggerPosition(-3, -1.55f); },
       "completeLevelTriggerPosition (-3, -1.55): expected (-4, -1.55)"},
      {"the start piece elsewhere",
       [&](LevelsData& r) { r.setdontMoveTrigger1Position(-15.5f, 1.5f); },
       "dontMoveTrigger1 (-15.5, 1.5): expected (-15, 1.5)"},
      {"the end piece elsewhere", [&](LevelsData& r) { r.setdontMoveTrigger2Position(-4, 0); },
       "dontMoveTrigger2 (-4, 0): expected (-4, 1.5)"},
      {"stale counts", [&](LevelsData& r) { r.noOfEnemies = 3; },
       "noOfEnemies 3: enemiesPositions holds 1"},
      {"no ground", [&](LevelsData& r) { r.getGroundsPositions()->clear(); },
       "groundsPositions: no entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits a fresh copy, so no mutation carries over to the next.
    LevelsData r = smallRecord();
    c.mutate(r);
    const auto problems = level::checkLayoutRecord(r, 2);
    bool found = false;
    for (const auto& p : problems) found = found || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(problems);
  }
}

TEST(LayoutRecordCheck, LevelOneKeepsTheBudgetAsItsLength) {
  // The same ground is checked under two level numbers. The last block is at -4, so level 2
  // expects the length -4 + 1 = -3, while level 1 accepts 15. The second check must give exactly
  // one problem, which shows that the other rules are met for both levels, even without coins,
  // enemies or checkpoints.
  LevelsData r;
  for (int x = -18; x <= -4; ++x) r.addToGroundsPositions(static_cast<float>(x), -4.3f);
  r.setTotalDistance(15);
  r.setCompleteLevelTriggerPosition(-5, -4.3f);
  r.setdontMoveTrigger1Position(-15, 1.5f);
  r.setdontMoveTrigger2Position(-5, 1.5f);
  EXPECT_EQ(level::checkLayoutRecord(r, 1), std::vector<std::string>{});
  EXPECT_EQ(level::checkLayoutRecord(r, 2),
            std::vector<std::string>{"TotalDistance 15: expected -3"});
}

}  // namespace

// The bot wins the first level, one level of each map and the last, each with what a player
// of the campaign can have by then: a first-start save for the first map, the top heroine with
// her strongest weapon for the second. A level it loses fails the suite: either the bot or the
// balance of the content has broken. Also two levels in one run, each played in its own scene.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "bot/bot_run.h"
#include "content/game_scenes.h"
#include "flow/level_manager.h"
#include "platform/clients/service_clients.h"
#include "platform/clients/services_setting.h"
#include "progress/player_record_codec.h"
#include "progress/save_file.h"
#include "support/game_instances.h"

namespace {

struct BotCase {
  int level;
  char tier;  // 0: a first-start save
};

void PrintTo(const BotCase& c, std::ostream* out) {
  *out << "level " << c.level << (c.tier != 0 ? std::string(" tier ") + c.tier : "");
}

std::string caseName(const ::testing::TestParamInfo<BotCase>& info) {
  std::string name = "Level" + std::to_string(info.param.level);
  if (info.param.tier != 0) name += std::string("Tier") + info.param.tier;
  return name;
}

class BotLevels : public ::testing::TestWithParam<BotCase> {
 protected:
  void SetUp() override {
    test::resetGameInstances();
    folder = test::makeTempFolder("mirendal-bot-level");
  }
  void TearDown() override {
    test::resetGameInstances();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
};

TEST_P(BotLevels, WinsTheLevel) {
  const BotCase c = GetParam();
  if (c.tier != 0) {
    std::string error;
    ASSERT_TRUE(replaceFileAtomically(folder / "playerData.data",
                                      encodePlayerRecord(bot::testerRecord(c.tier)), error))
        << error;
  }
  bot::RunReport run;
  {
    auto engine = test::makeQuietEngine(folder);
    engine->log().stopCapture();
    mir::ServicesSetting local;
    mir::ServiceClients::install(*engine, mir::ServiceClients::make(local, folder));
    content::registerGameScenes(*engine);
    run = bot::playLevels(*engine, {c.level});
  }
  ASSERT_EQ(run.levels.size(), 1u) << run.note;
  const bot::LevelReport& level = run.levels.front();
  EXPECT_TRUE(level.won) << bot::reportTable(run);
  EXPECT_GE(level.kills, level.killsNeeded);
  EXPECT_GT(level.coins, 0);
  EXPECT_EQ(level.deaths,
            level.keyRevives + level.coinRevives + level.videoRevives + (level.attempts - 1))
      << "every death is revived or ends an attempt";
}

INSTANTIATE_TEST_SUITE_P(FirstOneOfEachMapAndLast, BotLevels,
                         ::testing::Values(BotCase{1, 0}, BotCase{7, 0}, BotCase{18, 'z'},
                                           BotCase{25, 'z'}),
                         caseName);

// Two levels in one run: the second is played in a scene of its own, not read off the first
// one's win screen (which is a "Levels" scene too).
TEST_F(BotLevels, PlaysEachLevelOfARunInASceneOfItsOwn) {
  bot::RunReport run;
  std::vector<int> goals;
  {
    auto engine = test::makeQuietEngine(folder);
    engine->log().stopCapture();
    mir::ServicesSetting local;
    mir::ServiceClients::install(*engine, mir::ServiceClients::make(local, folder));
    content::registerGameScenes(*engine);
    run = bot::playLevels(*engine, {1, 2}, {}, [&goals](const bot::LevelReport&) {
      goals.push_back(LevelManager::Instance ? LevelManager::Instance->killsneeded : -1);
    });
  }
  ASSERT_EQ(run.levels.size(), 2u) << run.note;
  EXPECT_TRUE(run.allWon()) << bot::reportTable(run);
  EXPECT_EQ(goals, (std::vector<int>{1, 4})) << "each level's own kill goal";
  for (const bot::LevelReport& level : run.levels) {
    SCOPED_TRACE(level.level);
    EXPECT_EQ(level.killsNeeded, goals[static_cast<std::size_t>(level.level - 1)]);
    EXPECT_GE(level.kills, level.killsNeeded);
    EXPECT_GT(level.gameSeconds, 1.0) << "the level was played";
  }
}

}  // namespace

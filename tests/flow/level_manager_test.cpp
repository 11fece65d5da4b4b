// The level manager: bonus and kill display, the revive offers and their rising costs, the
// win with its prompts, the next-level road across the map boundary, pause, restart, and the
// mended faults (no countdown, no layout record).

#include <gmock/gmock.h>

#include "flow/flow_fixture.h"
#include "level/level_generator.h"

namespace flow_test {
namespace {

using ::testing::ElementsAre;

// Both texts are looked up in the engine's log exactly as written here, so the odd spelling and
// the trailing space have to stay.
constexpr const char* kLabelError = "THERE IS A HANDELED NULL ERROR CHECK IT OUT ";
constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";

TEST(LevelManagerRules, KillBonusAndKillCountText) {
  struct Case {
    int kills, needed, bonus;
  };
  // The cases fit 20 coins for each kill up to the goal and 70 for each one beyond it: 10 kills of
  // 8 give 8 * 20 + 2 * 70 = 300, and 5 of 10 give 5 * 20 = 100.
  for (const Case c : {Case{8, 8, 160}, Case{10, 8, 300}, Case{12, 10, 340}, Case{5, 10, 100},
                       Case{3, 2, 110}, Case{0, 0, 0}}) {
    EXPECT_EQ(LevelManager::killBonus(c.kills, c.needed), c.bonus) << c.kills << "/" << c.needed;
  }
  struct Label {
    int kills;
    const char* text;
  };
  // Zero and negative counts give an empty text. Others are padded with spaces on the left to four
  // characters, so 7 gets three spaces and 1000 gets none.
  for (const Label l : {Label{0, ""}, Label{-3, ""}, Label{7, "   7"}, Label{12, "  12"},
                        Label{100, " 100"}, Label{999, " 999"}, Label{1000, "1000"}}) {
    EXPECT_EQ(LevelManager::killCountText(l.kills), l.text) << l.kills;
  }
}

TEST_F(FlowTest, KillDisplayKeepsItsAuthoredTextUntilTheFirstKill) {
  LevelManager& m = makeManager();
  m.numberOfKilledEnemiesText->setText("authored");
  m.killsneeded = 8;
  // With no kills yet the update writes the goal but leaves the kill label alone, so the text set
  // above must survive it.
  m.Update_enemies_Text();
  EXPECT_EQ(m.numberOfEnemyKillsNeededText->text(), "8");
  EXPECT_EQ(m.numberOfKilledEnemiesText->text(), "authored");
  for (int i = 0; i < 7; ++i) m.increase_current_enemy_kills();
  EXPECT_EQ(m.numberOfKilledEnemiesText->text(), "   7");

  // Without its labels the display is skipped with the fixed line.
  m.numberOfEnemyKillsNeededText = nullptr;
  // The null label must lead to one logged line instead of a crash. The count of 1 also shows that
  // the earlier updates, with both labels in place, logged nothing.
  m.Update_enemies_Text();
  EXPECT_EQ(logged(kLabelError), 1u);
}

TEST_F(FlowTest, DeathShowsTheOfferThatKeysAndCoinsAllow) {
  struct Case {
    int keys, coins, keysToUse, keyPrice;
    const char* offer;
    const char* keyLabel;   // the key revive control's label ("" when untouched)
    const char* coinLabel;  // the bought-key revive control's label
  };
  // Keys are looked at first, then coins. Owning exactly 3 of 3 keys is enough, and so is 200
  // coins for a price of 200. With 2 of 3 keys, 260 coins cover the price of 250, while 240 coins
  // without a key leave neither way to revive.
  const Case cases[] = {
      {3, 0, 1, 200, "EnoughKeysPanel", "Use 1 to Revive", ""},
      {3, 0, 3, 200, "EnoughKeysPanel", "Use 3 to Revive", ""},
      {2, 260, 3, 250, "EnoughMoneyPanel", "", "Buy Key for 250 Coins"},
      {0, 200, 1, 200, "EnoughMoneyPanel", "", "Buy Key for 200 Coins"},
      {0, 240, 1, 250, "NoKeyNoMoneyPanel", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offer + std::string(" ") + std::to_string(c.keys) + " keys");
    LevelManager& m = makeManager();
    record().totalLifeKeys = c.keys;
    record().TotalCoins = c.coins;
    m.keysToUse = c.keysToUse;
    m.keyPrice = c.keyPrice;
    // One kill over the goal gives a bonus of 2 * 20 + 70 = 110, the number expected on the loss
    // label and in the countdown.
    m.current_kills = 3;
    m.killsneeded = 2;
    m.LevelLost();
    EXPECT_FALSE(m.EnemeyCanMove);
    EXPECT_EQ(m.bonus, 110);
    EXPECT_EQ(m.loseBonusText->text(), "Bonus \n110");
    EXPECT_EQ(m.loseKilledEnemiesText->text(), "Enemies Killed \n3");
    for (const auto& offer : {m.enoughKeysPanel, m.enoughMoneyPanel, m.noKeyNoMoneyPanel})
      EXPECT_EQ(shown(offer), offer->name() == c.offer) << offer->name();
    EXPECT_EQ(m.keyReviveButtonText->text(), c.keyLabel);
    EXPECT_EQ(m.reviveButtonText->text(), c.coinLabel);
    // The countdown of the shown offer started, with the bonus and the keys owned.
    const TimerEndGame* countdown = engine->find(c.offer)->get<TimerEndGame>();
    EXPECT_TRUE(countdown->count);
    EXPECT_EQ(countdown->bonusValue, 110);
    // No frame has run since LevelLost, so the countdown still stands at its full starting value.
    EXPECT_FLOAT_EQ(countdown->currentTime, 6.0f);
    EXPECT_EQ(countdown->remainingText->text(), std::to_string(c.keys));
    // Removing the root takes its panels along. The next round creates panels with the same names,
    // and the countdown is found by its panel's name.
    engine->remove(m.object());
  }
}

TEST_F(FlowTest, KeyRevivesCostOneThenTwoAndBoughtKeysRiseToFiveHundred) {
  LevelManager& m = makeManager();
  record().totalLifeKeys = 3;
  record().TotalCoins = 5000;
  std::vector<int> keysLeft;
  for (int i = 0; i < 2; ++i) {
    m.LevelLost();
    m.ActuallyUseKey();
    keysLeft.push_back(record().totalLifeKeys);
    EXPECT_TRUE(m.EnemeyCanMove);
    for (const auto& panel : {m.PausePanel, m.WonPanel, m.LossPanel, m.enoughKeysPanel,
                              m.enoughMoneyPanel, m.noKeyNoMoneyPanel})
      EXPECT_FALSE(shown(panel)) << panel->name();
  }
  // The first revive costs 1 key (3 - 1 = 2) and the second costs 2 (2 - 2 = 0). That makes 3 keys
  // used, and the next revive would cost 3.
  EXPECT_THAT(keysLeft, ElementsAre(2, 0));
  EXPECT_EQ(record().totalUsedLifeKeys, 3);
  EXPECT_EQ(m.keysToUse, 3);

  // Out of keys: the coin offer, each bought key dearer by 50 up to 500.
  std::vector<int> prices;
  for (int i = 0; i < 8; ++i) {
    m.LevelLost();
    ASSERT_TRUE(shown(m.enoughMoneyPanel));
    // The price is read before the purchase, since ReviveWithNoKey raises it for the next death.
    // The eight prices add up to 2950, so the 5000 coins last through the loop and the coin offer
    // keeps coming up.
    prices.push_back(m.keyPrice);
    m.ReviveWithNoKey();
  }
  EXPECT_THAT(prices, ElementsAre(200, 250, 300, 350, 400, 450, 500, 500));
  EXPECT_EQ(record().TotalCoins, 5000 - 2950);
  EXPECT_EQ(record().totalLifeKeys, 0);  // bought and used at once

  for (int i = 0; i < 4; ++i) m.ActuallyUseKey();
  // The cost stood at 3 after the first two revives. Four more uses at one step each would bring
  // it to 7, so 5 shows that it stops rising there.
  EXPECT_EQ(m.keysToUse, 5);
  // Later purchases and uses follow in the journal, so only its start is compared. The events
  // carry the cost just paid (1, 2, 200), not the raised cost of the next revive.
  EXPECT_THAT(std::vector<std::string>(journal->begin(), journal->begin() + 3),
              ElementsAre("LifeKey_Used L1 1", "LifeKey_Used L1 2", "Bought_Revive_Key 200 L1"));
  EXPECT_EQ(m.current_kills, 0);
}

TEST_F(FlowTest, DeathWithoutACountdownSkipsItWithTheNullLine) {
  LevelManager& m = makeManager(/*withCountdowns=*/false);
  m.LevelLost();
  // A missing countdown must not keep the offer from opening. The key offer appears because the
  // default record owns enough keys for a first revive.
  EXPECT_TRUE(shown(m.enoughKeysPanel));
  EXPECT_EQ(logged(kNullError), 1u);
}

TEST_F(FlowTest, WinPaysTheBonusOrWaitsForTheLikePrompt) {
  struct Case {
    int level;
    bool likes;
    bool prompt;
  };
  // The prompt threshold is set to 3 below. Level 2 is short of it, level 3 meets it, and level 7
  // is past it but belongs to a player who already likes the game, so only level 3 prompts.
  for (const Case c : {Case{2, false, false}, Case{3, false, true}, Case{7, true, false}}) {
    SCOPED_TRACE(c.level);
    LevelManager& m = makeManager();
    save->currentLevelNumber = c.level;
    record().likeTheGame = c.likes;
    record().leveltoRateTheGame = 3;
    record().TotalCoins = 0;
    m.current_kills = 10;
    m.killsneeded = 8;
    m.current_coins = 40;
    // The round before left time stopped, so it is started again here; otherwise the check for 0
    // would pass without this win stopping anything.
    engine->clock().setTimeScale(1.0f);
    m.LevelWon("L" + std::to_string(c.level));
    EXPECT_EQ(engine->clock().timeScale(), 0.0f);
    EXPECT_EQ(shown(m.likethegameScreen), c.prompt);
    EXPECT_EQ(shown(m.WonPanel), !c.prompt);
    // Only the bonus, 8 * 20 + 2 * 70 = 300, is paid here. The 40 collected coins appear on the
    // panel but are not added to the total, and a pending prompt holds the bonus back too.
    EXPECT_EQ(record().TotalCoins, c.prompt ? 0 : 300);
    if (!c.prompt) {
      EXPECT_EQ(m.winBonusText->text(), "Bonus \n300");
      EXPECT_EQ(m.winCollectedCoinsText->text(), "Collected Coins \n40");
      EXPECT_EQ(m.winKilledEnemiesText->text(), "Enemies Killed \n10");
    }
    EXPECT_EQ(journal->back(), "Level_Won L" + std::to_string(c.level));
    engine->remove(m.object());
  }
}

TEST_F(FlowTest, PromptAnswersMoveTheThresholdOrStopThePrompts) {
  struct Case {
    std::vector<void (LevelManager::*)()> answers;
    int threshold;
    bool likes, rated, paid, storeOpened;
    std::vector<std::string> events;
  };
  // Disliking the game or declining to rate it moves the threshold from 3 to 5 and pays the bonus.
  // Liking it alone pays nothing yet, because the rating question is still to be answered. Rating
  // it pays, opens the store page and leaves the threshold at 3.
  const Case cases[] = {
      {{&LevelManager::dontlikethegame},
       5,
       false,
       false,
       true,
       false,
       {"Player_Dont_like_theGame"}},
      {{&LevelManager::likethegame}, 3, true, false, false, false, {"Player_Like_TheGame"}},
      {{&LevelManager::likethegame, &LevelManager::notratingthegame},
       5,
       true,
       false,
       true,
       false,
       {"Player_Like_TheGame", "Player_Didnt_Rate_TheGame"}},
      {{&LevelManager::likethegame, &LevelManager::ratethegame},
       3,
       true,
       true,
       true,
       true,
       {"Player_Like_TheGame", "Player_Rated_TheGame"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events.back());
    LevelManager& m = makeManager();
    save->currentLevelNumber = 3;
    // A fresh record is needed each round: a like left over from the round before would suppress
    // the prompt that the answers belong to.
    record() = PlayerData{};
    record().leveltoRateTheGame = 3;
    m.current_kills = 8;
    m.killsneeded = 8;
    m.LevelWon("L3");
    // Clearing after the win drops its own event, so the journal then holds just what the answers
    // log.
    journal->clear();
    opened.clear();
    for (auto answer : c.answers) (m.*answer)();
    EXPECT_EQ(record().leveltoRateTheGame, c.threshold);
    EXPECT_EQ(record().likeTheGame, c.likes);
    EXPECT_EQ(record().ratedTheGame, c.rated);
    EXPECT_EQ(record().TotalCoins, c.paid ? 160 : 0);
    EXPECT_EQ(shown(m.WonPanel), c.paid);
    EXPECT_EQ(opened, c.storeOpened ? std::vector<std::string>{"https://store.example/mirendal"}
                                    : std::vector<std::string>{});
    EXPECT_EQ(*journal, c.events);
    // The flags reach the file with the save of the paid bonus.
    if (c.paid) {
      // This decodes the file on disk, not the record in memory. The unpaid round is left out
      // because its flags need not have been saved yet.
      const PlayerData saved = savedRecord();
      EXPECT_EQ(saved.likeTheGame, c.likes);
      EXPECT_EQ(saved.leveltoRateTheGame, c.threshold);
      EXPECT_EQ(saved.TotalCoins, 160);
    }
    engine->remove(m.object());
  }
}

TEST_F(FlowTest, NextLevelRefusesTheLockedSecondMap) {
  struct Case {
    int played;
    bool grassOpen;
    const char* scene;
    int levelAfter;
  };
  // Levels from 14 on need the second map: 12 leads on to 13 even when it is locked, but 13 and 24
  // then lead to the map screen with the level number unchanged. After 25, the last level, the map
  // screen comes even when the map is open.
  const Case cases[] = {
      {7, false, "Levels", 8},  {12, false, "Levels", 13}, {13, false, "Maps", 13},
      {13, true, "Levels", 14}, {24, false, "Maps", 24},   {24, true, "Levels", 25},
      {25, true, "Maps", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.played);
    makeManager();
    save->currentLevelNumber = c.played;
    // Despite the field's name, true here means that the second map is open.
    record().lockOfGrassMap = c.grassOpen;
    const int playedGames = record().numberOfPlayedGames;
    // The scene load that ended the round before dropped that scene's objects, so the analytics
    // fake is created anew, like the manager above.
    engine->createObject("dataAnalysis").add<JournalAnalytics>(journal);
    journal->clear();
    LevelManager::Instance->NextLevel();
    // The level number changes within the call itself, whereas the scene changes only in the
    // frames that loadedScene runs.
    EXPECT_EQ(save->currentLevelNumber, c.levelAfter);
    EXPECT_EQ(loadedScene(), c.scene);
    EXPECT_EQ(record().numberOfPlayedGames, playedGames);
    // The start is logged with the level just played.
    EXPECT_EQ(*journal, std::string(c.scene) == "Levels"
                            ? std::vector<std::string>{"Level_start L" + std::to_string(c.played)}
                            : std::vector<std::string>{});
  }
}

TEST_F(FlowTest, PauseResumeAndRestart) {
  LevelManager& m = makeManager();
  m.PauseGame();
  EXPECT_TRUE(shown(m.PausePanel));
  EXPECT_EQ(engine->clock().timeScale(), 0.0f);
  m.ResumeGame();
  EXPECT_FALSE(shown(m.PausePanel));
  EXPECT_EQ(engine->clock().timeScale(), 1.0f);

  // A restart logs the level and reloads the active scene: a fresh one, without this manager.
  engine->activateSceneNow("Levels");
  engine->createObject("dataAnalysis").add<JournalAnalytics>(journal);
  // A Ref is held because the reload destroys this manager. It then reads as empty, which the last
  // check relies on, where a plain reference would dangle.
  const mir::Ref<LevelManager> old = &makeManager();
  save->currentLevelNumber = 4;
  journal->clear();
  old->Restart();
  EXPECT_EQ(*journal, std::vector<std::string>{"Level_Restart L4"});
  EXPECT_EQ(loadedScene(), "Levels");
  EXPECT_FALSE(old);
}

TEST_F(FlowTest, StartResumesTimeAndLeavesALevelWithoutLayoutForTheMap) {
  struct Case {
    int level;
    const char* scene;
  };
  // Level n uses entry n - 1 of the generator's three records: level 1 finds one, level 0 has no
  // entry, and level 3 meets the null entry. The last two must end on the map screen.
  for (const Case c : {Case{1, "Levels"}, Case{0, "Maps"}, Case{3, "Maps"}}) {
    SCOPED_TRACE(c.level);
    engine->activateSceneNow("Levels");
    // Time starts out stopped, as a pause or a win leaves it, so the later check for 1 shows that
    // the manager started it again.
    engine->clock().setTimeScale(0.0f);
    LevelManager& m = makeManager();
    m.killsneeded = 4;
    LevelGenerator& generator = engine->createObject("LevelGenerator").add<LevelGenerator>();
    generator.levels = {std::make_shared<LevelsData>(), std::make_shared<LevelsData>(), nullptr};
    generator.setEnabled(false);  // only its records are asked
    save->currentLevelNumber = c.level;
    // One frame is enough for the manager to restart time and write its goal label; a change of
    // scene is followed through the further frames below.
    frames(1);
    EXPECT_EQ(engine->clock().timeScale(), 1.0f);
    EXPECT_EQ(m.numberOfEnemyKillsNeededText->text(), "4");
    EXPECT_EQ(loadedScene(), c.scene);
  }
}

}  // namespace
}  // namespace flow_test

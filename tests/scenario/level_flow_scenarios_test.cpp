// Whole attempts at levels, headless from the first scene through the real scenes: the start,
// deaths with each revive offer and the countdown to a loss, key revives with their rising
// cost, a win after too few and then enough kills on to the next level with the record saved,
// the rating prompt and its answers, the next-level road across the map boundary, a restart,
// and a level number without a layout.

#include <gmock/gmock.h>

#include "level_flow_world.h"

namespace level_flow {
namespace {

using ::testing::ElementsAre;

// Loads the first scene by hand before boot(), so the root objects can be read while they are as
// that scene left them. After that the usual road follows: boot() to the menu, enter(1) into the
// level.
TEST(LevelFlowScenario, FirstSceneBringsUpTheMenuAndALevelButtonStartsALevel) {
  GameRun run;
  run.engine->loadScene(0);
  run.engine->frame(0.0);
  std::vector<std::string> roots;
  for (const mir::Object* o : run.engine->rootObjects()) roots.push_back(o->name());
  // Compares the first seven roots in order; further roots may follow them without failing the
  // test.
  EXPECT_THAT(std::vector<std::string>(roots.begin(), roots.begin() + 7),
              ElementsAre("saveData", "GameManager", "LevelSelector", "dataAnalysis", "gServices",
                          "showAds", "PreLoader"));

  ASSERT_TRUE(run.boot());
  EXPECT_EQ(run.scene(), "UI");
  ASSERT_TRUE(saveData::Instance && GameManager::Instance && LevelSelector::Instance);
  EXPECT_TRUE(saveData::Instance->object().survivesLoads());
  // Read before enter(), because starting a level raises the count. A baseline is used so that the
  // check does not depend on what a new record starts with.
  const int played = run.record().numberOfPlayedGames;

  ASSERT_TRUE(run.enter(1));
  EXPECT_EQ(run.level(), 1);
  EXPECT_EQ(run.record().numberOfPlayedGames, played + 1);
  EXPECT_EQ(run.state(), "playing");
  // 0.8 * 2 is 1.6 and the goal is 1, so the fraction is dropped and not rounded up.
  EXPECT_EQ(run.manager().killsneeded, 1);  // 0.8 of the level's two enemies
  EXPECT_EQ(mir::textOf(run.manager().numberOfEnemyKillsNeededText), "1");
  // enter() runs a single frame after the level is loaded. These 60 further frames give her time
  // to fall onto the platform before isGrounded is read.
  run.seconds(1.0);
  ASSERT_NE(run.heroine(), nullptr);
  EXPECT_TRUE(run.heroine()->isGrounded);  // she landed on the first platform
  EXPECT_NEAR(run.heroine()->object().position().x, -12.0f, 0.5f);
  EXPECT_EQ(run.summary().heroineHealth, 180.0f);
}

// Each case runs in its own GameRun with a new data folder. Keys are looked at before coins: 3
// keys give the key offer although 250 coins would pay too. Without keys, 250 coins cover the
// first price of 200 and 100 do not. The video revive is offered in all three cases, and each is
// left unanswered until the countdown ends.
TEST(LevelFlowScenario, DeathOffersWhatKeysAndCoinsAllowAndTheCountdownEndsIt) {
  struct Case {
    int keys, coins;
    const char* offer;
  };
  for (const Case c : {Case{3, 250, "EnoughKeysPanel"}, Case{0, 250, "EnoughMoneyPanel"},
                       Case{0, 100, "NoKeyNoMoneyPanel"}}) {
    SCOPED_TRACE(c.offer);
    GameRun run;
    ASSERT_TRUE(run.boot());
    run.record().totalLifeKeys = c.keys;
    run.record().TotalCoins = c.coins;
    ASSERT_TRUE(run.enter(1));
    run.kill(1);
    ASSERT_TRUE(run.fall());
    EXPECT_TRUE(run.shown(c.offer));
    EXPECT_TRUE(run.shown("VideoReviveButton"));
    EXPECT_FALSE(run.manager().EnemeyCanMove);
    EXPECT_EQ(run.manager().bonus, 20);
    // Taken after the fall, so that coins picked up in the level are already in it and the later
    // difference of 20 is the bonus alone.
    const int coins = run.record().TotalCoins;
    // fall() returns on the frame in which the offer is up, so this is the start of the countdown.
    const double died = run.engine->clock().timeSeconds();

    // The limit of 7 seconds is longer than the expected 5, so a countdown that ends somewhat late
    // fails on the measured time below instead of stopping here. The tolerance of 0.05 seconds is
    // three frames of 1/60.
    ASSERT_TRUE(run.until([&] { return run.state() == "lost"; }, 7.0));
    EXPECT_NEAR(run.engine->clock().timeSeconds() - died, 5.0, 0.05);
    EXPECT_FALSE(run.shown(c.offer));
    EXPECT_TRUE(run.shown("LossPanel"));
    EXPECT_EQ(mir::textOf(run.manager().loseBonusText), "Bonus \n20");
    EXPECT_EQ(run.record().TotalCoins, coins + 20);
    EXPECT_EQ(run.saved().TotalCoins, coins + 20);
  }
}

// Starts with 3 keys and spends them in two revives: 3 - 1 = 2, then 2 - 2 = 0. The third fall
// finds no key, so the coin offer takes its place. The record counts 1 + 2 = 3 used keys.
TEST(LevelFlowScenario, KeyRevivesCostOneThenTwoThenTheCoinOfferFollows) {
  GameRun run;
  ASSERT_TRUE(run.boot());
  run.record().totalLifeKeys = 3;
  run.record().TotalCoins = 250;
  ASSERT_TRUE(run.enter(1));
  std::vector<std::string> labels;
  std::vector<int> keysLeft;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(run.fall());
    // The label must be read before the click, which closes the offer and raises the cost for the
    // next one.
    labels.push_back(mir::textOf(run.manager().keyReviveButtonText));
    ASSERT_TRUE(run.click("UseKeyButton"));
    keysLeft.push_back(run.record().totalLifeKeys);
    EXPECT_EQ(run.state(), "playing");
    EXPECT_TRUE(run.manager().EnemeyCanMove);
    EXPECT_FALSE(run.heroine()->dead);
    EXPECT_EQ(run.heroine()->object().position().y, -2.4f);  // 0.5 over the respawn point
    run.seconds(0.5);                                        // she lands before the next fall
  }
  EXPECT_THAT(labels, ElementsAre("Use 1 to Revive", "Use 2 to Revive"));
  EXPECT_THAT(keysLeft, ElementsAre(2, 0));
  EXPECT_EQ(run.saved().totalUsedLifeKeys, 3);

  ASSERT_TRUE(run.fall());
  EXPECT_TRUE(run.shown("EnoughMoneyPanel"));
  EXPECT_EQ(mir::textOf(run.manager().reviveButtonText), "Buy Key for 200 Coins");
  const int coins = run.record().TotalCoins;  // 250 and the coins picked up on the way
  ASSERT_TRUE(run.click("BuyKeyButton"));
  EXPECT_EQ(run.state(), "playing");
  EXPECT_EQ(run.record().TotalCoins, coins - 200);
  // Still 0 after the purchase: the bought key goes straight into the revive and is not added to
  // the stock. The next one would cost 250 instead of 200.
  EXPECT_EQ(run.record().totalLifeKeys, 0);
  EXPECT_EQ(run.manager().keyPrice, 250);
}

TEST(LevelFlowScenario, WinsLevelOneAfterTooFewThenEnoughKillsAndGoesOnToLevelTwo) {
  GameRun run;
  ASSERT_TRUE(run.boot());
  ASSERT_TRUE(run.enter(1));
  // Taken after enter(1), so it already counts this attempt. Neither the win nor the step to level
  // 2 may change it.
  const int played = run.record().numberOfPlayedGames;

  // Walking to the end without a kill stops the game behind the kill-goal panel.
  run.press("right");
  // Waits for any state other than "playing", not for the expected one, so that a wrong outcome is
  // named by the next line instead of showing as a timeout.
  ASSERT_TRUE(run.until([&] { return run.state() != "playing"; }, 5.0));
  EXPECT_EQ(run.state(), "paused");
  EXPECT_TRUE(run.shown("KillAllEnemyPanel"));
  EXPECT_EQ(run.record().maxLevelReached, 1);
  // The control stays pressed until it is released, so without this she would go on walking as
  // soon as the panel closes.
  run.release("right");
  ASSERT_TRUE(run.click("KillAllEnemyPanelClose"));
  EXPECT_EQ(run.state(), "playing");

  // With both enemies dead, walking back into the end wins.
  run.kill(2);
  run.backToStart();
  // Read once she is back at the start. The total below is exactly 90 higher, so the second walk
  // must bring in no coins of its own.
  const int coins = run.record().TotalCoins;
  run.press("right");
  ASSERT_TRUE(run.until([&] { return run.state() != "playing"; }, 5.0));
  EXPECT_EQ(run.state(), "won");
  EXPECT_TRUE(run.shown("WonPanel"));
  EXPECT_EQ(run.summary().prompt, "");  // level 1 is below the rating threshold
  EXPECT_EQ(run.manager().bonus, 90);   // 2 kills with 1 needed
  EXPECT_EQ(mir::textOf(run.manager().winBonusText), "Bonus \n90");
  EXPECT_EQ(run.engine->clock().timeScale(), 0.0f);
  EXPECT_EQ(run.record().TotalCoins, coins + 90);
  const PlayerData saved = run.saved();
  EXPECT_EQ(saved.maxLevelReached, 2);
  EXPECT_EQ(saved.TotalCoins, coins + 90);
  EXPECT_EQ(saved.numberOfKilledEnemies, 2);
  EXPECT_EQ(saved.numberOfPlayedGames, played);

  // Level 1 and level 2 share the scene name "Levels", so the name cannot tell when the change is
  // done. This reference turns false when the old manager is gone; a new Instance then shows that
  // level 2 is up.
  const mir::Ref<LevelManager> won = LevelManager::Instance;
  ASSERT_TRUE(run.click("NextLevelButton"));
  ASSERT_TRUE(run.until([&] { return !won && LevelManager::Instance; }, 2.0));
  run.seconds(0.1);
  EXPECT_EQ(run.scene(), "Levels");
  EXPECT_EQ(run.level(), 2);
  EXPECT_EQ(run.state(), "playing");
  EXPECT_EQ(run.manager().killsneeded, 4);              // 0.8 of five enemies
  EXPECT_EQ(run.record().numberOfPlayedGames, played);  // the next-level step counts none
}

// Covers a goal reached after the level-end trigger has already been entered: she stops there
// short of kills, the panel is closed, and the kills are made without moving her.
TEST(LevelFlowScenario, KillsMadeWhileSheStandsAtTheEndWinTheLevelOnce) {
  GameRun run;
  ASSERT_TRUE(run.boot());
  ASSERT_TRUE(run.enter(1));
  run.press("right");
  ASSERT_TRUE(run.until([&] { return run.state() != "playing"; }, 5.0));
  ASSERT_TRUE(run.shown("KillAllEnemyPanel"));
  run.release("right");
  ASSERT_TRUE(run.click("KillAllEnemyPanelClose"));
  run.seconds(0.5);
  EXPECT_EQ(run.state(), "playing") << "still short of the goal";
  const int coins = run.record().TotalCoins;

  // The goal is met where she stands: the level is won without stepping out and back in.
  run.kill(run.manager().killsneeded);
  // No control is pressed here, so the win can come only from her standing in the trigger.
  ASSERT_TRUE(run.until([&] { return run.state() != "playing"; }, 0.5));
  EXPECT_EQ(run.state(), "won");
  EXPECT_TRUE(run.shown("WonPanel"));
  EXPECT_EQ(run.engine->clock().timeScale(), 0.0f);
  const int bonus = LevelManager::killBonus(run.manager().killsneeded, run.manager().killsneeded);
  // She stays in the trigger for another 60 frames. A second payment would lift the total above
  // coins + bonus.
  run.seconds(1.0);
  EXPECT_EQ(run.record().TotalCoins, coins + bonus) << "the bonus is paid once";
  EXPECT_EQ(run.saved().maxLevelReached, 2);
}

// Three ways through the prompt, started at level 3, the threshold. Disliking, or liking and then
// putting the rating off, moves the threshold to 5. Rating leaves it at 3 and opens one store
// address.
TEST(LevelFlowScenario, RatingPromptAtItsLevelWaitsForItsAnswers) {
  struct Case {
    std::vector<std::string> answers;
    int threshold;
    bool likes, rated;
  };
  const Case cases[] = {
      {{"DontLikeButton"}, 5, false, false},
      {{"LikeButton", "NotNowButton"}, 5, true, false},
      {{"LikeButton", "RateButton"}, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.back());
    GameRun run;
    ASSERT_TRUE(run.boot());
    run.record().maxLevelReached = 3;
    // Guards the premise of the table: if a new record began with another threshold, level 3 would
    // not be the level that asks.
    ASSERT_EQ(run.record().leveltoRateTheGame, 3);
    ASSERT_TRUE(run.enter(3));
    run.kill(run.manager().killsneeded);
    const int coins = run.record().TotalCoins;
    ASSERT_TRUE(run.reachEnd());
    EXPECT_EQ(run.state(), "won");
    EXPECT_EQ(run.summary().prompt, "like");
    EXPECT_EQ(run.record().TotalCoins, coins);  // paid only after an answer
    for (const std::string& answer : c.answers) {
      ASSERT_TRUE(run.click(answer)) << answer;
      if (answer == "LikeButton") {
        EXPECT_EQ(run.summary().prompt, "rate");
      }
    }
    EXPECT_TRUE(run.shown("WonPanel"));
    EXPECT_EQ(run.summary().prompt, "");
    const int bonus = LevelManager::killBonus(run.manager().killsneeded, run.manager().killsneeded);
    EXPECT_EQ(run.record().TotalCoins, coins + bonus);
    // `opened` collects each address handed to the store page, so its size tells whether a page
    // was opened and that it happened once.
    EXPECT_EQ(run.opened.size(), c.rated ? 1u : 0u);
    const PlayerData saved = run.saved();
    EXPECT_EQ(saved.leveltoRateTheGame, c.threshold);
    EXPECT_EQ(saved.likeTheGame, c.likes);
    EXPECT_EQ(saved.ratedTheGame, c.rated);
  }
}

// The map lock matters on leaving level 13, not on reaching it. From 12 the road leads into 13
// with the Grass map closed; from 13 it leads to the map screen and the level number stays 13,
// unless the map is open, when 14 starts.
TEST(LevelFlowScenario, NextLevelCrossesIntoTheSecondMapOnlyWhenItIsOpen) {
  struct Case {
    int played;
    bool grassOpen;
    const char* scene;
    int levelAfter;
  };
  for (const Case c :
       {Case{12, false, "Levels", 13}, Case{13, false, "Maps", 13}, Case{13, true, "Levels", 14}}) {
    SCOPED_TRACE(c.played);
    GameRun run;
    ASSERT_TRUE(run.boot());
    run.record().maxLevelReached = c.played;
    run.record().lockOfGrassMap = c.grassOpen;
    run.record().likeTheGame = true;  // no prompts
    ASSERT_TRUE(run.enter(c.played));
    run.kill(run.manager().killsneeded);
    ASSERT_TRUE(run.reachEnd());
    ASSERT_EQ(run.state(), "won");
    EXPECT_EQ(run.record().maxLevelReached, c.played + 1);
    const mir::Ref<LevelManager> won = LevelManager::Instance;
    ASSERT_TRUE(run.click("NextLevelButton"));
    // Waits just for the old manager to go. Asking for a new Instance as well would time out in
    // the case that ends on the map screen.
    ASSERT_TRUE(run.until([&] { return !won; }, 2.0));
    EXPECT_EQ(run.scene(), c.scene);
    EXPECT_EQ(run.level(), c.levelAfter);
  }
}

TEST(LevelFlowScenario, RestartFromThePauseScreenGivesAFreshAttempt) {
  GameRun run;
  ASSERT_TRUE(run.boot());
  ASSERT_TRUE(run.enter(1));
  // The kill and the key revive leave values that differ from a new attempt, 1 kill and a next
  // cost of 2 keys, so the resets checked at the end mean something.
  run.kill(1);
  ASSERT_TRUE(run.fall());
  ASSERT_TRUE(run.click("UseKeyButton"));
  EXPECT_EQ(run.manager().keysToUse, 2);
  const int played = run.record().numberOfPlayedGames;

  ASSERT_TRUE(run.click("pause"));
  EXPECT_EQ(run.state(), "paused");
  EXPECT_TRUE(run.shown("PausePanel"));
  const mir::Ref<LevelManager> before = LevelManager::Instance;
  ASSERT_TRUE(run.click("RestartButton"));
  ASSERT_TRUE(run.until([&] { return !before && LevelManager::Instance; }, 2.0));
  run.seconds(0.1);
  EXPECT_EQ(run.scene(), "Levels");
  EXPECT_EQ(run.level(), 1);
  EXPECT_EQ(run.state(), "playing");
  EXPECT_EQ(run.manager().current_kills, 0);
  EXPECT_EQ(run.manager().keysToUse, 1);
  EXPECT_EQ(run.manager().keyPrice, 200);
  EXPECT_EQ(run.record().numberOfPlayedGames, played);
}

TEST(LevelFlowScenario, ALevelNumberWithoutALayoutGoesToTheMap) {
  for (const int n : {0, 26}) {
    SCOPED_TRACE(n);
    GameRun run;
    ASSERT_TRUE(run.boot());
    // Goes to the session directly, because GameRun::enter() returns false unless the level scene
    // comes up. The numbers 0 and 26 lie just outside the range 1 to 25 of the map's level
    // buttons.
    ASSERT_TRUE(run.session->enterLevel(n));
    ASSERT_TRUE(run.untilScene("Maps"));
    EXPECT_TRUE(run.shown("L1"));
  }
}

}  // namespace
}  // namespace level_flow

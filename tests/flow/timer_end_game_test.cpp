// The end-of-level countdown: it runs on game time from t + 1 seconds, runs out at the first
// frame at or below 1 second and then pays, logs and shows the loss exactly once; a revive,
// which hides the offer that holds it, stops it without paying.

#include "flow/flow_fixture.h"

namespace flow_test {
namespace {

/// Frames of an exact binary length, so the countdown's arithmetic has no rounding.
constexpr double kFrame = 0.125;

class CountdownTest : public FlowTest {
 protected:
  /// A death with `kills` of `needed` kills, the heroine owning `keys` keys.
  TimerEndGame& die(int kills, int needed, int keys = 3) {
    manager = &makeManager();
    frames(1, 0.0);  // start steps: the level manager sets the time scale to 1
    record().totalLifeKeys = keys;
    record().TotalCoins = 1000;
    manager->current_kills = kills;
    manager->killsneeded = needed;
    manager->LevelLost();
    return *manager->enoughKeysPanel->get<TimerEndGame>();
  }
  /// Seconds until the countdown's loss screen shows (frames of kFrame), or -1 within 10 s.
  double secondsToLoss() {
    for (int i = 1; i <= 80; ++i) {
      frames(1, kFrame);
      if (shown(manager->LossPanel)) return kFrame * i;
    }
    return -1.0;
  }
  LevelManager* manager = nullptr;
};

TEST_F(CountdownTest, RunningOutPaysTheBonusLogsTheLossAndReplacesTheOffer) {
  TimerEndGame& countdown = die(3, 2);
  EXPECT_EQ(countdown.remainingText->text(), "3");
  std::vector<std::string> shownSeconds;
  for (int i = 0; i < 80 && !shown(manager->LossPanel); ++i) {
    frames(1, kFrame);
    const std::string t = countdown.timerText->text();
    if (shownSeconds.empty() || shownSeconds.back() != t) shownSeconds.push_back(t);
  }
  EXPECT_EQ(shownSeconds, (std::vector<std::string>{"5", "4", "3", "2", "1"}));
  EXPECT_DOUBLE_EQ(engine->clock().timeSeconds(), 5.0);
  EXPECT_EQ(record().TotalCoins, 1110);
  EXPECT_EQ(savedRecord().TotalCoins, 1110);
  EXPECT_FALSE(shown(manager->enoughKeysPanel));  // the countdown's own object: the offer
  EXPECT_FALSE(countdown.count);
  EXPECT_EQ(*journal, (std::vector<std::string>{"Level_Lost L1", "closeadFailed"}));

  // Once only: more frames pay nothing more.
  frames(30, kFrame);
  EXPECT_EQ(record().TotalCoins, 1110);
}

TEST_F(CountdownTest, StandsStillWhilePausedAndStopsWithARevive) {
  TimerEndGame& countdown = die(1, 4);
  game->PauseGame();
  frames(100, kFrame);
  EXPECT_FLOAT_EQ(countdown.currentTime, 6.0f);
  game->ResumeGame();

  // A key revive two seconds in hides the offer and with it the countdown.
  frames(16, kFrame);
  manager->ActuallyUseKey();
  EXPECT_EQ(countdown.remainingText->text(), "3");  // the keys owned at the death
  EXPECT_LT(secondsToLoss(), 0.0);
  EXPECT_EQ(record().TotalCoins, 1000);

  // A second death restarts it from 6 seconds with the new bonus.
  manager->current_kills = 2;
  manager->LevelLost();
  EXPECT_FLOAT_EQ(countdown.currentTime, 6.0f);
  EXPECT_EQ(countdown.bonusValue, 40);
  EXPECT_EQ(countdown.remainingText->text(), "2");
  EXPECT_DOUBLE_EQ(secondsToLoss(), 5.0);
  EXPECT_EQ(record().TotalCoins, 1040);
}

}  // namespace
}  // namespace flow_test

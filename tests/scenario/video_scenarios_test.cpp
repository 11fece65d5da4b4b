// Rewarded videos in the whole game, headless from the first scene in a local run: the sponsor
// screen comes up for a video, the game stands still behind it, and what the video was asked
// for arrives when it has run to its end (or not at all when it was skipped). Also a remote
// price reaching the shop.

#include <gtest/gtest.h>

#include "content/sponsor_screen.h"
#include "flow/timer_end_game.h"
#include "level_flow_world.h"
#include "menus/shop_controller.h"
#include "platform/clients/remote_config_client.h"
#include "platform/clients/service_clients.h"
#include "platform/ui/text.h"

namespace level_flow {
namespace {

/// The run's in-process ads client, with videos of `seconds`.
mir::LocalAds& videosOf(GameRun& run, double seconds) {
  mir::LocalAds* ads = mir::ServiceClients::of(*run.engine).localAds;
  EXPECT_NE(ads, nullptr);
  mir::LocalAdsSetting setting = ads->setting();
  setting.videoSeconds = seconds;
  ads->setSetting(setting);
  return *ads;
}

/// The revive offer's countdown on the screen.
const TimerEndGame* countdown(const GameRun& run) {
  for (const TimerEndGame* t : run.engine->findComponents<TimerEndGame>())
    if (t->count) return t;
  return nullptr;
}

/// Boots, enters level 1 with neither keys nor coins for a revive, and dies.
void dieWithNothingToPay(GameRun& run) {
  ASSERT_TRUE(run.boot());
  run.record().totalLifeKeys = 0;
  run.record().TotalCoins = 0;
  ASSERT_TRUE(run.enter(1));
  ASSERT_TRUE(run.fall());
  ASSERT_TRUE(run.shown("VideoReviveButton"));
  ASSERT_NE(countdown(run), nullptr);
}

TEST(VideoScenario, AWatchedVideoRevivesAndTheCountdownNeverRunsOutBehindIt) {
  GameRun run;
  // A video far longer than the countdown.
  const mir::LocalAds& ads = videosOf(run, 30.0);
  dieWithNothingToPay(run);
  const float left = countdown(run)->currentTime;
  const int watched = run.record().totalWatchedRewardAds;

  ASSERT_TRUE(run.click("VideoReviveButton"));
  ASSERT_TRUE(run.shown(content::SponsorScreen::kName));
  EXPECT_TRUE(run.engine->gameSuspended());
  run.seconds(20.0);
  // Twice the countdown's length later the offer still stands, its countdown where it was.
  EXPECT_TRUE(run.shown(content::SponsorScreen::kName));
  EXPECT_EQ(run.state(), "revive offer");
  ASSERT_NE(countdown(run), nullptr);
  EXPECT_FLOAT_EQ(countdown(run)->currentTime, left);
  EXPECT_FALSE(run.shown("LossPanel"));
  // The offer's controls under the screen do nothing meanwhile.
  EXPECT_TRUE(run.click("VideoReviveButton"));
  EXPECT_EQ(ads.showCalls(), 1);

  ASSERT_TRUE(run.until([&] { return !run.shown(content::SponsorScreen::kName); }, 11.0));
  run.seconds(0.2);
  EXPECT_FALSE(run.engine->gameSuspended());
  EXPECT_EQ(run.state(), "playing");
  EXPECT_FALSE(run.heroine()->dead);
  EXPECT_EQ(run.record().totalWatchedRewardAds, watched + 2);  // started, then completed
  run.seconds(6.0);
  EXPECT_EQ(run.state(), "playing");
}

// Level 13 with nothing to pay: each death in its kill zone is revived by a video, and each
// time the view is on her within a few frames of the revive (she comes back at the start, far
// from where she fell) and the next death offers the video again.
TEST(VideoScenario, EveryVideoReviveShowsHerAtOnceAndTheNextDeathOffersAgain) {
  GameRun run;
  videosOf(run, 1.0);
  ASSERT_TRUE(run.boot());
  run.record().totalLifeKeys = 0;
  run.record().TotalCoins = 0;
  ASSERT_TRUE(run.enter(13));
  for (int death = 1; death <= 2; ++death) {
    SCOPED_TRACE(death);
    ASSERT_TRUE(run.fall());
    ASSERT_TRUE(run.shown("NoKeyNoMoneyPanel"));
    ASSERT_TRUE(run.click("VideoReviveButton"));
    ASSERT_TRUE(run.shown(content::SponsorScreen::kName));
    ASSERT_TRUE(run.until([&] { return run.state() == "playing"; }, 3.0));
    run.seconds(3 * GameRun::kFrame);
    const content::AttemptSummary s = run.summary();
    ASSERT_TRUE(s.hasView);
    EXPECT_GT(s.heroinePosition.x, s.viewMin.x);
    EXPECT_LT(s.heroinePosition.x, s.viewMax.x);
    EXPECT_GT(s.heroinePosition.y, s.viewMin.y);
    EXPECT_LT(s.heroinePosition.y, s.viewMax.y);
  }
}

TEST(VideoScenario, ASkippedVideoGrantsNothingAndTheCountdownGoesOn) {
  GameRun run;
  videosOf(run, 5.0);
  dieWithNothingToPay(run);
  const int watched = run.record().totalWatchedRewardAds;

  ASSERT_TRUE(run.click("VideoReviveButton"));
  run.seconds(1.0);
  ASSERT_TRUE(run.click(content::SponsorScreen::kSkipButton));
  EXPECT_FALSE(run.shown(content::SponsorScreen::kName));
  EXPECT_FALSE(run.engine->gameSuspended());
  run.seconds(0.2);
  EXPECT_EQ(run.state(), "revive offer");
  EXPECT_TRUE(run.heroine()->dead);
  EXPECT_EQ(run.record().totalWatchedRewardAds, watched + 1);  // started only
  ASSERT_TRUE(run.until([&] { return run.state() == "lost"; }, 7.0));
}

// The advert-failed panel answers a revive that could not show a video, and nothing else: a
// video that plays leaves it shut behind the sponsor screen and after it closes, however it
// ended; with no video to show it opens over the revive offer and its OK shuts it.
TEST(VideoScenario, TheAdvertFailedPanelOpensOnlyWhenNoVideoCouldBeShown) {
  enum class Video { WatchedToItsEnd, Skipped, NoneToShow };
  for (const Video video : {Video::WatchedToItsEnd, Video::Skipped, Video::NoneToShow}) {
    SCOPED_TRACE(static_cast<int>(video));
    GameRun run;
    mir::LocalAds& ads = videosOf(run, 2.0);
    if (video == Video::NoneToShow) {
      mir::LocalAdsSetting setting = ads.setting();
      setting.fillRate = 0.0;
      ads.setSetting(setting);
    }
    dieWithNothingToPay(run);
    EXPECT_FALSE(run.shown("AdFailedPanel"));

    ASSERT_TRUE(run.click("VideoReviveButton"));
    if (video == Video::NoneToShow) {
      EXPECT_FALSE(run.shown(content::SponsorScreen::kName));
      EXPECT_EQ(ads.showCalls(), 0);
      EXPECT_TRUE(run.shown("AdFailedPanel"));
      ASSERT_TRUE(run.click("CloseAdFailedButton"));
      EXPECT_FALSE(run.shown("AdFailedPanel"));
      EXPECT_EQ(run.state(), "revive offer");
      continue;
    }
    ASSERT_TRUE(run.shown(content::SponsorScreen::kName));
    EXPECT_FALSE(run.shown("AdFailedPanel"));  // nothing waits behind the video
    if (video == Video::Skipped) {
      run.seconds(0.5);
      ASSERT_TRUE(run.click(content::SponsorScreen::kSkipButton));
    } else {
      ASSERT_TRUE(run.until([&] { return !run.shown(content::SponsorScreen::kName); }, 3.0));
    }
    run.seconds(0.2);
    EXPECT_FALSE(run.shown("AdFailedPanel"));
    EXPECT_EQ(run.state(), video == Video::Skipped ? "revive offer" : "playing");
    if (video == Video::Skipped) {
      // The offer stands uncovered: the player can ask again, and the next video plays.
      ASSERT_TRUE(run.click("VideoReviveButton"));
      EXPECT_TRUE(run.shown(content::SponsorScreen::kName));
      EXPECT_EQ(ads.showCalls(), 2);
      EXPECT_FALSE(run.shown("AdFailedPanel"));
    }
  }
}

TEST(VideoScenario, TheGrassMapOpensThroughItsVideo) {
  GameRun run;
  videosOf(run, 2.0);
  ASSERT_TRUE(run.boot());
  run.record().finishedBasicTutorial = true;
  LevelSelector::Instance->LoadLevel(content::kMapScene);
  ASSERT_TRUE(run.untilScene(content::kMapScene));
  run.seconds(0.1);
  ASSERT_TRUE(run.click("MapRightButton"));
  ASSERT_TRUE(run.click("GrassMapButton"));
  ASSERT_TRUE(run.shown("WantToUnlockItDialog"));
  EXPECT_FALSE(run.record().lockOfGrassMap);

  ASSERT_TRUE(run.click("WatchMapVideoButton"));
  ASSERT_TRUE(run.shown(content::SponsorScreen::kName));
  run.seconds(1.0);
  EXPECT_FALSE(run.record().lockOfGrassMap);  // not before the video has run to its end
  ASSERT_TRUE(run.until([&] { return run.record().lockOfGrassMap; }, 3.0));
  run.seconds(0.1);
  EXPECT_FALSE(run.shown("GrassMapLock"));
  EXPECT_TRUE(run.saved().lockOfGrassMap);
}

TEST(VideoScenario, ARunThatShowsItsOwnVideosKeepsItsPresenter) {
  GameRun run;
  int shown = 0;
  videosOf(run, 5.0).setPresenter([&shown](const std::function<void(bool)>& finish) {
    ++shown;
    finish(true);
  });
  ASSERT_TRUE(run.boot());
  run.seconds(0.05);                        // the menu's start steps show the tutorial
  ASSERT_TRUE(run.click("TutorialClose"));  // the video offers are inert while it runs
  const int coins = run.record().TotalCoins;
  ASSERT_TRUE(run.click("FreeCoinsButton"));
  EXPECT_FALSE(run.shown(content::SponsorScreen::kName));
  run.seconds(0.1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(run.record().TotalCoins, coins + run.record().rewardCoinsValue);
}

TEST(VideoScenario, ARemotePriceReachesTheShop) {
  GameRun run;
  auto* remote = dynamic_cast<mir::LocalRemoteConfig*>(
      mir::ServiceClients::of(*run.engine).remoteConfig.get());
  ASSERT_NE(remote, nullptr);
  remote->setServerValues({{"isisy_price", 1234}});
  ASSERT_TRUE(run.boot());
  run.seconds(0.2);
  LevelSelector::Instance->LoadLevel(content::kShopScene);
  ASSERT_TRUE(run.untilScene(content::kShopScene));
  run.seconds(0.1);
  const auto info = [&](const std::string& item) -> std::string {
    const mir::Object* o = run.engine->find(item);
    const shopController* s = o != nullptr ? o->get<shopController>() : nullptr;
    const mir::Text* t = s != nullptr ? s->InfoText.get() : nullptr;
    return t != nullptr ? t->text() : "<" + item + " not shown>";
  };
  EXPECT_NE(info("Item_isisy").find("Price: 1234"), std::string::npos) << info("Item_isisy");
}

}  // namespace
}  // namespace level_flow

// The rewarded-video component on the ads stand-in under every delivery policy: start-up,
// the one outstanding load, showing, the hand-over of completed and early-closed videos to the
// game manager, load failures, a client without a video object, and videos that end after
// their level was left.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/listener.h"
#include "progress/level_counts_listener.h"
#include "services/ads/ads_screen_listener.h"
#include "services/ads/show_ads.h"
#include "services/ads/video_revive_listener.h"
#include "services_world.h"

namespace services_test {
namespace {

using mir::Answer;
using Journal = std::shared_ptr<std::vector<std::string>>;

/// Notes the three video events of the analytics component.
class VideoAnalytics : public dataAnalysis {
  MIR_COMPONENT(VideoAnalytics)
 public:
  explicit VideoAnalytics(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { instance = this; }
  void onStart() override {}
  void setRewardAdRequest() override { journal->push_back("Reward_Ad_Request"); }
  void setRewardAdOrdered() override { journal->push_back("Reward_Ad_Ordered"); }
  void setRewardAdStarted() override { journal->push_back("Reward_Ad_Start"); }
  Journal journal;
};

/// The screen controller as the videos see it: notes the advert-failed screen.
class VideoScreen : public mir::Component, public AdsScreenListener {
  MIR_COMPONENT(VideoScreen)
 public:
  static inline mir::Published<VideoScreen, AdsScreenListener> Instance;
  explicit VideoScreen(Journal j = {}) : journal(std::move(j)) {}
  void onCreate() override { Instance = this; }
  void updateAdsStauts() override { journal->push_back("ui.updateAdsStauts"); }
  void adFailed() override { journal->push_back("ui.adFailed"); }
  void closeadFailed() override { journal->push_back("ui.closeadFailed"); }
  Journal journal;
};

/// One attempt at a level, as the videos see it: the revive and the attempt's coins.
class VideoLevel : public mir::Component, public VideoReviveListener, public LevelCountsListener {
  MIR_COMPONENT(VideoLevel)
 public:
  static inline mir::Published<VideoLevel, VideoReviveListener, LevelCountsListener> Instance;
  void onCreate() override { Instance = this; }
  void RevieveWithVideo() override { ++revives; }
  void increase_current_coins(int value) override { current_coins += value; }
  void increase_current_enemy_kills() override {}
  int revives = 0;
};

class ShowAdsTest : public EveryDelivery {
 protected:
  ShowAdsTest() { fresh(); }
  ~ShowAdsTest() override {
    w.reset();
    VideoScreen::Instance = {};
    VideoLevel::Instance = {};
  }

  /// A new run: a new world, an empty journal.
  void fresh() {
    w.reset();
    w = std::make_unique<ServicesWorld>(GetParam());
    journal->clear();
  }

  /// The first scene's managers with the rewarded-video component, one frame (it starts and
  /// requests the first video), then the answers.
  void start() {
    w->addRecordManagers();
    mir::Object& fakes = w->engine->createObject("Fakes");
    w->engine->keepAcrossLoads(fakes);
    fakes.add<VideoAnalytics>(journal);
    fakes.add<VideoScreen>(journal);
    w->engine->createObject("showAds").add<showAds>();
    w->frame();
    w->settle();
  }
  [[nodiscard]] showAds& ads() const { return *showAds::Instance; }
  /// The video on the stand-in's "screen" ends; its events arrive and the game manager grants
  /// it in the next frame.
  void finish(bool watchedToEnd) {
    ASSERT_TRUE(w->ads->finishShow(watchedToEnd));
    w->settle();
    w->frame();
    w->settle();
  }
  VideoLevel& openLevel() { return w->engine->createObject("Level").add<VideoLevel>(); }

  Journal journal = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<ServicesWorld> w;
};

TEST_P(ShowAdsTest, StartsTheClientOncePerRunAndKeepsOneVideoLoaded) {
  start();
  // A second copy (a later scene's) removes itself and starts nothing.
  w->engine->createObject("showAds copy").add<showAds>();
  w->frame();
  EXPECT_EQ(w->engine->findComponents<showAds>().size(), 1u);
  EXPECT_EQ(w->ads->initializeCalls(), 1);
  EXPECT_TRUE(w->ads->consent());
  EXPECT_TRUE(saveData::Instance->InitializedVidora);
  EXPECT_EQ(w->ads->loadCalls(), 1);
  EXPECT_EQ(w->ads->lastUnitId(), showAds::kRewardedVideoUnitId);
  EXPECT_TRUE(ads().RewardAdRequested);
  EXPECT_TRUE(w->ads->rewardedVideo()->isLoaded());
  // A request while one is outstanding issues nothing and records nothing.
  ads().RequestRewardBasedVideo();
  EXPECT_EQ(w->ads->loadCalls(), 1);
  EXPECT_EQ(*journal, std::vector<std::string>{"Reward_Ad_Request"});
  EXPECT_TRUE(w->loggedInOrder({"showAds created", "showAds Start"}));
}

TEST_P(ShowAdsTest, AWatchedVideoGrantsItsRewardAndAnEarlyCloseGrantsNothing) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched to its end" : "closed early");
    fresh();
    w->clearLog();
    start();
    const PlayerData before = w->record();
    journal->clear();

    ads().showRewardAd(1);
    EXPECT_TRUE(w->ads->showing());
    EXPECT_EQ(*journal, (std::vector<std::string>{"ui.closeadFailed", "Reward_Ad_Start",
                                                  "Reward_Ad_Ordered"}));
    EXPECT_EQ(w->record().totalWatchedRewardAds, before.totalWatchedRewardAds + 1);
    EXPECT_EQ(w->record().TotalCoins, before.TotalCoins);

    finish(watched);
    const int coins = watched ? w->record().rewardCoinsValue : 0;
    EXPECT_EQ(w->record().TotalCoins, before.TotalCoins + coins);
    EXPECT_EQ(w->record().totalWatchedRewardAds, before.totalWatchedRewardAds + (watched ? 2 : 1));
    EXPECT_FALSE(ads().rewardAdCompleted);
    // The shown video is replaced at once: one new load, outstanding until it closes.
    EXPECT_EQ(w->ads->loadCalls(), 2);
    EXPECT_TRUE(ads().RewardAdRequested);
    EXPECT_TRUE(w->ads->rewardedVideo()->isLoaded());
    std::vector<std::string> expected;
    if (watched) expected.push_back("Handled Reward Ad completion ShowAds Script");
    expected.insert(expected.end(), {"Handled Reward Ad Closed ShowAds Script",
                                     "in outOfMainThread Call", "RewardAdClosed"});
    EXPECT_TRUE(w->loggedInOrder(expected));
    EXPECT_EQ(w->logged("RewardAd Clompleted"), watched ? 1u : 0u);
  }
}

TEST_P(ShowAdsTest, WithoutALoadedVideoOnlyTheReviveOpensTheAdvertFailedScreen) {
  w->addRecordManagers();
  mir::Object& fakes = w->engine->createObject("Fakes");
  fakes.add<VideoAnalytics>(journal);
  fakes.add<VideoScreen>(journal);
  w->ads->withoutVideoObject();
  w->engine->createObject("showAds").add<showAds>();
  w->frame();
  w->settle();
  // A client without a video object: nothing is loaded and no load is issued.
  EXPECT_EQ(w->ads->loadCalls(), 0);
  EXPECT_FALSE(ads().RewardAdRequested);
  EXPECT_GE(w->logged("NULL ERROR HANDELED CHECK IT OUT"), 1u);
  journal->clear();

  ads().showRewardAd(6);
  EXPECT_EQ(*journal, std::vector<std::string>{"Reward_Ad_Ordered"});
  ads().showRewardAd(5);
  EXPECT_EQ(*journal,
            (std::vector<std::string>{"Reward_Ad_Ordered", "ui.adFailed", "Reward_Ad_Ordered"}));
  EXPECT_EQ(ads().lastRewardNumber(), 5);
  EXPECT_EQ(w->ads->showCalls(), 0);
  EXPECT_EQ(w->record().totalWatchedRewardAds, 0);
}

TEST_P(ShowAdsTest, AReviveVideoThatPlaysLeavesTheAdvertFailedScreenShut) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched to its end" : "closed early");
    fresh();
    start();
    const VideoLevel& level = openLevel();
    journal->clear();

    // The shown video took the one loaded: none is left, and none is missing.
    ads().showRewardAd(5);
    EXPECT_TRUE(w->ads->showing());
    EXPECT_FALSE(w->ads->rewardedVideo()->isLoaded());
    EXPECT_EQ(*journal, (std::vector<std::string>{"ui.closeadFailed", "Reward_Ad_Start",
                                                  "Reward_Ad_Ordered"}));
    finish(watched);
    EXPECT_EQ(std::count(journal->begin(), journal->end(), "ui.adFailed"), 0);
    EXPECT_EQ(level.revives, watched ? 1 : 0);
  }
}

TEST_P(ShowAdsTest, AFailedLoadIsLoggedAndRequestedAgainUntilOneVideoIsReady) {
  struct Case {
    const char* name;
    Answer answer;
    mir::LocalAdsSetting setting;
    std::string message;
  };
  mir::LocalAdsSetting noFill;
  noFill.fillRate = 0.0;
  mir::LocalAdsSetting broken;
  broken.loadFailure = "Network unreachable";
  const std::vector<Case> cases = {
      {"failure", Answer::Failure, {}, "Internal error"},
      {"cancellation", Answer::Cancellation, {}, "Request cancelled"},
      {"bad bytes", Answer::BadBytes, {}, "bad bytes: the video does not decode"},
      {"no fill", Answer::Success, noFill, "No fill"},
      {"broken network", Answer::Success, broken, "Network unreachable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    w->ads->script().answerNext(c.answer);
    w->ads->setSetting(c.setting);
    w->addRecordManagers();
    mir::Object& fakes = w->engine->createObject("Fakes");
    fakes.add<VideoAnalytics>(journal);
    // The network brings videos again once this frame's first request has failed (the
    // restore is queued ahead of the failure's handling).
    mir::LocalAds* client = w->ads;
    w->engine->mainQueue().post([client] { client->setSetting({}); });
    w->engine->createObject("showAds").add<showAds>();
    w->frame();
    w->settle();

    EXPECT_EQ(w->logged("Reward Ad Failed to load: " + c.message), 1u);
    EXPECT_EQ(w->ads->loadCalls(), 2);
    EXPECT_TRUE(w->ads->rewardedVideo()->isLoaded());
    EXPECT_TRUE(ads().RewardAdRequested);
    EXPECT_EQ(*journal, (std::vector<std::string>{"Reward_Ad_Request", "Reward_Ad_Request"}));
  }
}

// A network that never has a video is asked again at once, then after 1, 2, 4, ... seconds,
// not every frame.
TEST_P(ShowAdsTest, LoadsThatKeepFailingAreRequestedWithAGrowingDelay) {
  mir::LocalAdsSetting noFill;
  noFill.fillRate = 0.0;
  w->ads->setSetting(noFill);
  start();
  const auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      w->frame();
      w->idle();
    }
    w->settle();
  };
  run(120);  // 2 s: the first load, the retry at once, one after 1 s
  EXPECT_EQ(w->ads->loadCalls(), 3);
  run(120);  // 4 s: one more after 2 s more
  EXPECT_EQ(w->ads->loadCalls(), 4);
  EXPECT_EQ(w->engine->mainQueue().pending(), 0u);
  // Once videos come again, the next try loads one.
  w->ads->setSetting({});
  run(300);
  EXPECT_EQ(w->ads->loadCalls(), 5);
  EXPECT_TRUE(w->ads->rewardedVideo()->isLoaded());
}

TEST_P(ShowAdsTest, AVideoThatEndsAfterItsLevelWasLeftGrantsOnlyWhatNeedsNoLevel) {
  enum class Then { StaysOpen, Left, Replaced };
  const struct {
    const char* name;
    int reward;
    Then then;
    bool revived;
    int doubledCoins;
    int coins;
  } cases[] = {
      {"revive in the open level", 5, Then::StaysOpen, true, 0, 0},
      {"revive after the level was left", 5, Then::Left, false, 0, 0},
      {"revive after another attempt began", 5, Then::Replaced, false, 0, 0},
      {"double coins in the open level", 6, Then::StaysOpen, false, 40, 40},
      {"double coins after the level was left", 6, Then::Left, false, 0, 0},
      {"double coins after another attempt began", 6, Then::Replaced, false, 0, 0},
      {"coins after the level was left", 1, Then::Left, false, 0, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    w->clearLog();
    start();
    VideoLevel& level = openLevel();
    level.current_coins = 40;
    const int coinsBefore = w->record().TotalCoins;

    ads().showRewardAd(c.reward);
    mir::Ref<VideoLevel> asked = &level;
    VideoLevel* other = nullptr;
    if (c.then != Then::StaysOpen) w->engine->remove(level.object());
    if (c.then == Then::Replaced) other = &openLevel();
    w->frame();
    w->clearLog();
    finish(true);

    const int revives = (asked ? asked->revives : 0) + (other != nullptr ? other->revives : 0);
    EXPECT_EQ(revives, c.revived ? 1 : 0);
    EXPECT_EQ(w->record().TotalCoins, coinsBefore + c.coins);
    const bool skipped = (c.reward == 5 || c.reward == 6) && c.then != Then::StaysOpen;
    EXPECT_EQ(w->logged("NULL ERROR HANDELED CHECK IT OUT"), skipped ? 1u : 0u);
    // The closing steps run in every case.
    EXPECT_EQ(w->logged("RewardAdClosed"), 1u);
    EXPECT_EQ(w->ads->loadCalls(), 2);
  }
}

SERVICES_FOR_EVERY_DELIVERY(ShowAdsTest);

}  // namespace
}  // namespace services_test

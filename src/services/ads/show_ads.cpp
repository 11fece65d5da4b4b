#include "services/ads/show_ads.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "services/analytics/data_analysis.h"
#include "services/client_access.h"

namespace {

constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";

AdsScreenListener* screen() {
  return mir::listener<AdsScreenListener>();
}

dataAnalysis* analytics() {
  return dataAnalysis::instance.get();
}

}  // namespace

template <class Step>
auto showAds::onMainThread(Step step) {
  mir::MainThreadQueue* queue = &engine().mainQueue();
  mir::Ref<showAds> self(this);
  return [queue, self, step](auto&&... args) {
    queue->post(
        [self, step,
         ... values = std::decay_t<decltype(args)>(std::forward<decltype(args)>(args))]() mutable {
          if (showAds* live = self.get()) step(*live, std::move(values)...);
        });
  };
}

mir::AdsClient& showAds::client() {
  return services::adsClient(engine());
}

// ---- lifecycle ----------------------------------------------------------------------------

void showAds::onCreate() {
  log("showAds created");
  if (Instance && Instance.get() != this) {
    engine().remove(object());
    return;
  }
  Instance = this;
  engine().keepAcrossLoads(object());
}

void showAds::onStart() {
  log("showAds Start");
  if (!saveData::Instance) return log(kNullError);
  if (saveData::Instance->InitializedVidora) return;
  client().initialize(kApplicationId);
  saveData::Instance->InitializedVidora = true;
  initializeAdUnits();
}

void showAds::initializeAdUnits() {
  log("initializing rewarded video ads");
  mir::AdsClient& ads = client();
  ads.setMediationConsent(true);
  rewardBasedVideo = ads.rewardedVideo();
  // The events are subscribed before the first request: a client that answers at once would
  // otherwise raise its failed-to-load event to nobody and leave the request outstanding for
  // the rest of the run.
  if (rewardBasedVideo != nullptr) {
    rewardBasedVideo->onCompleted(
        onMainThread([](showAds& self) { self.HandleRewardBasedVideoCompleted(); }));
    rewardBasedVideo->onClosed(
        onMainThread([](showAds& self) { self.HandleRewardBasedVideoClosed(); }));
    rewardBasedVideo->onFailedToLoad(onMainThread([](showAds& self, const std::string& message) {
      self.RewardBasedVideo_OnAdFailedToLoad(message);
    }));
  }
  RequestRewardBasedVideo();
}

// ---- loading and showing ------------------------------------------------------------------

void showAds::RequestRewardBasedVideo() {
  if (RewardAdRequested) return;
  // A client without a rewarded-video object has nothing to load into.
  if (rewardBasedVideo == nullptr) return log(kNullError);
  rewardBasedVideo->load(kRewardedVideoUnitId);
  RewardAdRequested = true;
  if (dataAnalysis* a = analytics()) a->setRewardAdRequest();
}

void showAds::showRewardAd(int rewardvalue) {
  rewardNumber = rewardvalue;
  videoAsked = true;
  videoLevel = mir::listener<VideoReviveListener>();
  // Whether a video is shown is decided once, before showing it: the shown video takes the
  // loaded one with it (its replacement is requested only when it closes), so asking the
  // client again afterwards would always answer "none" and open the advert-failed screen
  // behind the video. A missing rewarded-video object counts as no video loaded.
  const bool shown = rewardBasedVideo != nullptr && rewardBasedVideo->isLoaded();
  if (shown) {
    failedLoads = 0;
    if (AdsScreenListener* ui = screen()) ui->closeadFailed();
    rewardBasedVideo->show();
    if (GameManager::Instance) {
      GameManager::Instance->IncreaseWatchedAds(true);
    } else {
      log(kNullError);
    }
    if (dataAnalysis* a = analytics()) a->setRewardAdStarted();
  }
  // Only a revive the player asked for and could not get is answered with the failed screen.
  if (rewardvalue == 5 && !shown)
    if (AdsScreenListener* ui = screen()) ui->adFailed();
  if (dataAnalysis* a = analytics()) a->setRewardAdOrdered();
}

// ---- video events (posted to the main thread) ---------------------------------------------

void showAds::HandleRewardBasedVideoCompleted() {
  rewardAdCompleted = true;
  log("Handled Reward Ad completion ShowAds Script");
}

void showAds::HandleRewardBasedVideoClosed() {
  if (GameManager::Instance) {
    GameManager::Instance->HanldeAdClosedEvents(rewardAdCompleted, rewardNumber);
  } else {
    log(kNullError);
  }
  rewardAdCompleted = false;
  log("Handled Reward Ad Closed ShowAds Script");
}

void showAds::RewardBasedVideo_OnAdFailedToLoad(const std::string& message) {
  log("Reward Ad Failed to load: " + message);
  RewardAdRequested = false;
  ++failedLoads;
  if (failedLoads == 1) return RequestRewardBasedVideo();
  if (retryWaiting) return;
  retryWaiting = true;
  float delay = loadRetrySeconds;
  for (int i = 2; i < failedLoads && delay < loadRetryMaxSeconds; ++i) delay *= 2;
  startRoutine(requestAfter(std::min(delay, loadRetryMaxSeconds)));
}

mir::Routine showAds::requestAfter(float seconds) {
  co_await mir::WaitSeconds{seconds};
  retryWaiting = false;
  RequestRewardBasedVideo();
}

// ---- reward actions -----------------------------------------------------------------------

void showAds::updateW2xStatus() {
  if (!GameManager::Instance) return log(kNullError);
  GameManager::Instance->unlockWeapon("w2x");
  if (AdsScreenListener* ui = screen()) ui->updateAdsStauts();
}

void showAds::updateW2YStatus() {
  countWeaponVideo(&PlayerData::AdsWtoUnlockW2Y, &PlayerData::adsToUnlockW2Y, 2, "w2y");
}

void showAds::updateW2ZStatus() {
  countWeaponVideo(&PlayerData::AdsWtoUnlockW2Z, &PlayerData::adsToUnlockW2Z, 3, "w2z");
}

void showAds::callLevelMangerReviveFunction() {
  VideoReviveListener* levelManager = mir::listener<VideoReviveListener>();
  if (levelManager == nullptr) return log(kNullError);
  levelManager->RevieveWithVideo();
}

bool showAds::videoLevelOpen() const {
  if (!videoAsked) return true;
  VideoReviveListener* open = mir::listener<VideoReviveListener>();
  return open != nullptr && videoLevel.get() == open;
}

void showAds::countWeaponVideo(int PlayerData::*watched, int PlayerData::*needed,
                               int neededWhenUnset, const char* weaponId) {
  if (!saveData::Instance || !GameManager::Instance) return log(kNullError);
  PlayerData& r = saveData::Instance->mData;
  r.*watched = addClamped(r.*watched, 1);
  if (r.*needed == 0) r.*needed = neededWhenUnset;
  // Equality, not at-least: counting on past the goal unlocks nothing new.
  if (r.*watched == r.*needed) GameManager::Instance->unlockWeapon(weaponId);
  if (AdsScreenListener* ui = screen()) ui->updateAdsStauts();
}

#pragma once
// The rewarded-video component: starts the ads client once per run, keeps one video loaded,
// shows it when the player asks for a reward and hands every closed video to the game manager.

#include <string>

#include "platform/clients/ads_client.h"
#include "platform/engine/engine.h"
#include "platform/engine/listener.h"
#include "progress/clamped_int.h"
#include "progress/game_manager.h"
#include "progress/reward_video_listener.h"
#include "progress/save_data.h"
#include "services/ads/ads_screen_listener.h"
#include "services/ads/video_revive_listener.h"

/// The game's only contact with the ads client. It starts the client once per run (the flag
/// `saveData::InitializedVidora`), keeps one load request outstanding at most
/// (`RewardAdRequested`), shows the loaded video for a reward number and hands the outcome of
/// every shown video to `GameManager::HanldeAdClosedEvents`, which grants it in its next frame
/// step. It also carries the reward actions the game manager calls back for the weapon videos
/// and the video revive.
///
/// The client raises its events on its own thread; each handler posts its work to the
/// main-thread queue, so every member runs on the main thread. An event that arrives after
/// this component was removed does nothing. Lives on a surviving object of the first scene; a
/// later copy removes its own object at creation.
class showAds : public mir::Component, public RewardVideoListener {
  MIR_COMPONENT(showAds)
 public:
  /// The live rewarded-video component (it survives scene loads). The game manager reaches it
  /// through the listener interface it implements.
  static inline mir::Published<showAds, RewardVideoListener> Instance;

  /// The ad network's identifier of the application, given to the client at start.
  static constexpr const char* kApplicationId = "mirendal-desktop-app";
  /// The ad network's identifier of the rewarded-video unit, given with every load request.
  static constexpr const char* kRewardedVideoUnitId = "mirendal-rewarded-video";

  /// The video now on screen was watched to its end.
  bool rewardAdCompleted = false;
  /// After a failed load the next one is requested at once; after further failures in a row
  /// it waits this many game seconds, doubled for each, at most `loadRetryMaxSeconds`. A
  /// network without videos is thus not asked every frame, and the main-thread queue empties.
  float loadRetrySeconds = 1.0f;
  float loadRetryMaxSeconds = 60.0f;

  /// Logs its creation; keeps the first copy (surviving scene loads), a later one removes
  /// its own object.
  void onCreate() override;
  /// Logs "showAds Start" and starts the ads client once per run.
  void onStart() override;

  /// Sets up the rewarded-video object and its events, then requests the first video.
  void initializeAdUnits();
  /// Issues a load request for the next video unless one is outstanding. Without a
  /// rewarded-video object nothing is issued.
  void RequestRewardBasedVideo() override;
  /// Shows the loaded video for reward number `rewardvalue` (the scenes' offer controls call
  /// it); a revive (5) that finds no loaded video to show opens the advert-failed screen.
  virtual void showRewardAd(int rewardvalue);

  /// Video-completed event: the video on screen was watched to its end.
  void HandleRewardBasedVideoCompleted();
  /// Video-closed event: hands the outcome to the game manager.
  void HandleRewardBasedVideoClosed();
  /// Failed-to-load event: logs the message and requests again (at once after the first
  /// failure, later after more; see `loadRetrySeconds`).
  void RewardBasedVideo_OnAdFailedToLoad(const std::string& message);

  /// Reward number 3: unlocks "w2x", then refreshes the weapon video panel.
  void updateW2xStatus() override;
  /// Reward number 7: counts a video towards "w2y" (2 needed when unset) and unlocks it when
  /// the count reaches exactly the number needed; then refreshes the panel.
  void updateW2YStatus() override;
  /// Reward number 8: the same for "w2z" (3 needed when unset).
  void updateW2ZStatus() override;
  /// Reward number 5: the video revive of the level manager.
  void callLevelMangerReviveFunction() override;
  /// True unless the last video was asked for in a level that is no longer the open one.
  [[nodiscard]] bool videoLevelOpen() const override;

  /// The reward number of the last showRewardAd call (tests read it).
  [[nodiscard]] int lastRewardNumber() const noexcept { return rewardNumber; }

 private:
  void countWeaponVideo(int PlayerData::*watched, int PlayerData::*needed, int neededWhenUnset,
                        const char* weaponId);
  mir::AdsClient& client();
  /// A client event handler: when called (on any thread) it posts `step(*this, args...)` to
  /// the main-thread queue, where it runs only if this component is still alive.
  template <class Step>
  auto onMainThread(Step step);

  /// Requests a video once `seconds` of game time have passed.
  mir::Routine requestAfter(float seconds);

  int rewardNumber = 0;
  int failedLoads = 0;  ///< failed loads since a video was last loaded
  bool retryWaiting = false;
  mir::RewardedVideo* rewardBasedVideo = nullptr;
  /// The level open when the last video was asked for (empty: none was), and whether one was
  /// asked for at all in this run.
  mir::Ref<VideoReviveListener> videoLevel;
  bool videoAsked = false;
};

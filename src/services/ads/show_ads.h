#pragma once
// Shell: the rewarded-video component. The ads work completes this class. The reward actions
// that the game manager calls back for the weapon videos and the video revive are complete;
// the load request does nothing yet and is virtual so that tests can watch it.

#include "platform/engine/engine.h"
#include "platform/engine/listener.h"
#include "progress/clamped_int.h"
#include "progress/game_manager.h"
#include "progress/reward_video_listener.h"
#include "progress/save_data.h"
#include "services/ads/ads_screen_listener.h"
#include "services/ads/video_revive_listener.h"

class showAds : public mir::Component, public RewardVideoListener {
  MIR_COMPONENT(showAds)
 public:
  /// The live rewarded-video component (it survives scene loads). The game manager reaches it
  /// through the listener interface it implements.
  static inline mir::Published<showAds, RewardVideoListener> Instance;

  /// Issues a load request for the next video unless one is outstanding.
  void RequestRewardBasedVideo() override {}
  /// Shows the loaded video for reward number `rewardvalue` (the scenes' offer controls call
  /// it). Does nothing yet.
  virtual void showRewardAd(int /*rewardvalue*/) {}

  /// Reward number 3: unlocks "w2x", then refreshes the weapon video panel.
  void updateW2xStatus() override {
    if (!GameManager::Instance) return log("NULL ERROR HANDELED CHECK IT OUT");
    GameManager::Instance->unlockWeapon("w2x");
    if (AdsScreenListener* ui = mir::listener<AdsScreenListener>()) ui->updateAdsStauts();
  }
  /// Reward number 7: counts a video towards "w2y" (2 needed when unset) and unlocks it when
  /// the count reaches exactly the number needed; then refreshes the panel.
  void updateW2YStatus() override {
    countWeaponVideo(&PlayerData::AdsWtoUnlockW2Y, &PlayerData::adsToUnlockW2Y, 2, "w2y");
  }
  /// Reward number 8: the same for "w2z" (3 needed when unset).
  void updateW2ZStatus() override {
    countWeaponVideo(&PlayerData::AdsWtoUnlockW2Z, &PlayerData::adsToUnlockW2Z, 3, "w2z");
  }
  /// Reward number 5: the video revive of the level manager.
  void callLevelMangerReviveFunction() override {
    VideoReviveListener* levelManager = mir::listener<VideoReviveListener>();
    if (levelManager == nullptr) return log("NULL ERROR HANDELED CHECK IT OUT");
    levelManager->RevieveWithVideo();
  }

 private:
  void countWeaponVideo(int PlayerData::*watched, int PlayerData::*needed, int neededWhenUnset,
                        const char* weaponId) {
    if (!saveData::Instance || !GameManager::Instance)
      return log("NULL ERROR HANDELED CHECK IT OUT");
    PlayerData& r = saveData::Instance->mData;
    r.*watched = addClamped(r.*watched, 1);
    if (r.*needed == 0) r.*needed = neededWhenUnset;
    // Equality, not at-least: counting on past the goal unlocks nothing new.
    if (r.*watched == r.*needed) GameManager::Instance->unlockWeapon(weaponId);
    if (AdsScreenListener* ui = mir::listener<AdsScreenListener>()) ui->updateAdsStauts();
  }
};

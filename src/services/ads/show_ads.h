#pragma once
// Shell: the rewarded-video component. The ads work completes this class. The reward actions
// that the game manager calls back for the weapon videos and the video revive are complete;
// the load request does nothing yet and is virtual so that tests can watch it.

#include "flow/level_manager.h"
#include "menus/ui_handler.h"
#include "platform/engine/engine.h"
#include "progress/clamped_int.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"

class showAds : public mir::Component {
  MIR_COMPONENT(showAds)
 public:
  /// The live rewarded-video component (it survives scene loads).
  static inline mir::Ref<showAds> Instance;

  /// A load request is outstanding; while true, new requests are skipped.
  bool RewardAdRequested = false;

  /// Issues a load request for the next video unless one is outstanding.
  virtual void RequestRewardBasedVideo() {}
  /// Shows the loaded video for reward number `rewardvalue` (the scenes' offer controls call
  /// it). Does nothing yet.
  virtual void showRewardAd(int /*rewardvalue*/) {}

  /// Reward number 3: unlocks "w2x", then refreshes the weapon video panel.
  void updateW2xStatus() {
    if (!GameManager::Instance) return log("NULL ERROR HANDELED CHECK IT OUT");
    GameManager::Instance->unlockWeapon("w2x");
    if (uiHandler::Instance) uiHandler::Instance->updateAdsStauts();
  }
  /// Reward number 7: counts a video towards "w2y" (2 needed when unset) and unlocks it when
  /// the count reaches exactly the number needed; then refreshes the panel.
  void updateW2YStatus() {
    countWeaponVideo(&PlayerData::AdsWtoUnlockW2Y, &PlayerData::adsToUnlockW2Y, 2, "w2y");
  }
  /// Reward number 8: the same for "w2z" (3 needed when unset).
  void updateW2ZStatus() {
    countWeaponVideo(&PlayerData::AdsWtoUnlockW2Z, &PlayerData::adsToUnlockW2Z, 3, "w2z");
  }
  /// Reward number 5: the video revive of the level manager.
  void callLevelMangerReviveFunction() {
    if (!LevelManager::Instance) return log("NULL ERROR HANDELED CHECK IT OUT");
    LevelManager::Instance->RevieveWithVideo();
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
    if (uiHandler::Instance) uiHandler::Instance->updateAdsStauts();
  }
};

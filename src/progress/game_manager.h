#pragma once
// The game manager: every change of currencies, counters, unlocks and achievements goes
// through it, and it hands rewarded videos over to the main thread.

#include <string>

#include "platform/engine/engine.h"
#include "progress/player_data.h"
#include "progress/reward_mailbox.h"

/// The one component through which the game changes the player's currencies, lifetime
/// counters, unlocks and achievements. Each change goes into the live record
/// (`saveData::Instance->mData`), refreshes the currency texts where it applies and saves at
/// once. It also pauses and resumes the game clock, and grants rewarded videos on the main
/// thread. Lives on a surviving object of the first scene; a later copy removes itself.
///
/// Counters and currencies stop at the limits of int instead of overflowing.
class GameManager : public mir::Component {
  MIR_COMPONENT(GameManager)
 public:
  /// The live game manager.
  static inline mir::Ref<GameManager> Instance;

  /// Mirror of the key count (set at start, moved by the key operations); nothing reads it.
  int TotalNumberOfLifeKeis = 0;
  /// Mirror of the coin count (set at start, moved by coin pickups only); nothing reads it.
  int TotalCoinsCollected = 0;
  /// The heroine passed to SelectPlayer (held as a component: the game manager needs to know
  /// only that one was chosen).
  mir::Ref<mir::Component> selectedPlayer;

  /// The rewarded-video handover: pending flag, completion and reward number of the last
  /// closed video, in one atomic word (see RewardMailbox).
  RewardMailbox closedRewardAd;
  /// A closed video waits to be handled on the main thread.
  [[nodiscard]] bool outOfMainThread() const noexcept { return closedRewardAd.peek().has_value(); }
  /// The waiting video was watched to its end (false when none waits).
  [[nodiscard]] bool completedRewardAd() const noexcept {
    const auto ad = closedRewardAd.peek();
    return ad && ad->completed;
  }
  /// The reward number of the waiting video (0 when none waits).
  [[nodiscard]] int AdNumber() const noexcept {
    const auto ad = closedRewardAd.peek();
    return ad ? ad->rewardNumber : 0;
  }

  void onCreate() override;
  void onStart() override;
  /// Grants a closed rewarded video, if one waits (main thread, every frame).
  void onFrame() override;

  // ---- currencies and counters ------------------------------------------------------------
  /// TotalCoins += value; coin texts; save.
  void IncreaseCoinBy(int value);
  /// TotalCoins -= value (the callers test the balance); coin texts; save.
  void DecreaseCoinBy(int value);
  /// A coin pickup worth `value` (already doubled): the collected total, the balance, the
  /// mirror and the level's coins grow; coin texts; save.
  void IncreaseCollectedCoins(int value);
  /// totalLifeKeys += value; key texts; save.
  void IncreaseLifeKeyBy(int value);
  /// Keys spent on a revive: balance down, used total up; key texts; save; key achievements.
  void DecreaseLifeKeyBy(int value);
  /// An enemy died: the level's kills and the lifetime kills grow; save; kill achievements.
  void IncreasEnemyKill();
  /// A watched advert: rewarded (true) or interstitial (false); save.
  void IncreaseWatchedAds(bool rewardAd);
  /// Coin texts and key texts.
  void RefreshAllValues();

  // ---- unlocks ----------------------------------------------------------------------------
  /// Opens the Grass map; analytics; save; its achievement.
  void UnlockGrassMap();
  /// Unlocks every heroine row with this id; analytics and a save per row; her achievement.
  void unlockCharacter(const std::string& CharacterId);
  /// The owned flag of the first heroine row with this id; false when there is none.
  [[nodiscard]] bool checkCharacterLock(const std::string& characterId) const;
  /// Unlocks every weapon row with this id; analytics and a save per row; tier achievements.
  void unlockWeapon(const std::string& weaponId);
  /// The owned flag of the last weapon row with this id; false when there is none.
  [[nodiscard]] bool checkWeaponLock(const std::string& weaponId) const;
  /// Opens the level after saveData's current one; save; level achievements.
  void unlockNewLevel();

  // ---- achievements -----------------------------------------------------------------------
  /// Asks the game services for an achievement that is not yet confirmed.
  void checkAchievement(const std::string& aId);
  /// The game services confirmed an unlock: every still-locked row with this id is unlocked
  /// and pays its reward once (analytics, save). Rows already unlocked are left alone.
  void saveAchievementLockLocaly(const std::string& aId);

  // ---- game clock and start ---------------------------------------------------------------
  /// Time scale 0.
  void PauseGame();
  /// Time scale 1.
  void ResumeGame();
  /// Remembers the heroine.
  void SelectPlayer(mir::Component* player);
  /// With a heroine selected, loads the scene at index 1 (without the loading screen).
  void StartGame();

  // ---- rewarded videos --------------------------------------------------------------------
  /// A rewarded video was closed (any thread): stores the outcome for the next frame step.
  void HanldeAdClosedEvents(bool rewardAdCompleted, int rewardNumber);

 private:
  PlayerData* record() const;
  void save() const;
  void coinTexts() const;
  void keyTexts() const;
  void grantReward(int rewardNumber);
  /// False when the video being granted was asked for in a level that has since been left.
  [[nodiscard]] bool videoLevelOpen() const;
  void missingReference() const;
};

#pragma once
// The analytics events that the game manager records.

#include <string>

/// Analytics as the game manager sees it: unlocks, achievements and rewarded videos. The
/// analytics component implements it and publishes itself through its `instance`.
class ProgressAnalyticsListener {
 public:
  /// "Map_Unlocked" with the map name.
  virtual void setMapUnlocked(const std::string& MapName) = 0;
  /// "Character_Unlocked" with the heroine id.
  virtual void setCharacterUnlocked(const std::string& characterName) = 0;
  /// "Weapon_Unlocked" with the weapon id.
  virtual void setWeaponUnlocked(const std::string& weaponName) = 0;
  /// "Unlocked_Achievement" with the achievement identifier.
  virtual void set_UnlockAchievementEent(const std::string& achievementId) = 0;
  /// "Reward_Ad_Completed".
  virtual void setRewardAdFinished() = 0;
  /// "Reward_Ad_Closed".
  virtual void setRewardAdClosed() = 0;
  /// "Reward_Ad_For_Revive" with the level name.
  virtual void setRewardAdForRevive(const std::string& levelName) = 0;
  /// "Reward_Ad_For_Doublecoins" with the level name.
  virtual void setRewardAdForDoubleCoins(const std::string& levelName) = 0;

 protected:
  ProgressAnalyticsListener() = default;
  ProgressAnalyticsListener(const ProgressAnalyticsListener&) = default;
  ProgressAnalyticsListener& operator=(const ProgressAnalyticsListener&) = default;
  ~ProgressAnalyticsListener() = default;
};

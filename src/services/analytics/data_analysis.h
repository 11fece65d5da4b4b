#pragma once
// Shell: the analytics component. The analytics work completes this class. The event
// operations that the game manager and the level flow call exist already, doing nothing yet;
// they are virtual so that tests can watch the calls.

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/listener.h"
#include "progress/progress_analytics_listener.h"

class dataAnalysis : public mir::Component, public ProgressAnalyticsListener {
  MIR_COMPONENT(dataAnalysis)
 public:
  /// The live analytics component (it survives scene loads). The game manager reaches it
  /// through the listener interface it implements.
  static inline mir::Published<dataAnalysis, ProgressAnalyticsListener> instance;

  /// "Map_Unlocked" with the map name.
  void setMapUnlocked(const std::string& /*MapName*/) override {}
  /// "Character_Unlocked" with the heroine id.
  void setCharacterUnlocked(const std::string& /*characterName*/) override {}
  /// "Weapon_Unlocked" with the weapon id.
  void setWeaponUnlocked(const std::string& /*weaponName*/) override {}
  /// "Unlocked_Achievement" with the achievement identifier.
  void set_UnlockAchievementEent(const std::string& /*achievementId*/) override {}
  /// "Reward_Ad_Completed".
  void setRewardAdFinished() override {}
  /// "Reward_Ad_Closed".
  void setRewardAdClosed() override {}
  /// "Reward_Ad_For_Revive" with the level name.
  void setRewardAdForRevive(const std::string& /*levelName*/) override {}
  /// "Reward_Ad_For_Doublecoins" with the level name.
  void setRewardAdForDoubleCoins(const std::string& /*levelName*/) override {}
  /// "Level_start" with the level name (names beginning with "L" or "G" only).
  virtual void setLevel_StartEvent(const std::string& /*LevelName*/) {}
  /// "Level_Restart" with the level name (names beginning with "L" or "G" only).
  virtual void setLevel_RestartEvent(const std::string& /*LevelName*/) {}
  /// "Level_Complete", then "Level_Won" or "Level_Lost", each with the level name.
  virtual void setLevel_CompletedEvent(const std::string& /*LevelName*/, bool /*win*/) {}
  /// "Bought_Revive_Key" with the key price and the level name.
  virtual void setBoughtKeyForRevieve(int /*price*/, const std::string& /*levelName*/) {}
  /// "LifeKey_Used" with the level name and the keys used.
  virtual void setLifeKey_UsedEvent(const std::string& /*LevelName*/, int /*amount*/) {}
  /// "Player_Like_TheGame" or "Player_Dont_like_theGame".
  virtual void set_LiketheGameEvent(bool /*likethegame*/) {}
  /// "Player_Rated_TheGame" or "Player_Didnt_Rate_TheGame".
  virtual void set_ratetheGameEvent(bool /*rateit*/) {}
  /// "Closed_Basic_Tutorial" with the steps reached; 5 steps also "Finished_Basic_Tutorial".
  virtual void set_BasicTutorialEvent(int /*takenSteps*/) {}
  /// "LifeKeys_Sold" with the number of keys bought in the shop.
  virtual void buyLifeKeys(int /*amount*/) {}
  /// The shown screen's name, for the analytics client's screen report.
  virtual void changeScreenName(const std::string& /*screenName*/) {}
};

#pragma once
// The analytics component: the cloud services dependency check at start-up, the user
// properties, and one operation per analytics event.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clients/analytics_client.h"
#include "platform/engine/engine.h"
#include "platform/engine/listener.h"
#include "progress/progress_analytics_listener.h"

/// The game's single entry to the analytics client. At start it runs the dependency check;
/// its success enables collection, sets the user properties and sets
/// `saveData.nimbrelCheckDone`, which the remote configuration and the push messages wait for.
/// Every event operation records only after that success, and writes its debug log line.
///
/// The check's answer arrives on the client's thread; its work (which reads the record and
/// sets the flags) is posted to the main-thread queue, so every member runs on the main thread.
/// The event operations are virtual so that tests can watch the calls.
class dataAnalysis : public mir::Component, public ProgressAnalyticsListener {
  MIR_COMPONENT(dataAnalysis)
 public:
  /// The live analytics component (it survives scene loads). The game manager reaches it
  /// through the listener interface it implements.
  static inline mir::Published<dataAnalysis, ProgressAnalyticsListener> instance;

  /// Keeps the first copy (surviving scene loads); a later copy removes its own object.
  void onCreate() override;
  /// Logs "data analysis start" and starts the dependency check.
  void onStart() override;

  // ---- events ----------------------------------------------------------------------------
  /// "Level_start" with the level name (names beginning with "L" or "G" only).
  virtual void setLevel_StartEvent(const std::string& LevelName);
  /// "Level_Restart" with the level name (names beginning with "L" or "G" only).
  virtual void setLevel_RestartEvent(const std::string& LevelName);
  /// "Level_Complete", then "Level_Won" or "Level_Lost", each with the level name.
  virtual void setLevel_CompletedEvent(const std::string& LevelName, bool win);
  /// "Bought_Revive_Key" with the key price and the level name.
  virtual void setBoughtKeyForRevieve(int price, const std::string& levelName);
  /// "LifeKey_Used" with the level name and the keys used.
  virtual void setLifeKey_UsedEvent(const std::string& LevelName, int amount);
  /// "Player_Rated_TheGame" or "Player_Didnt_Rate_TheGame", with the played games.
  virtual void set_ratetheGameEvent(bool rateit);
  /// "Player_Like_TheGame" or "Player_Dont_like_theGame", with the played games.
  virtual void set_LiketheGameEvent(bool likethegame);
  /// "Closed_Basic_Tutorial" with the steps reached; 5 steps also "Finished_Basic_Tutorial".
  virtual void set_BasicTutorialEvent(int takenSteps);
  /// "Shared_Game".
  virtual void setSharedGame();
  /// "Weapon_Unlocked" with the weapon id.
  void setWeaponUnlocked(const std::string& weaponName) override;
  /// "Character_Unlocked" with the heroine id.
  void setCharacterUnlocked(const std::string& characterName) override;
  /// "Map_Unlocked" with the map name.
  void setMapUnlocked(const std::string& MapName) override;
  /// "Weapon_Selected" with the weapon id.
  virtual void setWeaponSelected(const std::string& weaponName);
  /// "Character_Selected" with the heroine id.
  virtual void setCharacterSelected(const std::string& characterName);
  /// "LifeKeys_Sold" with the number of keys bought in the shop.
  virtual void buyLifeKeys(int amount);
  /// "Submited_Report".
  virtual void setSubmit_Report();
  /// "Unlocked_Achievement" with the achievement identifier.
  void set_UnlockAchievementEent(const std::string& achievementId) override;
  /// "Reward_Ad_Request".
  virtual void setRewardAdRequest();
  /// "Reward_Ad_Ordered".
  virtual void setRewardAdOrdered();
  /// "Reward_Ad_Start".
  virtual void setRewardAdStarted();
  /// "Reward_Ad_Closed".
  void setRewardAdClosed() override;
  /// "Reward_Ad_Completed".
  void setRewardAdFinished() override;
  /// "Reward_Ad_For_Revive" with the level name, the coins and the keys.
  void setRewardAdForRevive(const std::string& levelName) override;
  /// "Reward_Ad_For_Doublecoins" with the level name, the coins and the keys.
  void setRewardAdForDoubleCoins(const std::string& levelName) override;

  // ---- the rest --------------------------------------------------------------------------
  /// The user properties from the record (only once the check succeeded).
  void setProperties();
  /// The shown screen's name, for the analytics client's screen report (always passed on).
  virtual void changeScreenName(const std::string& screenName);
  /// Logs `eventName` followed by "  Event".
  void DebugEvent(const std::string& eventName);
  /// The success branch of the dependency check.
  void InitializeNimbrel();

  /// The dependency check reported the services available (tests read it).
  [[nodiscard]] bool working() const noexcept { return canWork; }

 private:
  using Params = std::vector<mir::AnalyticsParam>;
  mir::AnalyticsClient* client();
  /// Records an event when `canWork` allows it; false when it did not.
  bool record(const std::string& name, Params params = {});
  /// Level name, coins and keys (the two video-reward events).
  Params levelWallet(const std::string& levelName);
  /// The record's played games, as the rating events carry it.
  Params playedGames();

  bool canWork = false;
};

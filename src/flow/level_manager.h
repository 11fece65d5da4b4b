#pragma once
// The level manager: the rules of one attempt at a level.

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/listener.h"
#include "platform/ui/text.h"
#include "play/level_listener.h"
#include "progress/level_counts_listener.h"
#include "services/ads/video_revive_listener.h"

/// Runs one attempt at a level in the level scene: counts the coins and kills of the attempt and
/// shows the kill goal, pauses and resumes, restarts, moves on to the next level (refusing the
/// second map while it is locked), shows the win screen with the kill bonus and, at set levels,
/// the like and rating prompts, and after a death offers a revive with life keys, with a key
/// bought for coins or with a rewarded video while the end-of-level countdown runs. Money and
/// keys move through the game manager; scenes load through the scene loader.
///
/// One per level scene; it publishes itself in `Instance` at creation (the newest copy wins).
/// The actors of play, the game manager and the rewarded videos reach it through the listener
/// interfaces it implements; the fields they share (whether enemies may act, the coins and
/// kills of the attempt, the kill goal and its panel) live in those interfaces.
class LevelManager : public mir::Component,
                     public LevelListener,
                     public LevelCountsListener,
                     public VideoReviveListener {
  MIR_COMPONENT(LevelManager)
 public:
  /// The level manager of the running level scene.
  static inline mir::Published<LevelManager, LevelListener, LevelCountsListener,
                               VideoReviveListener>
      Instance;

  /// Seconds of the revive countdown (the countdown adds 1).
  float afterDeathTimer = 5.0f;
  /// The pause screen.
  mir::Ref<mir::Object> PausePanel;
  /// The win screen.
  mir::Ref<mir::Object> WonPanel;
  /// The loss screen; every revive hides it.
  mir::Ref<mir::Object> LossPanel;
  /// Label of the revive control that buys a key with coins.
  mir::Ref<mir::Text> reviveButtonText;
  /// Label of the revive control that uses life keys.
  mir::Ref<mir::Text> keyReviveButtonText;
  /// The like prompt.
  mir::Ref<mir::Object> likethegameScreen;
  /// The rating prompt (opened by the like prompt's control for liking the game).
  mir::Ref<mir::Object> rateScreen;
  /// Revive offer when the player owns enough keys.
  mir::Ref<mir::Object> enoughKeysPanel;
  /// Revive offer when the player can buy a key with coins.
  mir::Ref<mir::Object> enoughMoneyPanel;
  /// Revive offer when neither is possible.
  mir::Ref<mir::Object> noKeyNoMoneyPanel;
  /// Results on the win screen.
  mir::Ref<mir::Text> winCollectedCoinsText;
  mir::Ref<mir::Text> winKilledEnemiesText;
  mir::Ref<mir::Text> winBonusText;
  /// Results on the loss screen.
  mir::Ref<mir::Text> loseCollectedCoinsText;
  mir::Ref<mir::Text> loseKilledEnemiesText;
  mir::Ref<mir::Text> loseBonusText;
  /// In-level display of the kills so far.
  mir::Ref<mir::Text> numberOfKilledEnemiesText;
  /// In-level display of the kill goal.
  mir::Ref<mir::Text> numberOfEnemyKillsNeededText;
  /// Kill bonus of this attempt, in coins.
  int bonus = 0;
  /// Coin price of a revive key in this attempt: +50 per key bought while below 500.
  int keyPrice = 200;
  /// Keys that a key revive costs in this attempt: +1 per use while below 5.
  int keysToUse = 1;

  /// `Instance` becomes this level manager.
  void onCreate() override;
  /// Time scale 1, then the kill display. A level number without a layout record loads "Maps"
  /// instead of leaving an empty level.
  void onStart() override;
  /// Time scale 1 again when the level scene is left, whatever state the attempt was in.
  void onDestroy() override;

  /// Logs the restart and reloads the active scene.
  void Restart();
  /// Loads the scene named `levelName` behind the loading screen.
  void GoToLevel(const std::string& levelName);
  /// Shows the pause screen; time scale 0. Only while the attempt is playing: not behind the
  /// win screen, a prompt, a revive offer, the loss screen or the kill-goal panel.
  void PauseGame();
  /// Hides the pause screen; time scale 1. Only while the pause screen is up.
  void ResumeGame();
  /// The next level, or the map screen after the last level of a map or before the locked
  /// second map.
  void NextLevel();

  /// A coin pickup of this attempt (called by the game manager).
  void increase_current_coins(int value) override;
  /// A kill of this attempt (called by the game manager); refreshes the kill display.
  void increase_current_enemy_kills() override;

  /// The win: pause, log, then the like prompt when it is due, else the results and the bonus.
  /// Virtual so that tests can watch the call.
  void LevelWon(const std::string& lName) override;
  /// Finishes a win: results, bonus paid, win screen.
  void completeLevelWonFunction();
  /// The heroine died: enemies stop, the results, the revive offer and the countdown. Virtual so
  /// that tests can watch the call.
  void LevelLost() override;

  /// Revive with a key bought for `keyPrice` coins.
  void ReviveWithNoKey();
  /// Revive with `keysToUse` life keys.
  void ActuallyUseKey();
  /// Revive after a completed revive video (virtual so that tests can watch the call).
  void RevieveWithVideo() override;

  /// Refreshes the coin and key displays.
  void RefreshUIValues();
  /// The like prompt's answers.
  void likethegame();
  void dontlikethegame();
  /// The rating prompt's answers.
  void ratethegame();
  void notratingthegame();

  /// Recomputes `bonus` only.
  void return_extra_info();
  /// Recomputes `bonus` and writes the six result labels.
  void write_on_extra_info_screen();
  /// Writes the kill goal and the kill count.
  void Update_enemies_Text() override;

  /// The kill bonus of `kills` kills with `needed` needed: 20 a kill, 50 more a kill beyond
  /// the goal.
  [[nodiscard]] static int killBonus(int kills, int needed) noexcept;
  /// The kill-count label's text for `kills` (padded to four characters), or nothing for 0
  /// and less (the label keeps its authored text).
  [[nodiscard]] static std::string killCountText(int kills);

 private:
  /// "L" followed by the current level number.
  [[nodiscard]] std::string levelName() const;
  /// Whether the level being played has a layout record in the scene's generator (true when
  /// the scene has no generator to ask).
  [[nodiscard]] bool levelHasLayout() const;
  /// True while the attempt runs: the heroine alive and no screen of the flow shown.
  [[nodiscard]] bool attemptPlaying() const;
  /// The common end of the three revives.
  void reviveTail();
};

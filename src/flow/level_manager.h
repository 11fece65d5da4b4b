#pragma once
// Shell: the level manager. The level-flow work completes this class.

#include <string>

#include "platform/engine/engine.h"
#include "progress/clamped_int.h"

class LevelManager : public mir::Component {
  MIR_COMPONENT(LevelManager)
 public:
  /// The level manager of the running level scene (the newest copy wins).
  static inline mir::Ref<LevelManager> Instance;
  /// Enemies act only while it is true: false from the heroine's death until her revive.
  /// (Play relies on it; the level-flow work completes the rest.)
  bool EnemeyCanMove = true;
  /// Coins collected in this attempt (already doubled).
  int current_coins = 0;
  /// Enemies killed in this attempt.
  int current_kills = 0;
  /// Kills needed to finish the level.
  int killsneeded = 0;
  /// Shown by the level-end trigger when kills are missing. (Play relies on it.)
  mir::Ref<mir::Object> KillAllEnemyPanel;
  /// Refreshes the kill-count label.
  void Update_enemies_Text() {}

  /// A coin pickup of this attempt (called by the game manager).
  void increase_current_coins(int value) { current_coins = addClamped(current_coins, value); }
  /// A kill of this attempt (called by the game manager); refreshes the kill display.
  void increase_current_enemy_kills() {
    current_kills = addClamped(current_kills, 1);
    Update_enemies_Text();
  }
  /// The revive after a completed revive video. Does nothing yet; virtual so that tests can
  /// watch the call.
  virtual void RevieveWithVideo() {}

  // ---- what play calls; the level-flow work gives them their whole behaviour ---------------
  /// The heroine died. For now it only stops the enemies; virtual so that tests can watch the
  /// call.
  virtual void LevelLost() { EnemeyCanMove = false; }
  /// The level-end trigger won the level `lName`. Does nothing yet; virtual so that tests can
  /// watch the call.
  virtual void LevelWon(const std::string& /*lName*/) {}
};

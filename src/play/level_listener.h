#pragma once
// The level manager as the actors of a level see it.

#include <string>

#include "platform/engine/engine.h"

/// What the heroine, the enemies and the level-end trigger share with the rules of the attempt
/// (and what the level construction hands the kill goal to): whether enemies may act, the kills
/// so far and needed, the kill-goal panel, and the three calls they make. The level manager
/// implements it and publishes itself through its `Instance`; play never names the level
/// manager. A scene can also be searched for it (`findComponent<LevelListener>()`).
class LevelListener {
 public:
  /// Enemies act only while it is true: false from a death until a revive.
  bool EnemeyCanMove = true;
  /// Enemies killed in this attempt.
  int current_kills = 0;
  /// Kills needed to finish the level (the level construction sets it).
  int killsneeded = 0;
  /// Shown by the level-end trigger when kills are missing.
  mir::Ref<mir::Object> KillAllEnemyPanel;

  /// The heroine died.
  virtual void LevelLost() = 0;
  /// The heroine reached the level end with enough kills.
  virtual void LevelWon(const std::string& lName) = 0;
  /// Writes the kill goal and the kill count.
  virtual void Update_enemies_Text() = 0;

 protected:
  LevelListener() = default;
  LevelListener(const LevelListener&) = default;
  LevelListener& operator=(const LevelListener&) = default;
  ~LevelListener() = default;
};

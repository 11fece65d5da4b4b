#pragma once
// What the game manager counts into the level being played.

/// The level manager as the game manager sees it: every coin pickup and kill of an attempt is
/// counted into it, and a double-coins video pays its coins again. The level manager implements
/// it and publishes itself through its `Instance`.
class LevelCountsListener {
 public:
  /// Coins collected in this attempt (already doubled).
  int current_coins = 0;

  /// A coin pickup of this attempt.
  virtual void increase_current_coins(int value) = 0;
  /// A kill of this attempt.
  virtual void increase_current_enemy_kills() = 0;

 protected:
  LevelCountsListener() = default;
  LevelCountsListener(const LevelCountsListener&) = default;
  LevelCountsListener& operator=(const LevelCountsListener&) = default;
  ~LevelCountsListener() = default;
};

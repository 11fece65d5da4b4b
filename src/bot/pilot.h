#pragma once
// The bot's hands: from what it sees in one frame, which of the heroine's controls to hold or
// tap. It walks toward the level end, jumps gaps and steps, stops to fight the enemies in its
// way (closing to the reach of the weapon it holds, never standing inside an enemy where the
// blow would start behind it), and goes back for enemies it still needs for the kill goal.
// Every choice follows from the sight of the frame and a little memory of its own.

#include <cstdint>
#include <utility>

#include "bot/sight.h"

namespace bot {

/// The controls of one frame.
struct Controls {
  /// Direction held down: -1 left, +1 right, 0 none.
  int hold = 0;
  /// With nothing held: tap this direction (press and release) to face it without walking.
  int turn = 0;
  bool jump = false;
  bool attack = false;
};

class Pilot {
 public:
  explicit Pilot(Terrain terrain);

  /// The controls for what `sight` shows.
  [[nodiscard]] Controls decide(const Sight& sight);
  [[nodiscard]] const Terrain& terrain() const noexcept { return terrain_; }
  void setTerrain(Terrain terrain) { terrain_ = std::move(terrain); }
  /// The level end stopped her for want of kills: once she has them she walks out of it and
  /// back in, since it reacts only to her coming in.
  void stoppedAtEnd() noexcept { reenter_ = true; }
  /// What it made of the last frame, for tracing: her platform, the target's, the mode.
  struct Thought {
    int platform = -1;
    int targetPlatform = -1;
    char mode = '-';
  };
  [[nodiscard]] const Thought& thought() const noexcept { return thought_; }

 private:
  [[nodiscard]] int standingOn(const SeenHeroine& h) const;
  [[nodiscard]] int platformOf(const SeenEnemy& e) const;
  [[nodiscard]] const SeenEnemy* chooseTarget(const Sight& s, int onPlatform);
  [[nodiscard]] Controls engage(const Sight& s, const SeenEnemy& target, int onPlatform) const;
  [[nodiscard]] Controls travel(const Sight& s, float goalX, int onPlatform);
  [[nodiscard]] static bool canHit(const SeenHeroine& h, const SeenEnemy& e, int facing);
  [[nodiscard]] int dodge(const Sight& s, int onPlatform) const;
  [[nodiscard]] bool roomToward(int platform, float x, int dir, float distance) const;

  Terrain terrain_;
  std::uintptr_t target_ = 0;
  int lastPlatform_ = -1;  // the platform she stood on last
  int landing_ = -1;       // the platform aimed at while in the air
  int airDir_ = 0;         // the direction of travel when she left the ground
  bool reenter_ = false;
  Thought thought_;
};

}  // namespace bot

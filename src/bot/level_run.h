#pragma once
// Playing levels the way a player does: the bot holds and taps the level's on-screen controls
// (left, right, jump, attack), answers the screens that come up (the kill-goal notice, the
// revive offers, the like and rating prompts, the loss screen's restart) and reports how each
// level went. It reads the scene and the coin and key displays, and changes nothing itself.

#include <cstdint>
#include <string>
#include <vector>

namespace mir {
class Engine;
class HeadlessBackend;
}  // namespace mir

namespace content {
class PlaySession;
}

namespace bot {

/// How one level went, over all its attempts.
struct LevelReport {
  int level = 0;
  bool won = false;
  int attempts = 0;
  int deaths = 0;
  /// Revives and what paid for them.
  int keyRevives = 0;
  int keysSpent = 0;
  int coinRevives = 0;
  int coinsSpent = 0;
  int videoRevives = 0;
  /// The kills of the last attempt (the winning one, when won) and the goal.
  int kills = 0;
  int killsNeeded = 0;
  /// Coins picked up in all attempts (each coin counts double, as the game pays it).
  int coins = 0;
  /// Kill bonus paid: the win's and those of attempts that ran out.
  int bonus = 0;
  /// Seconds of play (frames of 1/60 s) and of the machine running them.
  double gameSeconds = 0.0;
  double wallSeconds = 0.0;
  /// The heroine and weapon she played with.
  std::string heroine;
  std::string weapon;
  /// Why the level was given up, when it was ("" when won).
  std::string note;
};

/// Limits of one level.
struct LevelLimits {
  /// Attempts before the bot gives the level up.
  int attempts = 6;
  /// Seconds of play of one attempt before the bot restarts it.
  double attemptSeconds = 1200.0;
};

/// Plays levels in an engine whose active scene is a level.
class LevelRunner {
 public:
  LevelRunner(mir::Engine& engine, mir::HeadlessBackend& backend, content::PlaySession& session)
      : engine_(engine), backend_(backend), session_(session) {}

  /// Plays the running level until it is won (the win screen up) or given up. `level` is
  /// the number reported.
  LevelReport play(int level, const LevelLimits& limits = {});

  /// Clicks the button named `name` in the next frame; false when none is up.
  bool click(const std::string& name);
  /// Runs one frame; false once the engine has quit.
  bool step();
  /// Runs frames until a level scene stands with a living heroine and none of an attempt's
  /// screens up; false when none came.
  bool waitForLevel();

 private:
  void releaseAll();

  mir::Engine& engine_;
  mir::HeadlessBackend& backend_;
  content::PlaySession& session_;
  int held_ = 0;
  std::int64_t frames_ = 0;
};

}  // namespace bot

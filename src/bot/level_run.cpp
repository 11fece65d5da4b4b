/*
 * Plays one level to a win or a give-up by pressing the on-screen controls, one decision per
 * frame. An outer loop runs attempts and an inner loop runs frames: look at the scene, answer
 * whatever screen is up or let the pilot choose the controls, then step the session. Losses and
 * timeouts leave the inner loop with a restart, which clicks the restart button and waits for a
 * living heroine before the next attempt. The held direction and the frame count live in the
 * runner and are shared by its methods.
 */
#include "bot/level_run.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bot/pilot.h"
#include "bot/sight.h"
#include "content/game_scenes.h"
#include "content/play_session.h"
#include "flow/level_manager.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/engine/engine.h"
#include "play/player.h"
#include "progress/save_data.h"

namespace bot {
namespace {

// Zero also maps to the right button, so callers check for a nonzero direction first.
const char* directionButton(int dir) {
  return dir < 0 ? "LeftButton" : "RightButton";
}

/// The coins and keys the displays show.
struct Purse {
  int coins = 0;
  int keys = 0;
};

// Both amounts stay zero while there is no save instance.
Purse purse() {
  Purse p;
  if (const saveData* save = saveData::Instance.get()) {
    p.coins = save->mData.TotalCoins;
    p.keys = save->mData.totalLifeKeys;
  }
  return p;
}

// What paid for the current death's revive; anything but Nothing stops a second payment.
enum class Paid { Nothing, Keys, Coins, Video };

}  // namespace

// The chain stops at the first step that fails, so a false result can come after the press has
// already gone through.
bool LevelRunner::click(const std::string& name) {
  return backend_.pressButton(name) && backend_.releaseButton(name) && backend_.clickButton(name);
}

bool LevelRunner::step() {
  ++frames_;
  return session_.step();
}

void LevelRunner::releaseAll() {
  if (held_ != 0) backend_.releaseButton(directionButton(held_));
  held_ = 0;
}

// These frames go straight to the session and not through step(), so they are missing from frames_
// and from the reported game seconds.
bool LevelRunner::waitForLevel() {
  // A reloaded level shows none of the old attempt's screens and a living heroine.
  return session_.runUntil(
      [&] {
        if (engine_.activeSceneName() != content::kLevelScene) return false;
        const Sight s = look(engine_);
        return s.heroine.present && !s.heroine.dead && !s.screens.lost && !s.screens.won &&
               !s.screens.pause && !s.screens.reviveWithKeys && !s.screens.reviveWithCoins &&
               !s.screens.reviveNeither;
      },
      1200);
}

LevelReport LevelRunner::play(int level, const LevelLimits& limits) {
  LevelReport report;
  report.level = level;
  const auto wallStart = std::chrono::steady_clock::now();
  const std::int64_t framesStart = frames_;
  const double frameSeconds = backend_.frameSeconds();
  held_ = 0;

  bool finished = false;
  while (!finished) {
    ++report.attempts;
    const LevelManager* const manager = LevelManager::Instance.get();
    if (manager == nullptr || engine_.activeSceneName() != content::kLevelScene) {
      report.note = "the level scene is not up";
      break;
    }
    // A fresh pilot for each attempt, so no target or landing platform carries over from the last
    // one.
    Pilot pilot(readTerrain(engine_));
    Eyes eyes;
    const std::int64_t attemptStart = frames_;
    bool wasDead = false;
    bool videoAsked = false;
    Paid paid = Paid::Nothing;
    bool restart = false;

    while (true) {
      const Sight s = eyes.look(engine_);
      // The level builds itself in its first frame; the ground is read once it stands.
      if (pilot.terrain().platforms.empty()) pilot.setTerrain(readTerrain(engine_));
      if (s.scene != content::kLevelScene || LevelManager::Instance.get() == nullptr) {
        report.note = "the level scene closed";
        finished = true;
        break;
      }
      const SeenScreens& sc = s.screens;
      if (s.heroine.present && !s.heroine.weapon.empty() && report.weapon.empty())
        report.weapon = s.heroine.weapon;
      if (s.heroine.present && report.heroine.empty()) report.heroine = s.heroine.id;

      // The prompts are answered before the win and loss checks, so a result showing beneath one
      // is read on a later frame.
      if (sc.likePrompt) {
        click("LikeButton");
      } else if (sc.ratePrompt) {
        click("NotNowButton");
      } else if (sc.won) {
        report.won = true;
        report.kills = manager->current_kills;
        report.killsNeeded = manager->killsneeded;
        // Coins and bonus add up over the attempts, while kills are overwritten and end as the
        // last attempt's.
        report.coins += manager->current_coins;
        report.bonus += manager->bonus;
        finished = true;
        break;
      } else if (sc.lost) {
        report.kills = manager->current_kills;
        report.killsNeeded = manager->killsneeded;
        report.coins += manager->current_coins;
        report.bonus += manager->bonus;
        restart = true;
        break;
      } else if (s.heroine.present && s.heroine.dead) {
        releaseAll();
        // She stays dead for many frames; the flag counts the death once and resets the payment
        // state for it.
        if (!wasDead) {
          wasDead = true;
          ++report.deaths;
          videoAsked = false;
          paid = Paid::Nothing;
        }
        if (paid == Paid::Nothing) {
          const Purse before = purse();
          if (sc.reviveWithKeys && click("UseKeyButton")) {
            step();
            paid = Paid::Keys;
            ++report.keyRevives;
            // The price is read as the drop in the purse after one frame: 5 keys before and 3
            // after adds 2. That frame has already run, so the loop continues without stepping
            // again.
            report.keysSpent += before.keys - purse().keys;
            continue;
          }
          if (sc.reviveWithCoins && click("BuyKeyButton")) {
            step();
            paid = Paid::Coins;
            ++report.coinRevives;
            report.coinsSpent += before.coins - purse().coins;
            continue;
          }
          if (sc.reviveNeither && !videoAsked) {
            // Asked once per death, even if the click fails. The revive is counted only when she
            // is next seen no longer dead.
            videoAsked = true;
            if (click("VideoReviveButton")) paid = Paid::Video;
          }
        }
      } else {
        if (wasDead) {
          wasDead = false;
          if (paid == Paid::Video) ++report.videoRevives;
        }
        if (sc.killGoalPanel) {
          releaseAll();
          click("KillAllEnemyPanelClose");
          pilot.stoppedAtEnd();
        } else if (sc.pause) {
          click("ResumeButton");
        } else if (s.heroine.present) {
          const Controls c = pilot.decide(s);
          if (std::getenv("MIR_BOT_TRACE") != nullptr) {
            std::fprintf(stderr,
                         "%6lld h(%.2f,%.2f) v(%.1f,%.1f) g%d f%d hp%.0f k%d/%d | %d %d %d %d | "
                         "p%d t%d %c |",
                         static_cast<long long>(frames_), s.heroine.position.x,
                         s.heroine.position.y, s.heroine.velocity.x, s.heroine.velocity.y,
                         s.heroine.grounded, s.heroine.facingRight, s.heroine.health, s.kills,
                         s.killsNeeded, c.hold, c.turn, c.jump, c.attack, pilot.thought().platform,
                         pilot.thought().targetPlatform, pilot.thought().mode);
            for (const SeenEnemy& e : s.enemies)
              if (std::fabs(e.position.x - s.heroine.position.x) < 12.0f)
                std::fprintf(stderr, " e(%.2f,%.2f %s%s %.0f)", e.position.x, e.position.y,
                             e.facingRight ? ">" : "<", e.windingUp ? "!" : "", e.health);
            std::fprintf(stderr, "\n");
          }
          // Buttons are touched only when the direction changes, so a held one stays down between
          // frames. Going from -1 to 1 releases the left button and then presses the right.
          if (c.hold != held_) {
            if (held_ != 0) backend_.releaseButton(directionButton(held_));
            if (c.hold != 0) backend_.pressButton(directionButton(c.hold));
            held_ = c.hold;
          }
          // A press and release within one frame, to face the other way without starting a held
          // walk.
          if (c.turn != 0 && held_ == 0) {
            backend_.pressButton(directionButton(c.turn));
            backend_.releaseButton(directionButton(c.turn));
          }
          if (c.jump) {
            backend_.pressButton("JumpButton");
            backend_.releaseButton("JumpButton");
          }
          if (c.attack) {
            backend_.pressButton("AttackButton");
            backend_.releaseButton("AttackButton");
          }
        }
      }
      // Counted from this attempt's first frame: at 1/60 s a frame, a limit of 1200 s is passed
      // after 72000 frames.
      if (static_cast<double>(frames_ - attemptStart) * frameSeconds > limits.attemptSeconds) {
        // Stuck or too slow: the player gives this attempt up through the pause screen.
        report.kills = manager->current_kills;
        report.killsNeeded = manager->killsneeded;
        report.coins += manager->current_coins;
        releaseAll();
        if (!sc.pause) {
          click("PauseButton");
          // One frame for the pause screen to come up before the restart button is clicked below.
          step();
        }
        restart = true;
        break;
      }
      if (!step()) {
        finished = true;
        break;
      }
    }
    if (!restart) break;
    // The count rises as an attempt starts, so a limit of 6 means six attempts and at most five
    // restarts.
    if (report.attempts >= limits.attempts) {
      report.note = "lost every attempt";
      break;
    }
    releaseAll();
    if (!click("RestartButton")) {
      report.note = "no restart control";
      break;
    }
    if (!waitForLevel()) {
      report.note = "the level did not restart";
      break;
    }
  }
  releaseAll();
  if (!report.won && report.note.empty()) report.note = "not won";
  // frames_ keeps running from level to level, hence the subtraction. Wall time also covers the
  // waits for restarts.
  report.gameSeconds = static_cast<double>(frames_ - framesStart) * frameSeconds;
  report.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return report;
}

}  // namespace bot

/*
 * Decides when reaching the end of a level counts as a win. Entering checks the kill count and
 * either pauses behind the panel or finishes; staying repeats the check without the panel, so late
 * kills still count. Both paths meet in finishLevel, which passes the win on to the level
 * listener.
 */
#include "play/completed_level_trigger.h"

#include "platform/engine/listener.h"
#include "platform/physics/collider.h"
#include "platform/ui/widget.h"
#include "play/level_listener.h"
#include "play/play_common.h"
#include "play/player.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"

void CompletedLevelTrigger::onCreate() {
  Instance = this;
}

void CompletedLevelTrigger::onTriggerEnter(mir::Collider& other) {
  if (!other.object().compareTag("Player")) return;
  LevelListener* level = mir::listener<LevelListener>();
  saveData* save = saveData::Instance.get();
  if (level == nullptr || save == nullptr) {
    log(playlog::kNullError);
    return;
  }
  if (level->current_kills < level->killsneeded) {
    if (GameManager* manager = engine().findComponent<GameManager>()) {
      manager->PauseGame();
    } else {
      log(playlog::kNullError);
    }
    mir::setActive(level->KillAllEnemyPanel, true);
    return;
  }
  finishLevel();
}

void CompletedLevelTrigger::onTriggerStay(mir::Collider& other) {
  if (finished || !other.object().compareTag("Player")) return;
  const LevelListener* level = mir::listener<LevelListener>();
  if (level == nullptr || level->current_kills < level->killsneeded) return;
  // A kill landing while she lies dead in the volume waits for her revive.
  const Player* heroine = other.object().get<Player>();
  if (heroine != nullptr && heroine->dead) return;
  finishLevel();
}

void CompletedLevelTrigger::finishLevel() {
  saveData* save = saveData::Instance.get();
  if (finished || save == nullptr) return;
  // Set before the calls below, so a later trigger step cannot unlock or win a second time.
  finished = true;
  // Replaying an earlier level unlocks nothing: with a highest level of 5 and a current level of 3
  // this is skipped, but the win still goes out as "L3".
  if (save->mData.maxLevelReached == save->currentLevelNumber) {
    if (GameManager* manager = GameManager::Instance.get()) {
      manager->unlockNewLevel();
    } else {
      log(playlog::kNullError);
    }
  }
  ln = "L" + std::to_string(save->currentLevelNumber);
  WinLevel(ln);
}

void CompletedLevelTrigger::WinLevel(const std::string& lname) {
  if (LevelListener* level = engine().findComponent<LevelListener>()) {
    level->LevelWon(lname);
  } else {
    log(playlog::kNullError);
  }
}

/*
 * Turns the heroine's touch into a reward: coins go to the game manager, body parts into the live
 * save record, and flags into her respawn point. Part names are lower-cased both on pickup and in
 * the lookup at start, so a part already in the record removes its own pickup. A flag stays in the
 * level and may be entered again.
 */
#include "play/collectable.h"

#include <algorithm>
#include <cctype>

#include "platform/media/animator.h"
#include "platform/physics/collider.h"
#include "play/play_common.h"
#include "play/player.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "sound/audio_manager.h"

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative character
// values.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

PlayerData* liveRecord() {
  return saveData::Instance ? &saveData::Instance->mData : nullptr;
}

}  // namespace

void Collectable::onStart() {
  if (type != OsirisPiece) return;
  const PlayerData* record = liveRecord();
  if (record == nullptr) {
    log(playlog::kNullError);
    return;
  }
  const bool* collected =
      record->osirisBodyParts ? record->osirisBodyParts->find(lowerCase(OsirsiPartName)) : nullptr;
  flag = collected != nullptr && *collected;
  if (flag) engine().remove(object());
}

void Collectable::onTriggerEnter(mir::Collider& other) {
  if (!other.object().compareTag("Player")) return;
  switch (type) {
    case COIN: {
      if (audioManager* audio = audioManager::Instance.get()) audio->playCoinSound();
      if (GameManager* manager = GameManager::Instance.get()) {
        // A coin with the default value of 10 adds 20.
        manager->IncreaseCollectedCoins(2 * value);
      } else {
        log(playlog::kNullError);
      }
      engine().remove(object());
      break;
    }
    case OsirisPiece: {
      if (PlayerData* record = liveRecord()) {
        // The body parts are optional in the record, so the first pickup creates them.
        if (!record->osirisBodyParts) record->osirisBodyParts.emplace();
        record->osirisBodyParts->set(lowerCase(OsirsiPartName), true);
      } else {
        log(playlog::kNullError);
      }
      engine().remove(object());
      break;
    }
    case Flag: {
      if (Player* heroine = Player::Instance.get()) {
        const mir::Vec3 at = object().position();
        // Touching a flag again is harmless, because the heroine ignores points that are not
        // further right.
        heroine->updateRespawnPoint(at.x, at.y);
        // The flag shows that it was passed.
        if (mir::Animator* a = object().get<mir::Animator>()) a->setBool("raised", true);
      } else {
        log(playlog::kNullError);
      }
      break;
    }
    default:
      break;
  }
}

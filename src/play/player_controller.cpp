/*
 * Places a copy of the chosen heroine in the level at start, then moves the controller's own
 * object to her position each frame. Attack input passes straight through to the current copy.
 */
#include "play/player_controller.h"

#include "play/play_common.h"
#include "play/player.h"
#include "play/player_input_manager.h"
#include "progress/character_data.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"

void PlayerController::onStart() {
  SetPlayer(getSelectedPlayer());
  if (GameManager* manager = GameManager::Instance.get()) {
    manager->RefreshAllValues();
  } else {
    log(playlog::kNullError);
  }
}

void PlayerController::onFrame() {
  if (Player* heroine = currentPlayer.get()) object().setPosition(heroine->object().position());
}

// Without a record, a selection or a matching id, the first template is used; the result is null
// when the list is empty or that first reference is.
Player* PlayerController::getSelectedPlayer() const {
  const saveData* save = saveData::Instance.get();
  if (save != nullptr && save->mData.selectedPlayer) {
    for (const mir::Ref<Player>& candidate : charactersList) {
      const Player* t = candidate.get();
      if (t != nullptr && t->PlayerInfo &&
          t->PlayerInfo->getcharacterId() == *save->mData.selectedPlayer)
        return candidate.get();
    }
  }
  return charactersList.empty() ? nullptr : charactersList.front().get();
}

void PlayerController::SetPlayer(Player* playerToSelect) {
  if (Player* previous = currentPlayer.get()) engine().remove(previous->object());
  // Cleared before the null check, so a null choice leaves no heroine and later frames do nothing.
  currentPlayer = nullptr;
  if (playerToSelect == nullptr) {
    log(playlog::kNullError);
    return;
  }
  const mir::Object& self = object();
  // onFrame copies position but not rotation, so a replacement appears where the previous heroine
  // was last followed, with the controller's own rotation.
  currentPlayer = &engine().instantiate(*playerToSelect, self.position(), self.rotationY());
  if (PlayerInputManager* input = self.getInParents<PlayerInputManager>()) {
    input->RefreshPlayer();
  } else {
    log(playlog::kNullError);
  }
}

void PlayerController::Shoot() {
  if (Player* heroine = currentPlayer.get()) {
    heroine->AttackButtonPressed();
  } else {
    log(playlog::kNullError);
  }
}

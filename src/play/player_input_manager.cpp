/*
 * Keeps the latest direction press and hands it to the heroine once a frame, while jump and attack
 * act at the moment of the call. Jumps go directly to her, attacks through the controller.
 */
#include "play/player_input_manager.h"

#include "play/play_common.h"
#include "play/player.h"
#include "play/player_controller.h"

void PlayerInputManager::onStart() {
  pController = object().get<PlayerController>();
}

void PlayerInputManager::onFrame() {
  // Sent even when unchanged, so a heroine placed while a direction is held starts walking.
  if (Player* heroine = player.get()) heroine->SetMovement(movement, otherSide);
}

void PlayerInputManager::MoveRight() {
  otherSide = false;
  movement.x = 1.0f;
}

void PlayerInputManager::MoveLeft() {
  otherSide = true;
  movement.x = 1.0f;
}

void PlayerInputManager::MoveReleased() {
  movement.x = 0.0f;
}

void PlayerInputManager::Jump() {
  if (Player* heroine = player.get()) heroine->SetJump();
}

void PlayerInputManager::Attack() {
  if (PlayerController* controller = pController.get()) {
    controller->Shoot();
  } else {
    log(playlog::kNullError);
  }
}

void PlayerInputManager::RefreshPlayer() {
  player = engine().findComponent<Player>();
  if (!player) log(playlog::kNoHeroine);
}

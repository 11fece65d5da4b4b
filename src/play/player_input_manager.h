#pragma once
// The heroine's input: the on-screen controls (left, right, release, jump, attack).

#include "platform/engine/engine.h"

class Player;
class PlayerController;

/// Turns the on-screen controls into calls on the heroine; hands her the movement every frame.
class PlayerInputManager : public mir::Component {
  MIR_COMPONENT(PlayerInputManager)
 public:
  /// Horizontal input: x is 1 while a direction is held, 0 otherwise; y stays 0.
  mir::Vec2 movement;
  /// The heroine in the level.
  mir::Ref<Player> player;
  /// True after the last direction pressed was left.
  bool otherSide = false;
  /// The controller on the same scene object (looked up at start).
  mir::Ref<PlayerController> pController;

  void onStart() override;
  /// Hands `movement` and `otherSide` to the heroine.
  void onFrame() override;

  void MoveRight();
  /// Turns her left; the movement stays positive (she walks along her own x axis).
  void MoveLeft();
  /// Stops her; she keeps facing the last direction.
  void MoveReleased();
  void Jump();
  void Attack();
  /// Looks up the heroine in the scene ("still cant find" when there is none).
  void RefreshPlayer();
};

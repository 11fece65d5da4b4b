#pragma once
// The heroine: walks, jumps, stands on ground, attacks with her weapon, is hurt, dies and is
// revived at her respawn point.

#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/media/animator.h"
#include "platform/media/fight_cue.h"
#include "platform/physics/rigidbody.h"
#include "play/living_thing.h"

class characterData;
class WeaponController;
class CameraTrack;

/// A living thing with a physics body and animation parameters. Her maximum health is the row
/// of her health table; her current health starts at the record's health of her heroine id.
/// She walks by direct displacement along her own x axis (facing left is a half turn about the
/// vertical axis), jumps with an upward impulse, and counts as grounded while she touches
/// objects tagged "Ground". She reports her death to the level manager. Drawing reads the
/// strikes of the weapon she holds through FightCue.
class Player : public LivingThing, public mir::FightCue {
  MIR_COMPONENT(Player)
 public:
  /// The heroine that started last; pickups reach her through it.
  static inline mir::Ref<Player> Instance;

  /// The heroine variant's data: id and health (authored, shared).
  std::shared_ptr<characterData> PlayerInfo;
  /// Horizontal travel in units per second.
  float playerSpeed = 10.0f;
  /// Size of the upward jump impulse.
  float jumpSpeed = 10.0f;
  /// Animation parameters on the same object (looked up at start).
  mir::Ref<mir::Animator> anim;
  /// Physics body on the same object (looked up at start).
  mir::Ref<mir::Rigidbody> rb;
  /// Horizontal input: x is 1 while a direction is held, else 0; y is stored, never read.
  mir::Vec2 movement;
  /// Standing on ground.
  bool isGrounded = false;
  /// A jump waits for the next physics step.
  bool jump = false;
  /// Drives "iffalling": true while she moves upward faster than 0.1.
  bool falling = false;
  /// Seconds that an attack blocks the next one.
  float attackTime = 1.0f;
  /// An attack is in progress.
  bool attacking = false;
  /// The respawn point.
  mir::Vec2 savePosition;
  /// The scene's weapon controller (found at start).
  mir::Ref<WeaponController> weaponController;
  /// The scene's camera tracker (found at start).
  mir::Ref<CameraTrack> cameraTrack;

  /// Health from the table and the record, layer "Player", respawn point, Instance.
  void onStart() override;
  /// Animate, then Move.
  void onPhysicsStep() override;
  /// Ground contacts.
  void onContactStay(const mir::Contact& contact) override;
  void onContactExit(const mir::Contact& contact) override;

  /// Moves the respawn point forward: only a point further right than the current one counts.
  void updateRespawnPoint(float x, float y);
  /// Sets the animation trigger named `weaponName` (a weapon was equipped).
  void SelectWepon(const std::string& weaponName);
  /// The attack input: on the ground and not attacking, starts the attack lock and shoots.
  void AttackButtonPressed();
  /// A weapon shot fired: the trigger "attack".
  void AttackWithWeapon();
  /// Stores the movement input and sets the facing (ignored while dead).
  void SetMovement(mir::Vec2 newMovement, bool otherSide);
  /// Requests a jump when none is pending and she stands on ground.
  void SetJump();

  /// Adds `value`, capped at the maximum; refreshes the bar.
  void IncreaseHealthBy(int value);
  /// Subtracts `value`; at zero or below she dies; refreshes the bar. On a heroine who is
  /// already dead it only refreshes the bar, so that two hits in one step report one loss.
  void DecreaseHealthBy(int value);
  /// Shows value / maxvalue on the scene's health bar, if there is one (0 for a maximum of 0).
  void RefreshHealthBar(float value, float maxvalue);

  /// Whole-number damage (fractions are lost), then the trigger "hurt".
  void TakeHit(float damage) override;
  /// Freezes her, moves her to the layer "DEAD" and reports the loss to the level manager.
  void Die() override;

  /// The revive: clears the freeze (keeping the rotation lock), refills her, lets the enemies
  /// move and puts her 0.5 above her respawn point; the camera makes one step toward her.
  void RespawnToLastCheckPoint();

  /// The attack lock: `attacking` for `Time` seconds of game time.
  mir::Routine Attack(float Time);

  /// The last strike of the weapon she holds (none without one).
  [[nodiscard]] mir::StrikeCue lastStrike() const override;

 private:
  void Animate();
  void Move();
  /// The animation parameters are written only while their object is active.
  [[nodiscard]] mir::Animator* activeAnimator() const;
  /// Game time of the last physics step in which a "Ground" contact was reported.
  double groundTouchTime_ = -1.0;
};

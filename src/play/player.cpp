/*
 * Moves, hurts, kills and revives the heroine. Input calls mostly record a wish, such as a
 * movement or a jump, and the physics step carries it out after passing the current state to the
 * animator. Ground contacts keep isGrounded up to date, and jumps and attacks depend on it. Death
 * and revival mirror each other: the body freeze, the dead flag, the layer and the enemies'
 * permission to move are set by Die and undone by RespawnToLastCheckPoint, so a change to one
 * needs its counterpart in the other.
 */
#include "play/player.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/contact.h"
#include "play/camera_track.h"
#include "play/health_bar.h"
#include "play/level_listener.h"
#include "play/play_common.h"
#include "play/weapon.h"
#include "play/weapon_controller.h"
#include "progress/character_data.h"

namespace {

/// Where a heroine placed further left than the level's start respawns.
constexpr float kLeftmostRespawnX = -12.0f;

bool isGround(const mir::Contact& contact) {
  return contact.other != nullptr && contact.otherObject().compareTag("Ground");
}

}  // namespace

// ---- start-up -----------------------------------------------------------------------------

void Player::onStart() {
  startingHealth = getHealth();
  health = startingHealth;
  mir::Object& self = object();
  anim = self.get<mir::Animator>();
  rb = self.get<mir::Rigidbody>();
  weaponController = engine().findComponent<WeaponController>();
  cameraTrack = engine().findComponent<CameraTrack>();
  if (PlayerInfo) {
    PlayerInfo->updateData();
    // Current health comes from the character's record while the maximum stays the table's, so the
    // bar need not start full.
    health = PlayerInfo->getHealth();
  } else {
    log(playlog::kNullError);
  }
  RefreshHealthBar(health, startingHealth);
  playlayers::set(self, "Player");
  const mir::Vec3 at = self.position();
  savePosition = {at.x, at.y};
  Instance = this;
  // A start at x = -15 becomes the point (-12, 0); the height is replaced as well.
  if (savePosition.x < kLeftmostRespawnX) savePosition = {kLeftmostRespawnX, 0.0f};
}

// ---- physics step -------------------------------------------------------------------------

void Player::onPhysicsStep() {
  Animate();
  Move();
}

// Gives null for a missing animator and also for one whose object is inactive in the hierarchy, so
// callers need a single check.
mir::Animator* Player::activeAnimator() const {
  mir::Animator* a = anim.get();
  return a != nullptr && a->object().activeInHierarchy() ? a : nullptr;
}

void Player::Animate() {
  mir::Animator* a = activeAnimator();
  if (a == nullptr) return;
  a->setBool("isgrounded", isGrounded);
  a->setInteger("walk", movement.x != 0.0f ? 1 : 0);
  a->setBool("iffalling", falling);
}

void Player::Move() {
  if (dead) return;
  // A displacement along her own x axis: facing left, the same positive value moves her left.
  object().translateLocal({movement.x * playerSpeed * deltaTime(), 0.0f, 0.0f});
  mir::Rigidbody* body = rb.get();
  if (jump) {
    if (mir::Animator* a = activeAnimator()) a->setTrigger("jump");
    if (body != nullptr) {
      // Clearing the velocity first gives each jump the same launch, whatever speed she had
      // before.
      body->setVelocity({0.0f, 0.0f});
      body->addImpulse({0.0f, jumpSpeed});
    }
    falling = false;
    // SetJump refuses another jump until a ground contact sets this again.
    isGrounded = false;
    jump = false;
  }
  const mir::Vec2 velocity = body != nullptr ? body->velocity() : mir::Vec2{};
  if (velocity.y > 0.1f) {
    isGrounded = false;
    falling = true;
  } else {
    falling = false;
  }
}

// ---- ground -------------------------------------------------------------------------------

void Player::onContactStay(const mir::Contact& contact) {
  if (!isGround(contact)) return;
  falling = false;
  isGrounded = true;
  // Lets onContactExit see whether some ground was still touched in the same step.
  groundTouchTime_ = engine().clock().timeSeconds();
}

void Player::onContactExit(const mir::Contact& contact) {
  if (!isGround(contact)) return;
  // The step's stays come before its exits: leaving one block while standing on the next is
  // still a step on ground.
  if (groundTouchTime_ == engine().clock().timeSeconds()) return;
  isGrounded = false;
}

// ---- input --------------------------------------------------------------------------------

void Player::updateRespawnPoint(float x, float y) {
  // The respawn point only moves to the right: with one saved at x = 20, a flag at 12 is ignored
  // and a flag at 35 is taken.
  if (savePosition.x < x) savePosition = {x, y};
}

void Player::SelectWepon(const std::string& weaponName) {
  if (mir::Animator* a = anim.get()) a->setTrigger(weaponName);
}

void Player::AttackButtonPressed() {
  // The attacking flag is the cooldown: presses are dropped, not queued, until the routine below
  // has waited out attackTime.
  if (!isGrounded || attacking) return;
  startRoutine(Attack(attackTime));
  if (WeaponController* controller = weaponController.get()) {
    controller->Shoot();
  } else {
    log(playlog::kNullError);
  }
}

mir::Routine Player::Attack(float Time) {
  attacking = true;
  co_await mir::WaitSeconds{Time};
  attacking = false;
}

void Player::AttackWithWeapon() {
  if (mir::Animator* a = activeAnimator()) a->setTrigger("attack");
}

mir::StrikeCue Player::lastStrike() const {
  const WeaponController* controller = weaponController.get();
  const Weapon* held = controller != nullptr ? controller->selectedWeapon.get() : nullptr;
  // Only the weapon in her own hands: a replaced heroine's controller already arms the next.
  if (held == nullptr || held->object().parent() != &object()) return {};
  return held->lastStrike();
}

// The side is carried by the rotation, not by the sign of the movement, because Move travels along
// her own x axis. The dead check also keeps a corpse from turning.
void Player::SetMovement(mir::Vec2 newMovement, bool otherSide) {
  if (dead) return;
  movement = newMovement;
  object().setRotationY(otherSide ? 180.0f : 0.0f);
}

void Player::SetJump() {
  // The request is held until the next Move uses it, so several presses between two physics steps
  // give one jump.
  if (!jump && isGrounded) jump = true;
}

// ---- health -------------------------------------------------------------------------------

void Player::DecreaseHealthBy(int value) {
  if (!dead) {
    health -= static_cast<float>(value);
    // Die sets health to 0, so the refresh below shows an empty bar and not a negative fraction.
    if (health <= 0.0f) Die();
  }
  RefreshHealthBar(health, startingHealth);
}

void Player::IncreaseHealthBy(int value) {
  // With 80 health and a maximum of 100, adding 50 gives 100.
  health = std::min(health + static_cast<float>(value), startingHealth);
  RefreshHealthBar(health, startingHealth);
}

void Player::RefreshHealthBar(float value, float maxvalue) {
  HealthBar* bar = engine().findComponent<HealthBar>();
  if (bar == nullptr) return;
  // A maximum of 0 shows an empty bar instead of dividing by zero.
  bar->SetSliderValue(maxvalue != 0.0f ? value / maxvalue : 0.0f);
}

void Player::TakeHit(float damage) {
  // Fractions of damage are dropped: a hit of 2.9 costs 2, and one below 1 costs nothing but still
  // plays "hurt".
  DecreaseHealthBy(static_cast<int>(std::trunc(damage)));
  if (mir::Animator* a = anim.get()) a->setTrigger("hurt");
}

// Replaces the base version, which removes the object; she has to stay in the scene to be revived.
void Player::Die() {
  dead = true;
  health = 0.0f;
  playlayers::set(object(), "DEAD");
  if (LevelListener* manager = engine().findComponent<LevelListener>()) {
    manager->LevelLost();
    // Sends the enemies into their PlayerDead state on their next step, where they stay until the
    // revive sets the flag again.
    manager->EnemeyCanMove = false;
  } else {
    log(playlog::kNullError);
  }
  if (mir::Animator* a = anim.get()) a->setTrigger("death");
  if (mir::Rigidbody* body = rb.get()) body->freezeAll();
}

// ---- revive -------------------------------------------------------------------------------

void Player::RespawnToLastCheckPoint() {
  mir::Rigidbody* body = rb.get();
  // Clearing the death freeze keeps the authored rotation lock: she must not topple.
  if (body != nullptr) body->clearFreeze();
  if (mir::Animator* a = anim.get()) a->setTrigger("respawn");
  dead = false;
  if (body != nullptr) body->setVelocity({0.0f, 0.0f});
  if (LevelListener* manager = engine().findComponent<LevelListener>()) {
    manager->EnemeyCanMove = true;
  } else {
    log(playlog::kNullError);
  }
  playlayers::set(object(), "Player");
  // Die left health at 0, so adding the whole maximum refills her; a maximum of 100.5 would give
  // 100.
  IncreaseHealthBy(static_cast<int>(std::trunc(startingHealth)));
  // She is put half a unit above the saved point, at depth 0.
  object().setPosition({savePosition.x, savePosition.y + 0.5f, 0.0f});
  if (CameraTrack* track = cameraTrack.get()) {
    track->updateCameraPosition();
    // She was put down at once, maybe far from where the view stands (the pit she fell in):
    // the next step cuts the view to her, whatever the follow bands say.
    track->cutToTargetNextStep();
  } else {
    log(playlog::kNullError);
  }
}

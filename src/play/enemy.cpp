/*
 * Runs an enemy as a state machine stepped by physics, in which each state's handler picks the
 * next state itself. The handlers share the target and two timers, one for the last sighting and
 * one for the start of the attack. Facing is held as a flag, a sign and a rotation, which must
 * change together because the line casts use the sign and the movement uses the rotation. Death
 * stops the machine at once, while a delayed routine removes the object later.
 */
#include "play/enemy.h"

#include <algorithm>

#include "platform/physics/physics_world.h"
#include "play/play_common.h"
#include "play/player.h"
#include "progress/game_manager.h"

// ---- start-up -----------------------------------------------------------------------------

void Enemy::onStart() {
  LivingThing::onStart();
  levelManager = engine().findComponent<LevelListener>();
  damage = getDamage();
  mir::Object& self = object();
  rb = self.get<mir::Rigidbody>();
  anim = self.get<mir::Animator>();
  mcollider = self.get<mir::Collider>();
  state = PATROL;
  playlayers::set(self, "Enemy");
}

float Enemy::getDamage() const {
  return characterTableLookup(*this, CharacterDamage.get(), Character);
}

// ---- facing -------------------------------------------------------------------------------

void Enemy::FaceRight() {
  faceRight = true;
  object().setRotationY(0.0f);
  direction = 1;
}

void Enemy::FaceLeft() {
  faceRight = false;
  object().setRotationY(180.0f);
  direction = -1;
}

void Enemy::Flip() {
  faceRight = !faceRight;
  object().setRotationY(faceRight ? 0.0f : 180.0f);
  direction = faceRight ? 1 : -1;
}

// ---- the state machine --------------------------------------------------------------------

bool Enemy::enemiesCanMove() const {
  const LevelListener* manager = levelManager.get();
  return manager == nullptr || manager->EnemeyCanMove;
}

mir::Object* Enemy::cast(mir::Vec2 from, mir::Vec2 to) const {
  const mir::PhysicsWorld* world = mir::PhysicsWorld::of(engine());
  if (world == nullptr) return nullptr;
  const auto hit = world->linecast(from, to, mask);
  return hit ? &hit->object() : nullptr;
}

// The step is taken along the local x axis, so the rotation alone decides which way it goes.
void Enemy::stepForward() {
  object().translateLocal({speed * deltaTime(), 0.0f, 0.0f});
}

void Enemy::onPhysicsStep() {
  if (dead) return;
  // Both line ends come from the position and facing at the start of the step.
  const mir::Vec2 p = position2();
  const float dir = static_cast<float>(direction);
  const mir::Vec2 sightEnd{p.x + dir * sightRange, p.y};
  const mir::Vec2 attackEnd{p.x + dir * attackRange, p.y};
  switch (state) {
    case PATROL:
      patrol(sightEnd);
      break;
    case CHASE:
      chase(attackEnd);
      break;
    case ATTACK:
      attack();
      break;
    case PlayerDead:
      if (mir::Rigidbody* body = rb.get()) body->setVelocity({0.0f, 0.0f});
      // The enemy resumes with a patrol, not with the chase or attack that was interrupted.
      if (enemiesCanMove()) state = PATROL;
      break;
  }
}

void Enemy::patrol(mir::Vec2 sightEnd) {
  if (!enemiesCanMove()) {
    state = PlayerDead;
    return;
  }
  canChase = true;
  if (tookHit) {
    if (Player* heroine = engine().findComponent<Player>()) {
      target = &heroine->object();
      state = CHASE;
      startChasingTime = time();
    }
    tookHit = false;
  }
  stepForward();
  // The line starts at the position after the step but ends at the point computed before it, so it
  // is shorter by the distance just walked.
  if (mir::Object* seen = cast(position2(), sightEnd)) {
    target = seen;
    state = CHASE;
    startChasingTime = time();
  }
}

void Enemy::chase(mir::Vec2 attackEnd) {
  if (!enemiesCanMove()) {
    state = PlayerDead;
    return;
  }
  const mir::Object* chased = target.get();
  if (chased == nullptr) {
    state = PATROL;
    return;
  }
  const mir::Vec2 targetAt = chased->position().xy();
  // Whatever the mask lets the line meet counts as sight, not just the target itself. After an
  // edge trigger has cleared canChase the timer is no longer refreshed, so the enemy stands until
  // the chase runs out.
  if (cast(position2(), targetAt) != nullptr && canChase) {
    startChasingTime = time();
    if (position2().x - targetAt.x > 0.05f) {
      FaceLeft();
    } else {
      FaceRight();
    }
    stepForward();
    // The attack line keeps the facing of the start of the step.
    if (cast(position2(), attackEnd) != nullptr) {
      if (mir::Animator* a = anim.get()) a->setTrigger("attack");
      startAttack = time();
      state = ATTACK;
    }
  }
  // With a limit of 2 seconds and a last sighting at 10, the chase ends on the first step after
  // 12, and the enemy turns round before it patrols.
  if (time() > startChasingTime + timeToStopChasing) {
    Flip();
    state = PATROL;
  }
}

void Enemy::attack() {
  if (!enemiesCanMove()) {
    state = PlayerDead;
    return;
  }
  // An attack begun at 10 with an attackTime of 3 lands on the first step at or after 13.
  if (time() < startAttack + attackTime) return;  // still winding up
  mir::Object* victim = target.get();
  if (victim == nullptr) {
    state = CHASE;
    return;
  }
  // Recorded before the range test, so a swing that misses counts as a blow too.
  blowTime_ = time();
  const mir::Vec2 from = rb ? rb->position() : position2();
  // The distance is measured at the moment of the hit, so a target that moved away during the
  // wind-up escapes. With an attackRange of 4, the hit lands up to 4.5 away.
  const float distance = (from - victim->position().xy()).length();
  if (attackRange + 0.5f >= distance) {
    if (LivingThing* living = victim->get<LivingThing>()) living->TakeHit(damage);
  }
  state = target ? CHASE : PATROL;
}

float Enemy::windUpFraction() const {
  if (dead || state != ATTACK) return -1.0f;
  // Keeps a zero attackTime out of the division below and reports a full wind-up instead.
  if (!(attackTime > 0.0f)) return 1.0f;
  return std::clamp((time() - startAttack) / attackTime, 0.0f, 1.0f);
}

double Enemy::lastBlowTime() const {
  return blowTime_;
}

// ---- edge triggers ------------------------------------------------------------------------

void Enemy::HitTheTrigger(bool triggerLeft) {
  // The side of the trigger sets the facing outright instead of flipping it, so repeated contact
  // with the same edge cannot turn the enemy back.
  switch (state) {
    case CHASE:
      if (mir::Rigidbody* body = rb.get()) body->setVelocity({0.0f, 0.0f});
      canChase = false;
      break;
    case PATROL:
      if (triggerLeft) {
        FaceRight();
      } else {
        FaceLeft();
      }
      break;
    case ATTACK:
    case PlayerDead:
      break;
  }
}

// ---- hits and death -----------------------------------------------------------------------

void Enemy::TakeHit(float hitDamage) {
  // The base method subtracts health even from the dead, so the check here keeps a corpse's health
  // at 0.
  if (!dead) LivingThing::TakeHit(hitDamage);
  if (mir::Animator* a = anim.get()) a->setTrigger("hurt");
}

// Replaces the base version, which would remove the object at once and leave no time for the death
// animation. The base TakeHit calls it only while dead is false, so one enemy adds one kill.
void Enemy::Die() {
  mir::Rigidbody* body = rb.get();
  if (body != nullptr) body->freezeAll();
  if (mir::Collider* collider = mcollider.get()) collider->setEnabled(false);
  if (body != nullptr) body->setGravityScale(0.0f);
  if (GameManager* manager = GameManager::Instance.get()) {
    manager->IncreasEnemyKill();
  } else {
    log(playlog::kNullError);
  }
  playlayers::set(object(), "DEAD");
  dead = true;
  startRoutine(DieCo());
  if (mir::Animator* a = anim.get()) a->setTrigger("death");
}

mir::Routine Enemy::DieCo() {
  co_await mir::WaitSeconds{deadTimerBeforeDisappear};
  engine().remove(object());
}

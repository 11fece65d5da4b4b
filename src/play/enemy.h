#pragma once
// An enemy: a living thing driven by a four-state machine once per physics step. It patrols its
// platform, chases what its sight line meets, attacks with a delayed hit, and stands still
// while the heroine is dead.

#include <cstdint>
#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/layers.h"
#include "platform/media/animator.h"
#include "platform/media/fight_cue.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "play/damage_value.h"
#include "play/level_listener.h"
#include "play/living_thing.h"

/// A copy of one of the enemy templates that the level construction places. Facing left is a
/// half turn about the vertical axis, so a displacement along its own x axis always moves it
/// forward. Edge triggers turn it while patrolling and stop it while chasing. A killed enemy
/// counts as a kill and disappears after `deadTimerBeforeDisappear` seconds. Drawing reads its
/// attacks through FightCue: the wind-up while in ATTACK and the moment its blow fell.
class Enemy : public LivingThing, public mir::FightCue {
  MIR_COMPONENT(Enemy)
 public:
  /// The states of the machine.
  enum State : std::int32_t { PATROL = 0, CHASE = 1, ATTACK = 2, PlayerDead = 3 };

  /// Animation parameters on the same object (looked up at start).
  mir::Ref<mir::Animator> anim;
  /// The layers that the enemy's line casts see (authored).
  mir::LayerMask mask = 0;
  /// What the enemy chases and attacks.
  mir::Ref<mir::Object> target;
  /// Travel in units per second, while patrolling and chasing.
  float speed = 3.0f;
  /// Length of the sight line.
  float sightRange = 10.0f;
  /// Length of the attack line; the hit reaches attackRange + 0.5.
  float attackRange = 4.0f;
  /// Game clock time when the current attack began.
  float startAttack = 0.0f;
  /// Seconds from the start of an attack to its hit.
  float attackTime = 3.0f;
  /// Facing: true when facing right.
  bool faceRight = true;
  /// +1 when facing right, -1 when facing left.
  int direction = 1;
  /// Physics body on the same object (looked up at start).
  mir::Ref<mir::Rigidbody> rb;
  /// Seconds without sight after which a chase is given up (authored).
  float timeToStopChasing = 0.0f;
  /// Game clock time when the target was last seen.
  float startChasingTime = 0.0f;
  /// Cleared by an edge trigger during a chase; set again by every patrol step.
  bool canChase = true;
  /// The damage table (authored, shared).
  std::shared_ptr<DamageValue> CharacterDamage;
  /// Damage of one attack; replaced at start by the damage table's row.
  float damage = 2.0f;
  /// When set, the next patrol step takes the heroine as its target and starts a chase.
  /// Nothing sets it.
  bool tookHit = false;
  /// Seconds from death until the enemy is removed.
  float deadTimerBeforeDisappear = 3.0f;
  /// No behaviour reads it.
  int hits = 0;
  /// The scene's level manager (found at start).
  mir::Ref<LevelListener> levelManager;
  /// The collider on the same object (looked up at start; switched off at death).
  mir::Ref<mir::Collider> mcollider;
  /// The machine's state.
  State state = PATROL;

  /// The base step, then the damage from the damage table, the lookups, PATROL, layer "Enemy".
  void onStart() override;
  /// One step of the state machine.
  void onPhysicsStep() override;

  /// The damage-table row of `Character`.
  [[nodiscard]] float getDamage() const;
  /// Ignored once dead (but "hurt" still plays).
  void TakeHit(float damage) override;
  /// Freezes the body, switches the collider off, counts the kill and disappears later.
  void Die() override;

  /// An edge trigger: a patrol turns toward the platform's middle, a chase stops.
  void HitTheTrigger(bool triggerLeft);
  void FaceRight();
  /// Faces left: a half turn about the vertical axis.
  void FaceLeft();

  /// Waits `deadTimerBeforeDisappear` seconds of game time, then removes the enemy.
  mir::Routine DieCo();

  /// How far the current attack has wound up toward its hit (0 to 1); negative outside ATTACK
  /// and once dead.
  [[nodiscard]] float windUpFraction() const override;
  /// When the last wound-up attack swung at its target; negative before the first.
  [[nodiscard]] double lastBlowTime() const override;

 private:
  void Flip();
  /// The level manager's flag; true without a level manager.
  [[nodiscard]] bool enemiesCanMove() const;
  void patrol(mir::Vec2 sightEnd);
  void chase(mir::Vec2 attackEnd);
  void attack();
  /// The first collider on `mask` along the segment, as its object.
  [[nodiscard]] mir::Object* cast(mir::Vec2 from, mir::Vec2 to) const;
  [[nodiscard]] mir::Vec2 position2() const { return object().position().xy(); }
  void stepForward();

  /// Game time of the last blow, for drawing only: no behaviour reads it.
  float blowTime_ = -1.0f;
};

#pragma once
// Living things: every actor of a level that can be hurt and can die (the heroine, the enemies).

#include <cstdint>
#include <memory>

#include "platform/engine/engine.h"
#include "platform/media/meter.h"
#include "play/health.h"
#include "play/i_damageable.h"

/// An actor with a current health, a maximum health, a dead flag and a character number. The
/// character number selects the row of the health table (and, for enemies, of the damage
/// table) that the actor uses, so all enemy kinds share one pair of balance tables.
///
/// Overridable steps, in this order: the start-up step (onStart), TakeHit, Die.
class LivingThing : public mir::Component, public IDamageable, public mir::Meter {
  MIR_COMPONENT(LivingThing)
 public:
  /// Which row of the health and damage tables an actor uses. The first 24 values name the
  /// enemy kinds (families E and G, kinds 1 to 4, tiers X, Y, Z); the last six have no row.
  // clang-format off
  enum CharacterNumber : std::int32_t {
    E1X = 0, E2X, E3X, E4X, G1X, G2X, G3X, G4X,
    E1Y, E2Y, E3Y, E4Y, G1Y, G2Y, G3Y, G4Y,
    E1Z, E2Z, E3Z, E4Z, G1Z, G2Z, G3Z, G4Z,
    L20, L21, L22, L23, L24, L25,
  };
  // clang-format on

  /// Maximum health, set by the start-up step; every refill is capped at it.
  float startingHealth = 0.0f;
  /// The health table this actor reads (authored, shared).
  std::shared_ptr<Health> CharacterHealth;
  /// The row of the tables this actor uses (authored).
  CharacterNumber Character = E1X;

 protected:
  /// Current health.
  float health = 0.0f;

 public:
  /// Set once the actor has died; only a revived heroine clears it again.
  bool dead = false;

  /// Maximum and current health from the health table.
  void onStart() override;
  /// Subtracts `damage` (also when dead); at zero or below a living actor dies.
  void TakeHit(float damage) override;
  /// Marks the actor dead and removes its scene object at once.
  virtual void Die();

  /// The health-table row of `Character`: 0 for a number without a row or without a table.
  [[nodiscard]] float getHealth() const;
  /// Current health (read by tests, the kill zone and the tools).
  [[nodiscard]] float currentHealth() const noexcept { return health; }
  /// Health left as a fraction of the starting health (the bar over an enemy).
  [[nodiscard]] float meterFraction() const override {
    return startingHealth > 0.0f ? health / startingHealth : 0.0f;
  }
};

/// The row of `number` in `table`: the field named like the number for 0..23, else 0. A missing
/// table for a number with a row writes the null-reference log line of `owner` and gives 0.
[[nodiscard]] float characterTableLookup(const mir::Component& owner, const CharacterTable* table,
                                         LivingThing::CharacterNumber number);

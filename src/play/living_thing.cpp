/*
 * Fills health from a table row and turns damage into one death.
 */
#include "play/living_thing.h"

#include "play/play_common.h"

float characterTableLookup(const mir::Component& owner, const CharacterTable* table,
                           LivingThing::CharacterNumber number) {
  const int n = static_cast<int>(number);
  // Tested before the table, so a number without a row gives 0 silently even when the table is
  // missing.
  if (n < 0 || n >= CharacterTable::kRows) return 0.0f;
  if (table == nullptr) {
    owner.log(playlog::kNullError);
    return 0.0f;
  }
  return table->row(n);
}

float LivingThing::getHealth() const {
  return characterTableLookup(*this, CharacterHealth.get(), Character);
}

void LivingThing::onStart() {
  startingHealth = getHealth();
  health = startingHealth;
}

void LivingThing::TakeHit(float damage) {
  health -= damage;
  // The dead check keeps later hits from running Die again.
  if (health <= 0.0f && !dead) {
    health = 0.0f;
    Die();
  }
}

void LivingThing::Die() {
  dead = true;
  engine().remove(object());
}

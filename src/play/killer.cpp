#include "play/killer.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/collider.h"
#include "play/player.h"
#include "progress/character_data.h"

void Killer::onTriggerEnter(mir::Collider& other) {
  mir::Object& fallen = other.object();
  if (fallen.compareTag("Player")) {
    if (Player* heroine = fallen.get<Player>()) {
      // The record's health, but never less than what she has now: after a revive her health
      // (the table maximum) can exceed the record's value, and the zone must still kill her.
      const float recordHealth = heroine->PlayerInfo ? heroine->PlayerInfo->getHealth() : 0.0f;
      const float current = std::max(heroine->currentHealth(), 0.0f);
      const float amount = std::max(std::trunc(recordHealth), std::ceil(current));
      heroine->DecreaseHealthBy(static_cast<int>(amount));
    }
    return;
  }
  if (LivingThing* living = fallen.get<LivingThing>()) {
    living->TakeHit(living->startingHealth);
    return;
  }
  engine().remove(fallen);
}

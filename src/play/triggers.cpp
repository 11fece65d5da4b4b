/*
 * Tells an enemy, in each step it stays inside, which platform end it has reached.
 */
#include "play/triggers.h"

#include "platform/physics/collider.h"
#include "play/enemy.h"
#include "play/play_common.h"

void Triggers::onTriggerStay(mir::Collider& other) {
  mir::Object& inside = other.object();
  if (!playlayers::on(inside, "Enemy")) return;
  if (Enemy* enemy = inside.get<Enemy>()) enemy->HitTheTrigger(leftTrigger);
}

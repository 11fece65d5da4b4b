#include "play/weapon.h"

#include "platform/physics/physics_world.h"
#include "play/enemy.h"
#include "play/play_common.h"
#include "play/player.h"
#include "progress/weapon_data.h"

void Weapon::onStart() {
  if (!weaponInfo) {
    log(playlog::kNullError);
    return;
  }
  weaponInfo->updateData();
  damage = getDamage();
}

float Weapon::getDamage() const {
  return weaponInfo ? weaponInfo->getWeaponDamage() : damage;
}

mir::StrikeCue Weapon::lastStrike() const {
  mir::StrikeCue cue;
  // A weapon that never fired still has the 0 it started with.
  if (nextShotTime > 0.0f) cue.at = static_cast<double>(nextShotTime - msBetweenShots / 1000.0f);
  const mir::Object& self = object();
  cue.from = self.position().xy();
  cue.to = cue.from + self.right() * meleeRange;
  return cue;
}

void Weapon::Shoot(Player* player) {
  if (!(time() > nextShotTime)) return;
  nextShotTime = time() + msBetweenShots / 1000.0f;
  if (player != nullptr) player->AttackWithWeapon();
  const mir::PhysicsWorld* world = mir::PhysicsWorld::of(engine());
  if (world == nullptr) {
    log(playlog::kNullError);
    return;
  }
  // The weapon is a child of the heroine, so its own x axis points the way she faces.
  const mir::Object& self = object();
  const mir::Vec2 from = self.position().xy();
  const mir::Vec2 to = from + self.right() * meleeRange;
  for (const mir::RaycastHit& hit : world->linecastAll(from, to)) {
    // Only enemies are hurt; the heroine and objects without a living thing are skipped.
    if (auto* enemy = dynamic_cast<Enemy*>(hit.object().get<LivingThing>())) enemy->TakeHit(damage);
  }
}

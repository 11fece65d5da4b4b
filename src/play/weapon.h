#pragma once
// A weapon: one attack is a line cast of fixed length along the weapon's facing; every enemy on
// the line takes the weapon's damage.

#include <memory>

#include "platform/engine/engine.h"
#include "platform/media/fight_cue.h"

class Player;
class weaponData;

/// On each weapon template. Melee and ranged weapons attack the same way: there are no
/// projectiles.
class Weapon : public mir::Component {
  MIR_COMPONENT(Weapon)
 public:
  /// A point in the template; no behaviour reads it.
  mir::Ref<mir::Object> muzzle;
  /// Marks ranged weapons; no behaviour reads it.
  bool isRangedWeapon = false;
  /// Cooldown between two shots, in milliseconds.
  float msBetweenShots = 100.0f;
  /// Carried; no behaviour reads it.
  float muzzleVelocity = 35.0f;
  /// Damage of one hit; replaced from `weaponInfo` when the weapon starts.
  float damage = 1.0f;
  /// Carried; no behaviour reads it.
  float lifeTime = 2.0f;
  /// Length of the hit line, in world units.
  float meleeRange = 1.0f;
  /// Id, shown name, animation trigger name and damage (authored, shared).
  std::shared_ptr<weaponData> weaponInfo;
  /// Game clock time after which the next shot may fire.
  float nextShotTime = 0.0f;

  /// Refreshes `weaponInfo` from the record and takes its damage.
  void onStart() override;
  /// One attack attempt by `player` (nothing during the cooldown).
  void Shoot(Player* player);
  /// The damage of `weaponInfo`.
  [[nodiscard]] float getDamage() const;
  /// The last shot, for drawing: when it fired (the cooldown's start) and the hit line as the
  /// weapon stands now.
  [[nodiscard]] mir::StrikeCue lastStrike() const;
};

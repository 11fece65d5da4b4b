#pragma once
// Equips the heroine with the weapon chosen for her tier and forwards her attacks to it.

#include <vector>

#include "platform/engine/engine.h"

class Player;
class Weapon;

/// One per level scene. It polls for the heroine's "GunHold" and equips the chosen weapon one
/// frame after a new heroine appears.
class WeaponController : public mir::Component {
  MIR_COMPONENT(WeaponController)
 public:
  /// Every weapon of the game, in authored order.
  std::vector<mir::Ref<Weapon>> allWeapons;
  /// The object tagged "GunHold" inside the current heroine.
  mir::Ref<mir::Object> gunHold;
  /// The weapon copy that the heroine holds.
  mir::Ref<Weapon> selectedWeapon;
  /// A new gun hold was found; the weapon is equipped on the next frame.
  bool refreshed = false;
  /// Index into `allWeapons` of the weapon to equip.
  int selectedWeaponIndex = 0;
  /// The heroine.
  mir::Ref<Player> player;

  /// Finds the gun hold and the heroine, and equips the weapon.
  void onFrame() override;
  /// Equips the chosen weapon at the gun hold.
  void selectWeapon();
  /// The chosen weapon's template (recording its index), or null when none matches.
  Weapon* GetSelecetdWeapon();
  /// Forwards an attack to the held weapon.
  void Shoot();
};

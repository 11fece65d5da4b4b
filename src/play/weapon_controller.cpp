/*
 * Waits for an object tagged "GunHold", then equips a copy of the weapon the record names and
 * passes attacks to it. The work spans two frames: one finds the hold, the next equips. An empty
 * hold reference starts the cycle again.
 */
#include "play/weapon_controller.h"

#include <string>

#include "platform/media/sprite.h"
#include "play/play_common.h"
#include "play/player.h"
#include "play/weapon.h"
#include "progress/save_data.h"
#include "progress/weapon_data.h"

namespace {

/// The record's weapon choice for the tier of heroine `heroineId`, or null when the id names
/// no tier.
const std::optional<std::string>* chosenWeaponId(const PlayerData& record,
                                                 const std::string& heroineId) {
  // The first letter found wins, in the order x, y, z: "isisy" has no x, so it takes the y choice.
  if (heroineId.find('x') != std::string::npos) return &record.selectedXweaponID;
  if (heroineId.find('y') != std::string::npos) return &record.selectedYweaponID;
  if (heroineId.find('z') != std::string::npos) return &record.selectedZweaponID;
  return nullptr;
}

}  // namespace

void WeaponController::onFrame() {
  if (!gunHold) {
    mir::Object* hold = engine().findWithTag("GunHold");
    if (hold == nullptr) return;
    gunHold = hold;
    // Equipping waits one frame so that the lookup at the end of this method can set `player`
    // first; selectWeapon needs her for the animation trigger.
    refreshed = true;
  } else if (refreshed) {
    selectWeapon();
    refreshed = false;
  }
  if (!player) player = engine().findComponent<Player>();
}

Weapon* WeaponController::GetSelecetdWeapon() {
  if (allWeapons.empty()) return nullptr;
  const saveData* save = saveData::Instance.get();
  if (save == nullptr) {
    log(playlog::kNullError);
    return nullptr;
  }
  const PlayerData& record = save->mData;
  const std::string heroineId = record.selectedPlayer.value_or(std::string());
  for (std::size_t i = 0; i < allWeapons.size(); ++i) {
    const std::optional<std::string>* chosen = chosenWeaponId(record, heroineId);
    if (chosen == nullptr) continue;
    Weapon* entry = allWeapons[i].get();
    if (entry == nullptr || !entry->weaponInfo || !chosen->has_value()) continue;
    if (entry->weaponInfo->getWeaponId() == **chosen) {
      selectedWeaponIndex = static_cast<int>(i);
      return entry;
    }
  }
  return nullptr;
}

void WeaponController::selectWeapon() {
  // Only the recorded index matters here. Without a match the earlier index stands, initially 0,
  // so the first weapon in the list is equipped.
  GetSelecetdWeapon();
  mir::Object* hold = gunHold.get();
  const bool inRange =
      selectedWeaponIndex >= 0 && selectedWeaponIndex < static_cast<int>(allWeapons.size());
  const Weapon* source =
      inRange ? allWeapons[static_cast<std::size_t>(selectedWeaponIndex)].get() : nullptr;
  if (hold == nullptr || source == nullptr) {
    log(playlog::kNullError);
    return;
  }
  Weapon& copy = engine().instantiate(*source, hold->position(), hold->rotationY());
  selectedWeapon = &copy;
  mir::Object& weaponObject = copy.object();
  // The copy becomes a sibling of the hold, under the same parent, not its child.
  weaponObject.setParent(hold->parent());
  if (copy.weaponInfo) weaponObject.setName(copy.weaponInfo->getWeaponId());
  if (mir::Sprite* sprite = weaponObject.get<mir::Sprite>()) sprite->setEnabled(false);
  if (Player* heroine = player.get()) {
    if (copy.weaponInfo) heroine->SelectWepon(copy.weaponInfo->getAnimatorTriggerName());
  } else {
    log(playlog::kNullError);
  }
}

void WeaponController::Shoot() {
  // The cooldown is checked inside the weapon. A null player is accepted there: the shot still
  // happens, without the attack animation.
  if (Weapon* weapon = selectedWeapon.get()) weapon->Shoot(player.get());
}

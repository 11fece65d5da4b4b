/*
 * Ties one weapon item to the record's three selection slots. The item's id, copied from the asset
 * at start, decides both whether the mark shows and which slot a click writes. A click changes
 * only the record and its own mark; other items notice by comparing again on their next frame.
 */
#include "menus/weapons_selection.h"

#include "platform/codec/json_writer.h"
#include "platform/ui/widget.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"

void weaponsSelection::onCreate() {
  Instance = this;
}

void weaponsSelection::onEnable() {
  checkSelection();
}

void weaponsSelection::onStart() {
  if (!weaponInfo) return log("NULL ERROR HANDELED CHECK IT OUT");
  weaponInfo->updateData();
  ShowenName = weaponInfo->getWeaponShowenName();
  mir::setText(weaponNameText, ShowenName);
  weaponId = weaponInfo->getWeaponId();
  mir::setColour(InfoText, mir::Colour::white());
  mir::setText(InfoText, "Damage: " + mir::formatFloatShortest(weaponInfo->getWeaponDamage()) +
                             "\nPrice: " + std::to_string(weaponInfo->getWeaponPrice()));
  mir::setText(butitfirsttext, " Unlock this weapon to select it ");
  // The first enabling came before the id was known; the mark is right from the first frame.
  checkSelection();
}

void weaponsSelection::onFrame() {
  checkSelection();
}

// An id matching any of the three slots shows the mark; without save data it is hidden.
void weaponsSelection::checkSelection() {
  bool selected = false;
  if (saveData::Instance) {
    const PlayerData& r = saveData::Instance->mData;
    selected = r.selectedXweaponID == weaponId || r.selectedYweaponID == weaponId ||
               r.selectedZweaponID == weaponId;
  }
  mir::setActive(selectionMark, selected);
}

void weaponsSelection::selectWeapon() {
  // `checkWeaponLock` answers true for an unlocked weapon. A missing game manager therefore leads
  // to the unlock dialog, as a locked weapon does.
  if (GameManager::Instance && GameManager::Instance->checkWeaponLock(weaponId)) {
    if (saveData::Instance) {
      // The slot comes from the letters in the id, tried as x, then y, then z: "w2y" goes to the y
      // slot. An id holding both x and y would go to the x slot, and one with none of them changes
      // nothing.
      PlayerData& r = saveData::Instance->mData;
      if (weaponId.find('x') != std::string::npos)
        r.selectedXweaponID = weaponId;
      else if (weaponId.find('y') != std::string::npos)
        r.selectedYweaponID = weaponId;
      else if (weaponId.find('z') != std::string::npos)
        r.selectedZweaponID = weaponId;
    }
  } else {
    mir::setActive(buyitfirst, true);
  }
  checkSelection();
}

/*
 * Runs one shop item from its start to its sale. At start the item copies name, id and price out
 * of its asset, and the lock, the payment and `Buy` then work from those copies. A sale passes an
 * ownership check, then the payment, then the grant, and stops at the first step that refuses.
 * Coins are read from the save record but changed through the game manager.
 */
#include "menus/shop_controller.h"

#include "platform/codec/json_writer.h"
#include "platform/ui/widget.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "services/analytics/data_analysis.h"

namespace {

constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";

}  // namespace

void shopController::onCreate() {
  Instance = this;
}

void shopController::onStart() {
  const bool infoLine = InfoText && youUnlockeditText;
  // The weapon is tested first here, in `owned` and in `Buy`; the three must agree, or an item
  // with both assets would show one thing and sell another.
  if (weaponInfo) {
    weaponInfo->updateData();
    ShowenName = weaponInfo->getWeaponShowenName();
    itemId = weaponInfo->getWeaponId();
    cost = weaponInfo->getWeaponPrice();
    if (infoLine) {
      InfoText->setColour(mir::Colour::white());
      InfoText->setText("Damage: " + mir::formatFloatShortest(weaponInfo->getWeaponDamage()) +
                        "\nPrice: " + std::to_string(cost));
    }
  } else if (characterInfo) {
    characterInfo->updateData();
    ShowenName = characterInfo->getCharacteShowenName();
    itemId = characterInfo->getcharacterId();
    cost = characterInfo->getCharactePrice();
    if (infoLine)
      InfoText->setText("Health: " + mir::formatFloatShortest(characterInfo->getHealth()) +
                        "\nPrice: " + std::to_string(cost));
  }
  change_lock_image();
}

// `checkWeaponLock` and `checkCharacterLock` answer true for an item that is already unlocked.
// Without a game manager a weapon or heroine counts as not owned, while a key pack always counts
// as owned and so shows no lock.
bool shopController::owned() const {
  const GameManager* manager = GameManager::Instance.get();
  if (weaponInfo) return manager != nullptr && manager->checkWeaponLock(itemId);
  if (characterInfo) return manager != nullptr && manager->checkCharacterLock(itemId);
  return true;
}

void shopController::change_lock_image() {
  if (!lock_image) return log(kNullError);
  mir::setActive(lock_image, !owned());
}

// True means the coins are already gone, so the caller must grant the item next. With a cost of
// 100, exactly 100 coins are enough and 99 are not. Without save data the player counts as having
// 0 coins.
bool shopController::checkPayment() {
  const int coins = saveData::Instance ? saveData::Instance->mData.TotalCoins : 0;
  if (coins >= cost && GameManager::Instance) {
    GameManager::Instance->DecreaseCoinBy(cost);
    return true;
  }
  mir::setText(nomoneyText, "Sorry no enough coins");
  mir::setActive(nomoney, true);
  return false;
}

void shopController::Buy() {
  if (!GameManager::Instance) return log(kNullError);
  GameManager& manager = *GameManager::Instance;
  if (weaponInfo) {
    // Ownership is checked before payment, so a click on an owned item costs nothing.
    if (manager.checkWeaponLock(itemId)) {
      mir::setText(youHaveitText, "You unlocked this Weapon before");
      mir::setActive(youHaveit, true);
      return;
    }
    if (!checkPayment()) return;
    manager.unlockWeapon(itemId);
  } else if (characterInfo) {
    if (manager.checkCharacterLock(itemId)) {
      mir::setText(youHaveitText, "You unlocked this character before");
      mir::setActive(youHaveit, true);
      return;
    }
    if (!checkPayment()) return;
    manager.unlockCharacter(itemId);
  } else {
    // Key packs have no ownership check and can be bought again and again.
    if (!checkPayment()) return;
    manager.IncreaseLifeKeyBy(amount);
    if (dataAnalysis::instance) dataAnalysis::instance->buyLifeKeys(amount);
    mir::setText(youUnlockeditText,
                 "Congratulations You bought " + std::to_string(amount) + " Lifekeys");
    mir::setActive(youUnlockedit, true);
    return;
  }
  change_lock_image();
  mir::setText(youUnlockeditText, "Congratulations you unlocked " + ShowenName);
  mir::setActive(youUnlockedit, true);
}

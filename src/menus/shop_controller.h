#pragma once
// One item of the coin shop: a heroine, a weapon or a pack of life keys.

#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/text.h"
#include "progress/character_data.h"
#include "progress/weapon_data.h"

/// A shop item. A weapon asset makes it a weapon item, else a heroine asset a heroine item,
/// else it is a key item that carries its pack size and price itself. When it starts it shows
/// its line of damage or health and price and its lock; `Buy` takes the coins (and saves)
/// before it grants the item (and saves again) and shows one of three dialogs.
class shopController : public mir::Component {
  MIR_COMPONENT(shopController)
 public:
  /// Set to each item at its creation; nothing reads it.
  static inline mir::Ref<shopController> Instance;

  /// The weapon of a weapon item.
  std::shared_ptr<weaponData> weaponInfo;
  /// The heroine of a heroine item.
  std::shared_ptr<characterData> characterInfo;
  /// Keys in the pack (key items).
  int amount = 0;
  /// Price in coins: set for key items, taken from the asset for the others.
  int cost = 0;
  /// The dialog that tells that the item is already owned.
  mir::Ref<mir::Object> youHaveit;
  /// The dialog that confirms a sale.
  mir::Ref<mir::Object> youUnlockedit;
  /// The dialog that tells that the coins do not suffice.
  mir::Ref<mir::Object> nomoney;
  /// The texts of those three dialogs.
  mir::Ref<mir::Text> youHaveitText;
  mir::Ref<mir::Text> youUnlockeditText;
  mir::Ref<mir::Text> nomoneyText;
  /// The item's line of damage or health and price.
  mir::Ref<mir::Text> InfoText;
  /// The item's display name, replaced by the asset's.
  std::string ShowenName = "The name the user will see";
  /// The item's id, replaced by the asset's.
  std::string itemId = "the name for the event ";
  /// Authored note; not read.
  std::string info;
  /// Authored flag; not read.
  bool shopScene = true;
  /// A lock shown over an item that is not owned.
  mir::Ref<mir::Object> lock_image;

  void onCreate() override;
  /// Takes name, id and price from the asset, writes the info line, shows the lock.
  void onStart() override;

  /// The item's buy button.
  void Buy();
  /// Shows the lock exactly when the item is not owned.
  void change_lock_image();

 private:
  /// Takes `cost` coins when the player has them; otherwise shows the not-enough-coins dialog.
  bool checkPayment();
  [[nodiscard]] bool owned() const;
};

#pragma once
// A weapon on the selection screen: shows its name, damage and price and its selection mark,
// and on a click makes it the weapon of its tier (or asks to unlock it first).

#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/text.h"
#include "progress/weapon_data.h"

/// One weapon item. Its mark shows exactly when the record's slot of its tier holds it: it is
/// refreshed when the item is enabled, when it starts (the first enabling comes before the item
/// has taken its id from the asset), when it is clicked and every frame it is shown, so choosing
/// another weapon of the tier takes the mark off this one at once.
class weaponsSelection : public mir::Component {
  MIR_COMPONENT(weaponsSelection)
 public:
  /// Set to each item at its creation; nothing reads it.
  static inline mir::Ref<weaponsSelection> Instance;

  /// The weapon of this item.
  std::shared_ptr<weaponData> weaponInfo;
  /// Replaced by the asset's name when the item starts.
  std::string ShowenName = "The name the user will see";
  /// Replaced by the asset's id when the item starts.
  std::string weaponId = "the name for the event ";
  /// Shows the name.
  mir::Ref<mir::Text> weaponNameText;
  /// Shows damage and price.
  mir::Ref<mir::Text> InfoText;
  /// The dialog that asks to unlock the weapon first, and its text.
  mir::Ref<mir::Object> buyitfirst;
  mir::Ref<mir::Text> butitfirsttext;
  /// The selection mark of this item.
  mir::Ref<mir::Object> selectionMark;

  void onCreate() override;
  /// Refreshes the mark.
  void onEnable() override;
  /// Takes name, id, damage and price from the asset, then refreshes the mark.
  void onStart() override;
  /// Refreshes the mark.
  void onFrame() override;

  /// The item's click.
  void selectWeapon();

 private:
  void checkSelection();
};

#pragma once
// A heroine on the selection screen: shows her name and health and her selection mark, and on
// a click chooses her (or asks to buy her first).

#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/ui/text.h"
#include "progress/character_data.h"

/// One heroine item. The choice goes into the record only; it reaches the save file with the
/// next save. Its mark shows exactly when the record's heroine is this one: it is refreshed when
/// the item is enabled, when it is clicked and every frame it is shown.
class CharacterSelect : public mir::Component {
  MIR_COMPONENT(CharacterSelect)
 public:
  /// Set to each item at its creation; nothing reads it.
  static inline mir::Ref<CharacterSelect> Instance;

  /// The heroine of this item.
  std::shared_ptr<characterData> characterInfo;
  /// Replaced by the asset's name.
  std::string ShowenName = "The name the user will see";
  /// Replaced by the asset's id.
  std::string characterId = "the name for the event ";
  /// Shows the name.
  mir::Ref<mir::Text> characterNameText;
  /// Shows the health.
  mir::Ref<mir::Text> InfoText;
  /// The dialog that asks to buy the heroine first, and its text.
  mir::Ref<mir::Object> buyitfirst;
  mir::Ref<mir::Text> buyitfirsttext;
  /// The selection mark of this item.
  mir::Ref<mir::Object> selectionMark;

  /// Takes id, name and health from the asset.
  void onCreate() override;
  /// Refreshes the mark.
  void onEnable() override;
  void onFrame() override;

  /// The item's click.
  void selectCharcter();

 private:
  void checkSelection();
};

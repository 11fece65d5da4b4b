/*
 * Ties one heroine's item to the save record: creation copies her id and texts from the asset, and
 * the mark then follows from comparing that id with the recorded choice. A click changes the
 * record only when the game manager passes the heroine.
 */
#include "menus/character_select.h"

#include "platform/codec/json_writer.h"
#include "platform/ui/widget.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"

void CharacterSelect::onCreate() {
  Instance = this;
  if (!characterInfo) return log("NULL ERROR HANDELED CHECK IT OUT");
  characterInfo->updateData();
  characterId = characterInfo->getcharacterId();
  ShowenName = characterInfo->getCharacteShowenName();
  mir::setText(characterNameText, ShowenName);
  mir::setText(InfoText, "Health: " + mir::formatFloatShortest(characterInfo->getHealth()));
}

void CharacterSelect::onEnable() {
  checkSelection();
}

void CharacterSelect::onFrame() {
  // Choosing another heroine takes the mark off this one at once.
  checkSelection();
}

void CharacterSelect::checkSelection() {
  const bool selected =
      saveData::Instance && saveData::Instance->mData.selectedPlayer == characterId;
  mir::setActive(selectionMark, selected);
}

void CharacterSelect::selectCharcter() {
  // True lets the heroine be chosen; a missing game manager leads to the buying dialog, just as
  // false does.
  if (GameManager::Instance && GameManager::Instance->checkCharacterLock(characterId)) {
    if (saveData::Instance) saveData::Instance->mData.selectedPlayer = characterId;
  } else {
    mir::setText(buyitfirsttext, "You need to buy this character to select it ");
    mir::setActive(buyitfirst, true);
  }
  checkSelection();
}

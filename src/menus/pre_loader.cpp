/*
 * Starts the first scene change when the component starts; without a level selector it only logs.
 */
#include "menus/pre_loader.h"

#include "loading/level_selector.h"

void PreLoader::onStart() {
  if (!LevelSelector::Instance) return log("NULL ERROR HANDELED CHECK IT OUT");
  LevelSelector::Instance->LoadLevel(mainMenuLevelName);
}

/*
 * Sets up the map screen from the save record and turns clicks into scene loads. Creation and
 * start read the record to set the locks; a click on the Grass map reads it again, so a map opened
 * meanwhile is let through. Starting a level leaves its number in the save object and loads a
 * shared scene, while other names are loaded as scenes directly.
 */
#include "menus/level_controller.h"

#include <charconv>

#include "loading/level_selector.h"
#include "menus/ui_handler.h"
#include "platform/ui/widget.h"
#include "progress/clamped_int.h"
#include "progress/save_data.h"
#include "services/ads/show_ads.h"
#include "services/analytics/data_analysis.h"

namespace {

constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";
/// The reward number of the video that opens the Grass map.
constexpr int kGrassMapReward = 4;

bool grassOpen() {
  // Despite its name, a true lockOfGrassMap means the map is open; without a save object the map
  // counts as closed.
  return saveData::Instance && saveData::Instance->mData.lockOfGrassMap;
}

void showPanel(const std::vector<mir::Ref<mir::Object>>& panels, std::size_t i, bool shown) {
  if (i < panels.size()) mir::setActive(panels[i], shown);
}

/// The decimal number that `text` holds in full, or 0 when it holds none.
int levelNumberOf(std::string_view text) {
  // "12" gives 12; "12a" stops before the end and gives 0, as do empty text and a number too large
  // for int.
  int n = 0;
  const char* last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), last, n);
  return ec == std::errc() && ptr == last ? n : 0;
}

}  // namespace

void LevelController::onCreate() {
  Instance = this;
  getLock();
}

void LevelController::onStart() {
  if (!grassOpen()) mir::setActive(grassMapLock, true);
}

// With a highest level of 3, button 2 (level 3) is left alone and button 3 (level 4) is locked.
// Buttons are only switched off here, and a missing save object counts as 0, which locks them all.
void LevelController::getLock() {
  const int maxLevel = saveData::Instance ? saveData::Instance->mData.maxLevelReached : 0;
  for (std::size_t i = 0; i < NormalMapsButtons.size(); ++i)
    if (static_cast<long long>(maxLevel) < static_cast<long long>(i) + 1)
      mir::setInteractable(NormalMapsButtons[i], false);
}

void LevelController::selectGrassMap(const mir::Ref<mir::Object>& closeObject) {
  if (grassOpen()) {
    mir::setActive(closeObject, false);
    mir::setActive(GrassMap, true);
    if (uiHandler::Instance)
      uiHandler::Instance->changeScreenName("Grass_Map");
    else
      log(kNullError);
    return;
  }
  mir::setText(wantToUnlockItText, " Watch 1 Video to Unlock the Map ?");
  if (mir::Button* confirm = wantToUnlockItButton.get()) {
    // One binding at a time, so one click asks for one video however often this is called.
    confirm->onClick().clear();
    // The click handler tests this reference when it runs, so a click does nothing once it no
    // longer resolves to a controller.
    mir::Ref<LevelController> self = this;
    confirm->onClick().add([self] {
      if (LevelController* controller = self.get()) controller->buyGrassMap();
    });
  }
  mir::setActive(UnlockItFirst, false);
  mir::setActive(wantToUnlockIt, true);
}

void LevelController::buyGrassMap() {
  if (!showAds::Instance) return log(kNullError);
  showAds::Instance->showRewardAd(kGrassMapReward);
}

void LevelController::gotoShop() {
  if (!LevelSelector::Instance) return log(kNullError);
  LevelSelector::Instance->LoadLevel("Shop");
}

void LevelController::goright() {
  mir::setInteractable(rightButton, false);
  showPanel(switchPanels, 0, false);
  showPanel(switchPanels, 1, true);
  mir::setInteractable(LeftButton, true);
}

void LevelController::goleft() {
  mir::setInteractable(LeftButton, false);
  showPanel(switchPanels, 1, false);
  showPanel(switchPanels, 0, true);
  mir::setInteractable(rightButton, true);
}

void LevelController::loadLevel(const std::string& l) {
  // Any name with a leading L is taken as a level: "L12" stores 12 and loads "Levels". The number
  // must be stored first, as the load is given only the scene name.
  if (!l.empty() && l.front() == 'L') {
    if (!saveData::Instance) return log(kNullError);
    saveData& save = *saveData::Instance;
    save.currentLevelNumber = levelNumberOf(std::string_view(l).substr(1));
    if (dataAnalysis::instance) dataAnalysis::instance->setLevel_StartEvent(l);
    save.mData.numberOfPlayedGames = addClamped(save.mData.numberOfPlayedGames, 1);
    if (!LevelSelector::Instance) return log(kNullError);
    LevelSelector::Instance->LoadLevel("Levels");
    return;
  }
  if (!LevelSelector::Instance) return log(kNullError);
  LevelSelector::Instance->LoadLevel(l);
}

/*
 * Keeps a scene's screen in step with the save record and passes the player's requests on. Text
 * refreshes read coins and keys straight from the record each time, so no count is cached here and
 * callers change the record first. The weapon video panel is driven by which weapons the game
 * manager reports as owned. Scene loads, adverts and analytics are handed to their own components,
 * and each call is dropped when its component is absent.
 */
#include "menus/ui_handler.h"

#include <algorithm>

#include "loading/level_selector.h"
#include "platform/ui/widget.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "services/ads/show_ads.h"
#include "services/analytics/data_analysis.h"

namespace {

constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";

// Null when there is no save data; callers must check before reading.
const PlayerData* record() {
  return saveData::Instance ? &saveData::Instance->mData : nullptr;
}

// Without a game manager every weapon reads as not owned, so the first offer is shown.
bool owned(const std::string& weaponId) {
  return GameManager::Instance && GameManager::Instance->checkWeaponLock(weaponId);
}

// The videos still to watch for a Head of Dart weapon on offer: those needed (0 reads as
// `neededWhenUnset`, as the video reward counts them) less those watched, between one and all.
int videosLeft(int needed, int neededWhenUnset, int watched) {
  // `all` is at least 1 for the defaults passed here, which keeps the clamp's bounds in order.
  // Needed 0 with default 2 and 1 watched gives 2 - 1 = 1; needed 5 with 7 watched gives -2,
  // raised to 1. The wide type keeps the subtraction from overflowing on extreme saved values.
  const long long all = needed == 0 ? neededWhenUnset : std::max(needed, 1);
  return static_cast<int>(std::clamp<long long>(all - watched, 1, all));
}

void showPage(const std::vector<mir::Ref<mir::Object>>& pages, int index, bool shown) {
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // one.
  if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) return;
  mir::setActive(pages[static_cast<std::size_t>(index)], shown);
}

}  // namespace

void uiHandler::onCreate() {
  Instance = this;
  const std::string& scene = engine().activeSceneName();
  // The "Levels" scene serves many levels, so the level number is reported instead of the scene
  // name: level 4 becomes "L4", and missing save data gives "L0".
  if (scene == "Levels") {
    const int n = saveData::Instance ? saveData::Instance->currentLevelNumber : 0;
    changeScreenName("L" + std::to_string(n));
  } else {
    changeScreenName(scene);
  }
}

void uiHandler::onStart() {
  updateCoins();
  UpdateKeys();
}

void uiHandler::refreshUI() {
  updateCoins();
  UpdateKeys();
}

void uiHandler::updateCoins() {
  log("ïn update coins UI Handler");
  // Tested before the record, so a scene without coin texts does not log a null error.
  if (CoinsTexts.empty()) return;
  const PlayerData* r = record();
  if (r == nullptr) return log(kNullError);
  for (const mir::Ref<mir::Text>& text : CoinsTexts)
    mir::setText(text, std::to_string(r->TotalCoins));
}

void uiHandler::UpdateKeys() {
  log("ïn update lifekeys UI Handler");
  if (keysTexts.empty()) return;
  const PlayerData* r = record();
  if (r == nullptr) return log(kNullError);
  for (const mir::Ref<mir::Text>& text : keysTexts)
    mir::setText(text, std::to_string(r->totalLifeKeys));
}

void uiHandler::loadScene(const std::string& sceneName) {
  if (!LevelSelector::Instance) return log(kNullError);
  LevelSelector::Instance->LoadLevel(sceneName);
}

void uiHandler::changeScreenName(const std::string& name) {
  if (!dataAnalysis::instance) return;
  dataAnalysis::instance->changeScreenName(name);
}

void uiHandler::rightOnList() {
  if (lists.empty()) return;
  const int n = static_cast<int>(lists.size());
  // With three pages, index 2 wraps to 0. The old page is hidden before the new one is shown; with
  // a single page both are page 0, and the other order would leave it hidden.
  if (currentSelectedList == n - 1) {
    showPage(lists, currentSelectedList, false);
    showPage(lists, 0, true);
    currentSelectedList = 0;
  } else if (currentSelectedList >= 0) {
    showPage(lists, currentSelectedList, false);
    ++currentSelectedList;
    showPage(lists, currentSelectedList, true);
  }
}

void uiHandler::leftOnList() {
  if (lists.empty()) return;
  const int n = static_cast<int>(lists.size());
  // The wrap the other way: with three pages, index 0 goes to 2. Hiding comes first here too, for
  // the single-page case.
  if (currentSelectedList == 0) {
    showPage(lists, 0, false);
    showPage(lists, n - 1, true);
    currentSelectedList = n - 1;
  } else if (currentSelectedList <= n - 1) {
    showPage(lists, currentSelectedList, false);
    --currentSelectedList;
    showPage(lists, currentSelectedList, true);
  }
}

void uiHandler::adFailed() {
  mir::setActive(adFailedScreen, true);
}

void uiHandler::closeadFailed() {
  mir::setActive(adFailedScreen, false);
}

void uiHandler::close_grass_lock() {
  mir::setActive(grassLock, false);
}

void uiHandler::disableDoubleCoinsButton() {
  for (const mir::Ref<mir::Object>& button : doubleCoinsButton) mir::setActive(button, false);
}

void uiHandler::updateAdsStauts() {
  const PlayerData* r = record();
  // Done before the panel check below, so a scene with coin offers but no weapon panel still gets
  // its texts.
  if (!coinRewardValueText.empty()) {
    const int coins = r != nullptr ? r->rewardCoinsValue : 0;
    for (const mir::Ref<mir::Text>& text : coinRewardValueText)
      mir::setText(text, "play video for " + std::to_string(coins) + " coins");
  }
  if (!screenOne || !screenTwo) return;
  const auto offer = [this](std::size_t picture, std::string text) {
    // A picture missing from the list leaves the current one in place; the text and pages still
    // change.
    if (w2Images.size() > picture) mir::setPicture(showenImage, w2Images[picture]);
    mir::setText(w2Text, std::move(text));
    mir::setActive(screenOne, true);
    mir::setActive(screenTwo, false);
  };
  // Weapons are offered in the fixed order w2x, w2y, w2z, and the first one not owned ends the
  // method.
  if (!owned("w2x")) return offer(0, "Watch 1 video to unlock Regular Head of Dart weapon");
  if (!owned("w2y")) {
    // Without a record the default of 2 is shown, the same as for a needed count of 0 with none
    // watched.
    const int left = r != nullptr ? videosLeft(r->adsToUnlockW2Y, 2, r->AdsWtoUnlockW2Y) : 2;
    return offer(
        1, "Watch " + std::to_string(left) + " videos to unlock Dark Kill Head of Dart Weapon");
  }
  if (!owned("w2z")) {
    const int left = r != nullptr ? videosLeft(r->adsToUnlockW2Z, 3, r->AdsWtoUnlockW2Z) : 3;
    return offer(2,
                 "Watch " + std::to_string(left) + " videos to unlock Golden Head of Dart Weapon");
  }
  mir::setActive(screenTwo, true);
  mir::setActive(screenOne, false);
}

void uiHandler::CallRewardAd(int rewardNumber) {
  if (!showAds::Instance) return log(kNullError);
  showAds::Instance->showRewardAd(rewardNumber);
}

// Tests the weapons in the same order as `updateAdsStauts`. Keep the two in step, or the video
// requested would not match the weapon named on the panel.
int uiHandler::weaponVideoReward() {
  if (!owned("w2x")) return 3;
  if (!owned("w2y")) return 7;
  if (!owned("w2z")) return 8;
  return 0;
}

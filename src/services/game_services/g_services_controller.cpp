/*
 * Connects a scene's account and share controls to the longer-lived services. Sign-in, cloud and
 * unlock requests are forwarded to the live `gServices`, which in turn calls `changeLoginStatus`
 * through `Instance` when the account state may have changed. Showing achievements and sharing are
 * handled here, directly with the clients.
 */
#include "services/game_services/g_services_controller.h"

#include <iostream>

#include "platform/clients/share_sheet.h"
#include "platform/engine/files.h"
#include "progress/authored_json.h"
#include "services/analytics/data_analysis.h"
#include "services/client_access.h"
#include "services/game_services/achievements_screen.h"
#include "services/game_services/g_services.h"

void gServicesController::onCreate() {
  // The latest controller simply takes over, so a new scene's controls become the ones refreshed.
  Instance = this;
}

void gServicesController::onStart() {
  changeLoginStatus();
}

void gServicesController::changeLoginStatus() {
  // Both buttons are needed: with one missing, neither is touched. Otherwise exactly one of them
  // is shown.
  if (!loginButton || !signoutButton) return;
  const bool signedIn = services::gameServicesClient(engine()).localUserSignedIn();
  loginButton->object().setActive(!signedIn);
  signoutButton->object().setActive(signedIn);
}

// The forwards go to the live game-services component; without one they do nothing.
void gServicesController::readVantryData() {
  if (gServices::Instance) gServices::Instance->readData();
}

void gServicesController::writeDataToVantry() {
  if (gServices::Instance) gServices::Instance->writeData();
}

void gServicesController::signInVantry() {
  if (gServices::Instance) gServices::Instance->signInVantry();
}

void gServicesController::signoutVantry() {
  if (gServices::Instance) gServices::Instance->signOutVantry();
}

void gServicesController::unlockAchievement(const std::string& aID) {
  if (gServices::Instance) gServices::Instance->unlockAchievement(aID);
}

void gServicesController::showAchievementsUI() {
  // Asks the client directly, so this works without a live `gServices`. A player who is not signed
  // in gets the sign-in panel instead.
  if (services::gameServicesClient(engine()).localUserSignedIn()) {
    achievementsScreen::open(engine());
  } else {
    mir::setActive(signinFirstPanel, true);
  }
}

std::string gServicesController::shareLinkSetting() {
  std::string error;
  // A setting that cannot be read is reported on the error stream and gives an empty link, so
  // sharing still goes ahead.
  std::optional<std::string> link = authored::settingText("links.json", "shareLink", error);
  if (!link) {
    std::cerr << "share: " << error << "; the share text carries no link\n";
    return {};
  }
  return *link;
}

void gServicesController::shareGame() {
  log("started sharing process");
  mir::ShareRequest intent;
  intent.action = mir::kActionSend;
  intent.type = kContentType;
  intent.extras.emplace_back(mir::kExtraSubject, kShareSubject);
  intent.extras.emplace_back(mir::kExtraText,
                             std::string(kShareSubject) + " " + shareLinkSetting());
  // Recorded before the share is attempted, so the event counts requests whatever their outcome.
  if (dataAnalysis::instance) dataAnalysis::instance->setSharedGame();
  intent.chooserTitle = kChooserTitle;
  // The result only picks the notice shown to the player.
  const bool shared = services::shareSheet(engine()).share(intent);
  mir::setText(shareNotice, shared ? kCopiedNotice : kNotCopiedNotice);
}

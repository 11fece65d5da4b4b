/*
 * Runs sign-in, the cloud saved game and achievement unlocks as chains of client calls whose
 * answers come back through `onMainThread`. A read goes from `readData` through opening the slot
 * and loading its bytes to `OnSavedGameDataRead`; a write opens the same slot and goes through
 * `SaveGame` to `OnSavedGameWritten`. The `reading` and `writing` flags act as one lock over both
 * chains and also tell the shared open step which one to continue. Each way a chain ends must
 * clear them, or later requests would be dropped.
 */
#include "services/game_services/g_services.h"

#include "platform/clients/auth_client.h"
#include "platform/engine/files.h"
#include "platform/tasks/task.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "services/client_access.h"
#include "services/game_services/achievements_screen.h"
#include "services/game_services/g_services_controller.h"

void gServices::onCreate() {
  // Returns before `Instance` is assigned, so the first component stays the published one.
  if (Instance && Instance.get() != this) {
    engine().remove(object());
    return;
  }
  Instance = this;
  engine().keepAcrossLoads(object());
}

void gServices::onStart() {
  log("vantry start");
  initVantryPlayServices();
}

mir::GameServicesClient& gServices::client() {
  return services::gameServicesClient(engine());
}

void gServices::initVantryPlayServices() {
  if (initialized) return;
  log("started vantry init");
  mir::GameServicesConfiguration configuration;
  configuration.enableSavedGames = true;
  configuration.requestServerAuthCode = true;
  configuration.forceRefresh = false;
  configuration.requestIdToken = true;
  mir::GameServicesClient& c = client();
  // The client is configured and activated before it is asked to sign in.
  c.initialize(configuration);
  c.setDebugLog(true);
  c.activate();
  c.authenticate(/*silent=*/true,
                 onMainThread([](gServices& self, bool success) { self.SignInCallback(success); }));
  // Means the sign-in was started, not that it succeeded: after a silent failure, another call to
  // this method does nothing.
  initialized = true;
}

void gServices::signInVantry() {
  mir::GameServicesClient& c = client();
  // Spares a player who is already signed in another interactive sign-in.
  if (c.localUserSignedIn()) return;
  log("will sign in");
  c.authenticate(/*silent=*/false,
                 onMainThread([](gServices& self, bool success) { self.SignInCallback(success); }));
}

void gServices::SignInCallback(bool success) {
  if (success) {
    log("signed in");
    // The cloud read and the authentication link below are independent: neither waits for the
    // other, and a failure of one does not stop the other.
    readData();
    log("get nimbrel uid");
    cetNimbrelUid();
  } else {
    log("oops sign in failed");
  }
  refreshAccountControls();
}

void gServices::refreshAccountControls() {
  // A controller removed with its scene is absent; the next one refreshes when it starts.
  if (gServicesController* controller = gServicesController::Instance.get())
    controller->changeLoginStatus();
}

void gServices::cetNimbrelUid() {
  // The code is a secret: it goes to the authentication client and nowhere else.
  std::string authCode = client().serverAuthCode();
  // Without a code there is nothing to exchange, so the link is skipped; the cloud save does not
  // depend on it.
  if (authCode.empty()) {
    log("null authcode");
    return;
  }
  const mir::AuthCredential credential = mir::gameServicesCredential(std::move(authCode));
  const mir::Task<mir::AuthUser> signIn =
      services::authClient(engine()).signInWithCredentialAsync(credential);
  // The continuation runs from the main-thread queue, possibly after this component was removed,
  // so it holds a weak reference and checks it first.
  mir::Ref<gServices> self(this);
  signIn.then(engine().mainQueue(), [self](const mir::Task<mir::AuthUser>& task) {
    gServices* live = self.get();
    if (live == nullptr) return;
    // Cancellation and failure are ruled out before `result()` is called.
    if (task.isCancelled()) {
      live->log("nimbrel sigin canceled");
    } else if (task.isFaulted()) {
      live->log("nimbrel signin error.101: " + task.error());
    } else {
      (void)task.result();  // the signed-in user is not kept
      live->log("nimbrel signin succesed");
    }
  });
}

void gServices::readData() {
  log("read ordered");
  // A request made while either chain runs is dropped, not queued.
  if (writing || reading) return;
  // Set before the slot is opened, because `OnSavedGameOpened` reads the flag to choose its next
  // step.
  reading = true;
  OpenSavedGame();
}

void gServices::writeData() {
  log("write ordered");
  if (writing || reading) return;
  writing = true;
  OpenSavedGame();
}

// Shared by reads and writes; the caller must have set exactly one of the two flags.
void gServices::OpenSavedGame() {
  log("open saved game");
  client().openWithAutomaticConflictResolution(
      kSlotName, mir::SavedGameDataSource::ReadCacheOrNetwork,
      mir::ConflictResolution::UseLongestPlaytime,
      onMainThread([](gServices& self, mir::SavedGameStatus status, mir::SavedGameMetadata game) {
        self.OnSavedGameOpened(status, game);
      }));
}

void gServices::OnSavedGameOpened(mir::SavedGameStatus status, const mir::SavedGameMetadata& game) {
  if (status == mir::SavedGameStatus::AuthenticationError) {
    log("Auth Error retry Signin (saving to cloud) ");
    // Cleared before the new sign-in, because its success calls `readData`, which would refuse to
    // start while a flag is set.
    reading = false;
    writing = false;
    // A player who signed out stays signed out until they sign in themselves: the retry would
    // sign them in again without asking.
    if (client().signedOutByPlayer()) return log("signed out: no sign-in until the player asks");
    signInVantry();
    return;
  }
  if (status != mir::SavedGameStatus::Success) {
    log(std::string("saveed game open error (saving to cloud) ") +
        mir::savedGameStatusName(status));
    // Other errors end the request without a retry; clearing the flags lets the next request
    // start.
    reading = false;
    writing = false;
    return;
  }
  if (reading) {
    log(std::string("reading...") + mir::savedGameStatusName(status));
    LoadGameData(game);
  } else if (writing) {
    log(std::string("saving...") + mir::savedGameStatusName(status));
    if (!saveData::Instance) {
      log("NULL ERROR HANDELED CHECK IT OUT");
      // No record means nothing to write, so the chain ends here and must release its flag.
      writing = false;
      return;
    }
    std::vector<std::uint8_t> bytes = saveData::Instance->getLocalSavedData();
    // Each write adds one minute to the slot's stored time, so 10 minutes become 11. Conflicts are
    // resolved by longest playtime, so the new copy outranks the one it was based on. The figure
    // counts writes and is not time measured in play.
    const std::chrono::milliseconds playedTime = game.totalTimePlayed + std::chrono::minutes(1);
    SaveGame(game, std::move(bytes), playedTime);
  }
}

void gServices::LoadGameData(const mir::SavedGameMetadata& game) {
  log("loading game data");
  client().readBinaryData(game, onMainThread([](gServices& self, mir::SavedGameStatus status,
                                                std::vector<std::uint8_t> data) {
                            self.OnSavedGameDataRead(status, data);
                          }));
}

// Last step of a read. Every branch falls through to the flag resets at the end, so an early
// return added here would have to clear them itself.
void gServices::OnSavedGameDataRead(mir::SavedGameStatus status,
                                    const std::vector<std::uint8_t>& data) {
  if (status == mir::SavedGameStatus::Success) {
    log("saved game readed");
    // A slot that was never written holds nothing to merge.
    if (!data.empty()) {
      if (saveData::Instance) {
        // A copy that does not decode is reported by saveData and changes nothing; the read
        // still ends below, so later reads and writes are not refused.
        saveData::Instance->loadCloudData(data);
      } else {
        log("NULL ERROR HANDELED CHECK IT OUT");
      }
    }
  } else {
    log("Reading data Error.");
  }
  reading = false;
  writing = false;
}

void gServices::SaveGame(const mir::SavedGameMetadata& game, std::vector<std::uint8_t> savedData,
                         std::chrono::milliseconds totalPlaytime) {
  log("saving game");
  mir::SavedGameMetadataUpdate update;
  update.playedTime = totalPlaytime;
  update.description = "Saved game at " + mir::localDateTimeText();
  // The bytes are moved on to the client; the flags stay set until its answer reaches
  // `OnSavedGameWritten`.
  client().commitUpdate(game, update, std::move(savedData),
                        onMainThread([](gServices& self, mir::SavedGameStatus status,
                                        mir::SavedGameMetadata written) {
                          self.OnSavedGameWritten(status, written);
                        }));
}

void gServices::OnSavedGameWritten(mir::SavedGameStatus status,
                                   const mir::SavedGameMetadata& /*game*/) {
  log(status == mir::SavedGameStatus::Success ? "saved game written" : "Writing data Error.");
  // Released on failure too. A failed write is not repeated here; the next `writeData` takes fresh
  // bytes from the record.
  reading = false;
  writing = false;
}

void gServices::signOutVantry() {
  writeData();
  client().signOut();
  services::authClient(engine()).signOut();
  log("nimbrel signing out");
  log("vantry signed out");
  // Comes after the client's sign-out, because the controls are set from its signed-in state.
  refreshAccountControls();
}

void gServices::unlockAchievement(const std::string& aID) {
  // `aID` is captured by value, since the answer may come after the caller's string is gone. The
  // local record is changed only once the client confirms the unlock.
  client().reportProgress(aID, 100.0, onMainThread([aID](gServices& self, bool success) {
                            if (!success) return;  // stays locked; reported again next time
                            self.log("achievement unlocked");
                            if (GameManager::Instance) {
                              GameManager::Instance->saveAchievementLockLocaly(aID);
                            } else {
                              self.log("NULL ERROR HANDELED CHECK IT OUT");
                            }
                          }));
}

void gServices::showAchievementsUI() {
  achievementsScreen::open(engine());
}

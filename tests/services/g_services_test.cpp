// The game-services component: sign-in, the cloud saved game, achievements, on the stand-ins
// under every delivery policy.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "progress/player_record_codec.h"
#include "progress/vantry_ids.h"
#include "services/game_services/g_services.h"
#include "services/game_services/g_services_controller.h"
#include "services_world.h"

namespace services_test {
namespace {

using mir::Answer;
using mir::SavedGameStatus;
using namespace std::chrono_literals;

class GameServicesTest : public EveryDelivery {
 protected:
  GameServicesTest() : world(GetParam()) {}

  /// The first scene's managers, then one frame: gServices starts and signs in silently.
  void start() {
    world.addRecordManagers();
    world.engine->createObject("gServices").add<gServices>();
    // One frame and no settle(), so a test can still act between the start of the sign-in and the
    // handling of its answers. A test that wants the finished state calls settle() itself.
    world.frame();
  }
  /// A controller with both buttons, on the current scene.
  gServicesController& addController() {
    // Runs no frame of its own. The tests call this before start(), so the controller already
    // exists when the sign-in answer comes in and can switch its buttons.
    mir::Engine& e = *world.engine;
    mir::Object& login = e.createObject("LoginButton");
    mir::Object& signout = e.createObject("SignoutButton");
    mir::Object& panel = e.createObject("SignInFirstPanel");
    panel.setActive(false);
    auto& controller = e.createObject("Account").add<gServicesController>();
    controller.loginButton = &login.add<mir::Button>();
    controller.signoutButton = &signout.add<mir::Button>();
    controller.signinFirstPanel = &panel;
    return controller;
  }
  /// The cloud slot's only version, holding `record`.
  void storeCloudRecord(const PlayerData& record, std::chrono::milliseconds played = 0ms) {
    // Each call stores a version under the same slot name. Calling it twice creates the conflict
    // between devices that one of the tests below needs.
    world.games->storeVersion(gServices::kSlotName,
                              {encodePlayerRecord(record), played, "from another device"});
  }
  // Reads through Instance, so it may be called only while the component exists.
  [[nodiscard]] bool idle() const {
    return !gServices::Instance->isReading() && !gServices::Instance->isWriting();
  }

  ServicesWorld world;
};

TEST_P(GameServicesTest, StartWithARememberedAccountReadsTheCloudAndLinksTheAccount) {
  world.games->signInNow();
  PlayerData cloud;
  cloud.numberOfPlayedGames = 9;
  cloud.TotalCoins = 777;
  // The 9 played games are no fewer than those of the fresh local record, so the cloud copy is
  // adopted and its 777 coins become the local ones.
  storeCloudRecord(cloud, 90min);
  gServicesController& controller = addController();
  start();
  world.settle();

  EXPECT_TRUE(gServices::Instance->initialized);
  const mir::GameServicesConfiguration config = world.games->configuration();
  EXPECT_TRUE(config.enableSavedGames);
  EXPECT_TRUE(config.requestServerAuthCode);
  EXPECT_FALSE(config.forceRefresh);
  EXPECT_TRUE(config.requestIdToken);
  EXPECT_TRUE(world.games->activated());
  EXPECT_EQ(world.games->silentSignIns(), 1);
  EXPECT_EQ(world.games->interactiveSignIns(), 0);

  // The uid line comes between the opening of the slot and the read's answer: linking the account
  // begins without waiting for the read to end.
  EXPECT_TRUE(world.loggedInOrder({"vantry start", "started vantry init", "signed in",
                                   "read ordered", "open saved game", "get nimbrel uid",
                                   "reading...Success", "loading game data", "saved game readed",
                                   "Applied Cloud Data to Local Data"}));
  // Checked apart from the ordered list, because the read and the linking end independently and
  // either may be first.
  EXPECT_TRUE(world.logged("nimbrel signin succesed"));
  EXPECT_EQ(world.record().TotalCoins, 777);
  EXPECT_TRUE(world.auth->signedIn());
  EXPECT_EQ(world.auth->lastSecret(), "local-server-auth-code");
  EXPECT_TRUE(idle());
  EXPECT_FALSE(controller.loginButton->object().activeSelf());
  EXPECT_TRUE(controller.signoutButton->object().activeSelf());
}

TEST_P(GameServicesTest, FailedSilentSignInReadsNothingAndShowsTheSignInButton) {
  // Set before start(), which launches the silent sign-in.
  world.games->setSilentSignIn(Answer::Failure);
  gServicesController& controller = addController();
  start();
  world.settle();
  EXPECT_TRUE(world.logged("oops sign in failed"));
  EXPECT_FALSE(world.logged("read ordered"));
  // No open and no authentication sign-in: both hang on a successful sign-in to the game services.
  EXPECT_EQ(world.games->opens(), 0);
  EXPECT_EQ(world.auth->signIns(), 0);
  EXPECT_TRUE(controller.loginButton->object().activeSelf());
  EXPECT_FALSE(controller.signoutButton->object().activeSelf());

  // The sign-in button: an interactive sign-in that succeeds reads and links.
  controller.signInVantry();
  world.settle();
  EXPECT_TRUE(world.logged("will sign in"));
  EXPECT_EQ(world.games->interactiveSignIns(), 1);
  EXPECT_TRUE(world.logged("signed in"));
  // The first open of this test. The interactive sign-in leads to the same read and linking as a
  // silent one that succeeds.
  EXPECT_EQ(world.games->opens(), 1);
  EXPECT_TRUE(world.auth->signedIn());
  EXPECT_FALSE(controller.loginButton->object().activeSelf());

  // Signed in now: another press starts nothing.
  controller.signInVantry();
  world.settle();
  EXPECT_EQ(world.games->interactiveSignIns(), 1);
  EXPECT_EQ(world.logged("will sign in"), 1u);
}

TEST_P(GameServicesTest, ARequestWhileTheReadRunsIsDropped) {
  world.games->signInNow();
  start();
  // The sign-in answer is in (or on its way); let it reach the component, which then opens
  // the slot. The read stays under way until its answers are run on the main thread.
  world.games->deliverer().waitIdle();
  // One round only: the sign-in answer is handled and the slot is asked for. A settle() here would
  // run the read to its end, and there would be no busy state left to test.
  world.games->deliverer().deliverPending();
  world.engine->mainQueue().drain();
  // If the read were already over, the requests below would be accepted and the test would prove
  // nothing, so it stops here.
  ASSERT_TRUE(gServices::Instance->isReading());
  const int opensBefore = world.games->opens();

  world.clearLog();
  saveData::Instance->savingNumber = 0;
  saveData::Instance->saveLocal();  // save number 0 asks for a cloud write
  gServices::Instance->readData();
  // Both requests log their "ordered" line before the busy check turns them away. The drop shows
  // in what is missing: no "open saved game" line and no further open.
  EXPECT_EQ(world.lines(),
            (std::vector<std::string>{"Reuested Local Saving", "created new save file",
                                      "Finised saving local data", "saving number= 0",
                                      "write ordered", "read ordered"}));
  EXPECT_EQ(world.games->opens(), opensBefore);

  world.settle();
  EXPECT_TRUE(idle());
  // A dropped request is not queued: after everything has run out, the write asked for during the
  // read has still not been committed.
  EXPECT_EQ(world.games->commits(), 0);
  // Idle again: the next write goes through.
  gServices::Instance->writeData();
  world.settle();
  EXPECT_EQ(world.games->commits(), 1);
}

TEST_P(GameServicesTest, ASlowWriteKeepsOtherRequestsOutUntilItEnds) {
  world.games->signInNow();
  start();
  world.settle();
  // Slow answers keep the write busy across the next two calls under every delivery policy, even
  // one that would otherwise answer at once.
  world.games->setCommitAnswer(Answer::Slowness);
  world.games->setOpenAnswer(Answer::Slowness);
  world.clearLog();
  const int opens = world.games->opens();
  // Only this first request counts. The read and the second write find the component busy, which
  // gives one open, one commit and one "saved game written".
  gServices::Instance->writeData();
  gServices::Instance->readData();
  gServices::Instance->writeData();
  EXPECT_TRUE(gServices::Instance->isWriting());
  world.settle();
  EXPECT_EQ(world.games->opens(), opens + 1);
  EXPECT_EQ(world.games->commits(), 1);
  EXPECT_EQ(world.logged("saved game written"), 1u);
  EXPECT_TRUE(idle());
}

TEST_P(GameServicesTest, AWriteAddsOneMinuteToThePlayedTimeAndDatesTheDescription) {
  world.games->signInNow();
  storeCloudRecord(PlayerData{}, 150min);
  start();
  world.settle();
  // Set after the startup read has settled, since adopting the cloud copy would replace the value.
  world.record().TotalCoins = 4321;
  world.clearLog();

  gServices::Instance->writeData();
  world.settle();
  // The whole log is compared, so the order is fixed: the slot is opened first, and the local
  // record is fetched only after the open has succeeded.
  EXPECT_EQ(world.lines(),
            (std::vector<std::string>{"write ordered", "open saved game", "saving...Success",
                                      "In getLocalSavedData Function", "saving game",
                                      "saved game written"}));
  const auto versions = world.games->versions(gServices::kSlotName);
  // The write replaces the stored version and does not add a second one.
  ASSERT_EQ(versions.size(), 1u);
  // The 150 minutes stored at the start plus one minute for this write.
  EXPECT_EQ(versions[0].totalTimePlayed, 151min);
  EXPECT_TRUE(std::regex_match(versions[0].description,
                               std::regex(R"(Saved game at \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << versions[0].description;
  // Decoding the stored bytes shows that the record itself was written, not just a version with
  // the right time and description.
  const PlayerRecordRead stored = decodePlayerRecord(versions[0].bytes);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.record->TotalCoins, 4321);
  EXPECT_TRUE(idle());
}

TEST_P(GameServicesTest, TheCloudCopyReplacesTheRecordOnlyWithAtLeastAsManyPlayedGames) {
  struct Case {
    int cloudGames;
    int localGames;
    bool adopted;
  };
  // The count decides: 7 against 7 is the boundary and still adopts the cloud copy, 6 against 7
  // keeps the local 5 coins, and 12 against 3 takes the cloud's 999.
  for (const Case c : {Case{7, 7, true}, Case{6, 7, false}, Case{12, 3, true}}) {
    SCOPED_TRACE(std::to_string(c.cloudGames) + " cloud games against " +
                 std::to_string(c.localGames));
    // A new world for each case, so no record, log or stored version carries over. The fixture's
    // world never starts gServices here, so the new component is not taken for a second copy.
    ServicesWorld w(GetParam());
    w.games->signInNow();
    PlayerData cloud;
    cloud.numberOfPlayedGames = c.cloudGames;
    cloud.TotalCoins = 999;
    w.games->storeVersion(gServices::kSlotName, {encodePlayerRecord(cloud), 1min, ""});
    w.addRecordManagers();
    // The local values must be in place before gServices starts, because the startup read compares
    // against them.
    w.record().numberOfPlayedGames = c.localGames;
    w.record().TotalCoins = 5;
    w.engine->createObject("gServices").add<gServices>();
    w.frame();
    w.settle();
    EXPECT_EQ(w.record().TotalCoins, c.adopted ? 999 : 5);
    // logged() gives a count and the flag converts to 0 or 1, so this asks for exactly one line
    // when the copy is refused and none when it is adopted.
    EXPECT_EQ(w.logged("Did not apply cloud data to local data"), !c.adopted);
  }
}

TEST_P(GameServicesTest, TwoDevicesKeepTheVersionWithTheLongerPlayedTime) {
  world.games->signInNow();
  PlayerData shortPlay;
  shortPlay.numberOfPlayedGames = 50;
  shortPlay.TotalCoins = 1;
  PlayerData longPlay;
  longPlay.numberOfPlayedGames = 40;
  longPlay.TotalCoins = 2;
  // The longer-played version has fewer games, 40 against 50, and is stored first. It can win only
  // by its 300 minutes against 20, not by game count or by being the latest.
  storeCloudRecord(longPlay, 300min);
  storeCloudRecord(shortPlay, 20min);  // saved later, played less
  start();
  world.settle();
  EXPECT_EQ(world.record().TotalCoins, 2);
  // The conflict is also settled in the cloud: one version is left, with the winner's played time.
  ASSERT_EQ(world.games->versions(gServices::kSlotName).size(), 1u);
  EXPECT_EQ(world.games->versions(gServices::kSlotName)[0].totalTimePlayed, 300min);
}

TEST_P(GameServicesTest, CloudBytesThatAreNoRecordEndTheReadAndChangeNothing) {
  world.games->signInNow();
  // The open and the read both succeed and only the decoding fails, so "saved game readed" is
  // logged while the record stays as it was.
  world.games->setReadAnswer(Answer::BadBytes);
  start();
  world.record().TotalCoins = 31;
  world.settle();
  EXPECT_TRUE(world.logged("saved game readed"));
  EXPECT_EQ(world.record().TotalCoins, 31);
  EXPECT_FALSE(world.logged("Applied Cloud Data to Local Data"));
  EXPECT_TRUE(idle());
  // Later requests are not refused as busy.
  gServices::Instance->writeData();
  world.settle();
  EXPECT_TRUE(world.logged("saved game written"));
}

TEST_P(GameServicesTest, FailuresAreLoggedAndClearTheBusyFlags) {
  struct Case {
    const char* name;
    SavedGameStatus open;
    Answer read;
    Answer commit;
    bool write;
    const char* line;
  };
  // The open error text is the same for both directions, so the read that times out also logs
  // "(saving to cloud)".
  const Case cases[] = {
      {"open timeout on read", SavedGameStatus::TimeoutError, Answer::Success, Answer::Success,
       false, "saveed game open error (saving to cloud) TimeoutError"},
      {"open failure on write", SavedGameStatus::InternalError, Answer::Success, Answer::Success,
       true, "saveed game open error (saving to cloud) InternalError"},
      {"read failure", SavedGameStatus::Success, Answer::Failure, Answer::Success, false,
       "Reading data Error."},
      {"read cancelled", SavedGameStatus::Success, Answer::Cancellation, Answer::Success, false,
       "Reading data Error."},
      {"write failure", SavedGameStatus::Success, Answer::Success, Answer::Failure, true,
       "Writing data Error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServicesWorld w(GetParam());
    // The startup sign-in is made to fail so that no read runs by itself. The single expected line
    // then comes from the request under test.
    w.games->setSilentSignIn(Answer::Failure);
    w.addRecordManagers();
    w.engine->createObject("gServices").add<gServices>();
    w.frame();
    w.settle();
    // Signs the account in at the service only after startup has settled, so the request below is
    // the first to reach the slot.
    w.games->signInNow();
    w.games->setOpenStatus(c.open);
    w.games->setReadAnswer(c.read);
    w.games->setCommitAnswer(c.commit);
    w.record().TotalCoins = 12;
    if (c.write) {
      gServices::Instance->writeData();
    } else {
      gServices::Instance->readData();
    }
    w.settle();
    EXPECT_EQ(w.logged(c.line), 1u);
    EXPECT_FALSE(gServices::Instance->isReading());
    EXPECT_FALSE(gServices::Instance->isWriting());
    EXPECT_EQ(w.record().TotalCoins, 12);
    // Only an authentication error may prompt the player; these failures must not.
    EXPECT_EQ(w.games->interactiveSignIns(), 0);
  }
}

TEST_P(GameServicesTest, AnAuthenticationErrorAsksForAnInteractiveSignInUnlessSignedIn) {
  // Signed out: the open fails with an authentication error and the player is asked.
  world.games->setSilentSignIn(Answer::Failure);
  // The prompt is refused too, so the player stays signed out and the one prompt can be counted
  // without a read following it.
  world.games->setInteractiveSignIn(Answer::Failure);
  start();
  world.settle();
  gServices::Instance->writeData();
  world.settle();
  EXPECT_EQ(world.logged("Auth Error retry Signin (saving to cloud) "), 1u);
  EXPECT_EQ(world.games->interactiveSignIns(), 1);
  EXPECT_TRUE(idle());

  // Still signed in, but the service ended the session: no second prompt.
  world.games->signInNow();
  // The service now reports an authentication error although the local user counts as signed in.
  // The log line appears a second time, but the prompt count stays at 1.
  world.games->setOpenStatus(SavedGameStatus::AuthenticationError);
  gServices::Instance->readData();
  world.settle();
  EXPECT_EQ(world.logged("Auth Error retry Signin (saving to cloud) "), 2u);
  EXPECT_EQ(world.games->interactiveSignIns(), 1);
  EXPECT_TRUE(idle());
}

TEST_P(GameServicesTest, SignOutWritesFirstThenSignsBothClientsOut) {
  world.games->signInNow();
  gServicesController& controller = addController();
  start();
  world.settle();
  ASSERT_TRUE(world.auth->signedIn());
  // A value that the cloud does not have yet; finding it there later proves that the write carried
  // the current record.
  world.record().TotalCoins = 2024;
  world.clearLog();

  controller.signoutVantry();
  // Checked before settle(): the write is asked for first, and both sign-outs are complete when
  // the call returns, without waiting for the write's answer.
  EXPECT_TRUE(world.loggedInOrder(
      {"write ordered", "open saved game", "nimbrel signing out", "vantry signed out"}));
  EXPECT_EQ(world.games->signOuts(), 1);
  EXPECT_EQ(world.auth->signOuts(), 1);
  EXPECT_FALSE(world.auth->signedIn());
  EXPECT_TRUE(controller.loginButton->object().activeSelf());
  EXPECT_FALSE(controller.signoutButton->object().activeSelf());

  // The write was asked for while signed in, so it lands with the record before the sign-out.
  world.settle();
  EXPECT_TRUE(world.logged("saved game written"));
  const auto versions = world.games->versions(gServices::kSlotName);
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(decodePlayerRecord(versions[0].bytes).record->TotalCoins, 2024);
  EXPECT_TRUE(idle());
}

// The quit's cloud write after a sign-out meets an authentication error; it must not sign the
// player in again behind their back. Their own sign-in still works.
TEST_P(GameServicesTest, ASignOutLastsUntilThePlayerSignsIn) {
  world.games->signInNow();
  gServicesController& controller = addController();
  start();
  world.settle();
  controller.signoutVantry();
  world.settle();
  // Kept as a baseline, so the checks below measure only the prompts that follow the sign-out.
  const int asked = world.games->interactiveSignIns();
  gServices::Instance->writeData();  // as at quitting
  world.settle();
  EXPECT_EQ(world.logged("Auth Error retry Signin (saving to cloud) "), 1u);
  // The authentication error is met and logged as usual, and this second line marks the prompt
  // being held back.
  EXPECT_EQ(world.logged("signed out: no sign-in until the player asks"), 1u);
  EXPECT_EQ(world.games->interactiveSignIns(), asked);
  EXPECT_FALSE(world.games->localUserSignedIn());
  // This is what separates a chosen sign-out from a sign-in that merely failed: after a failed
  // one, the same error does prompt the player.
  EXPECT_TRUE(world.games->signedOutByPlayer());
  EXPECT_TRUE(idle());

  controller.signInVantry();
  world.settle();
  EXPECT_EQ(world.games->interactiveSignIns(), asked + 1);
  EXPECT_TRUE(world.games->localUserSignedIn());
  // The player's own sign-in clears the mark, so later authentication errors are no longer held
  // back because of the earlier sign-out.
  EXPECT_FALSE(world.games->signedOutByPlayer());
}

TEST_P(GameServicesTest, TheLinkingOfTheAuthenticationClient) {
  struct Case {
    const char* name;
    std::string code;
    Answer answer;
    const char* line;
  };
  const Case cases[] = {
      {"no code", "", Answer::Success, "null authcode"},
      {"cancelled", "code-4711-secret", Answer::Cancellation, "nimbrel sigin canceled"},
      {"faulted", "code-4711-secret", Answer::Failure,
       "nimbrel signin error.101: the credential was refused"},
      {"signed in", "code-4711-secret", Answer::Success, "nimbrel signin succesed"},
      {"signed in slowly", "code-4711-secret", Answer::Slowness, "nimbrel signin succesed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServicesWorld w(GetParam());
    w.games->signInNow();
    w.games->setServerAuthCode(c.code);
    w.auth->setAnswer(c.answer);
    w.addRecordManagers();
    w.engine->createObject("gServices").add<gServices>();
    w.frame();
    w.settle();
    EXPECT_EQ(w.logged(c.line), 1u);
    // Without a code the authentication client is not called at all. With one it is called exactly
    // once, so a cancelled or refused sign-in is not repeated.
    EXPECT_EQ(w.auth->signIns(), c.code.empty() ? 0 : 1);
    // Both parts are needed: the "no code" case has a successful answer and still ends signed out.
    EXPECT_EQ(w.auth->signedIn(), mir::succeeds(c.answer) && !c.code.empty());
    // The code is a secret: no line shows it.
    for (const std::string& line : w.lines())
      EXPECT_EQ(line.find("4711"), std::string::npos) << line;
  }
}

TEST_P(GameServicesTest, AchievementsArePaidOnlyWhenTheServiceConfirmsThem) {
  world.games->signInNow();
  start();
  world.settle();
  const std::string accepted = VantryIds::values().achievement_a_warrior;
  const std::string refused = VantryIds::values().achievement_king_of_egypt;
  world.games->rejectAchievement(refused);
  // Looks the row up afresh on each call, so it shows the record's current state. For an unknown
  // id it reports a failure and returns a static empty row, because a reference to a local one
  // would dangle.
  auto row = [&](const std::string& id) -> const achievement& {
    for (const achievement& a : *world.record().achievements)
      if (a.achievementId == id) return a;
    static const achievement none;
    ADD_FAILURE() << "no row " << id;
    return none;
  };
  // Taken before either unlock, so the refused one can be checked for no payment and the accepted
  // one for exactly its reward.
  const int coins = world.record().TotalCoins;

  gServices::Instance->unlockAchievement(refused);
  world.settle();
  EXPECT_FALSE(row(refused).unlocked);
  EXPECT_EQ(world.record().TotalCoins, coins);
  EXPECT_FALSE(world.logged("achievement unlocked"));

  gServices::Instance->unlockAchievement(accepted);
  world.settle();
  EXPECT_TRUE(row(accepted).unlocked);
  EXPECT_EQ(world.record().TotalCoins, coins + row(accepted).reward);
  EXPECT_EQ(world.logged("achievement unlocked"), 1u);
  EXPECT_EQ(world.games->unlocked(), std::vector<std::string>{accepted});

  // Through the game manager's check, the way play reaches it.
  world.games->setReportAnswer(Answer::Failure);
  GameManager::Instance->checkAchievement(VantryIds::values().achievement_assassin);
  world.settle();
  EXPECT_FALSE(row(VantryIds::values().achievement_assassin).unlocked);
}

TEST_P(GameServicesTest, AnswersThatArriveAfterTheComponentWasRemovedDoNothing) {
  world.games->signInNow();
  start();
  world.settle();
  // Keeps the open unanswered while the component is removed, which is the situation under test.
  world.games->setOpenAnswer(Answer::Slowness);
  gServices::Instance->writeData();
  world.engine->remove(gServices::Instance->object());
  world.frame();  // frees the removed object
  // Clears the lines of the write request itself, so whatever the late answer logged would be the
  // only content.
  world.clearLog();
  world.settle();
  EXPECT_TRUE(world.lines().empty());
}

TEST_P(GameServicesTest, ASecondCopyRemovesItselfAndInitialisationHappensOnce) {
  start();
  world.settle();
  gServices* first = gServices::Instance.get();
  mir::Object& second = world.engine->createObject("gServices (2)");
  // The copy removes itself while it is being added: no frame runs before the two checks below.
  second.add<gServices>();
  EXPECT_EQ(gServices::Instance.get(), first);
  EXPECT_TRUE(second.removed());
  // A repeated call on the surviving component is ignored, so there is still one init line and one
  // silent sign-in.
  first->initVantryPlayServices();
  world.settle();
  EXPECT_EQ(world.logged("started vantry init"), 1u);
  EXPECT_EQ(world.games->silentSignIns(), 1);
}

SERVICES_FOR_EVERY_DELIVERY(GameServicesTest);

}  // namespace
}  // namespace services_test

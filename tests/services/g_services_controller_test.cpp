// The account and sharing controls, and the achievements screen the game draws.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clients/share_sheet.h"
#include "platform/engine/clipboard.h"
#include "platform/ui/button.h"
#include "progress/vantry_ids.h"
#include "services/game_services/achievements_screen.h"
#include "services/game_services/g_services.h"
#include "services/game_services/g_services_controller.h"
#include "services_world.h"

namespace services_test {
namespace {

using mir::Answer;

/// A share sheet that keeps the requests.
class RecordingShareSheet final : public mir::ShareSheet {
 public:
  // The request is stored before the answer is given, so a share that is answered with false still
  // appears in the list.
  bool share(const mir::ShareRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  std::vector<mir::ShareRequest> requests;
  bool answer = true;
};

// Each test body runs against one world built from the suite's parameter. gServices is left out of
// the constructor so that a test can first choose how the sign-in will be answered, or run without
// the component altogether.
class AccountControlsTest : public EveryDelivery {
 protected:
  AccountControlsTest() : world(GetParam()) {
    world.addRecordManagers();
    analytics = &world.engine->createObject("dataAnalysis").add<CountingAnalytics>();
  }
  void addGServices() {
    world.engine->createObject("gServices").add<gServices>();
    world.frame();
    world.settle();
  }
  // The fields are assigned before the frame runs, so they are in place when the controller's
  // start step does its work. With withButtons false both button fields are left as the controller
  // initialised them.
  gServicesController& addController(bool withButtons = true) {
    mir::Engine& e = *world.engine;
    auto& controller = e.createObject("Account").add<gServicesController>();
    if (withButtons) {
      controller.loginButton = &e.createObject("LoginButton").add<mir::Button>();
      controller.signoutButton = &e.createObject("SignoutButton").add<mir::Button>();
    }
    mir::Object& panel = e.createObject("SignInFirstPanel");
    // Hidden at first, so a later check that the panel is active proves that the controller showed
    // it.
    panel.setActive(false);
    controller.signinFirstPanel = &panel;
    controller.shareNotice = &e.createObject("ShareNotice").add<mir::Text>();
    world.frame();
    return controller;
  }

  ServicesWorld world;
  // Points at a component owned by the engine in world; valid only as long as that object lives.
  CountingAnalytics* analytics = nullptr;
};

TEST_P(AccountControlsTest, TheButtonsFollowTheAccountState) {
  // Must come before addGServices(), because the silent sign-in is started by the component's
  // first frame and settled there.
  world.games->setSilentSignIn(Answer::Failure);
  addGServices();
  gServicesController& controller = addController();
  EXPECT_TRUE(controller.loginButton->object().activeSelf());
  EXPECT_FALSE(controller.signoutButton->object().activeSelf());

  controller.signInVantry();
  world.settle();
  EXPECT_FALSE(controller.loginButton->object().activeSelf());
  EXPECT_TRUE(controller.signoutButton->object().activeSelf());

  controller.signoutVantry();
  world.settle();
  EXPECT_TRUE(controller.loginButton->object().activeSelf());
  EXPECT_FALSE(controller.signoutButton->object().activeSelf());
}

TEST_P(AccountControlsTest, AControllerWithoutButtonsOrWithoutGServicesDoesNothing) {
  gServicesController& bare = addController(/*withButtons=*/false);
  // Must cope with both buttons unassigned, since it is the call that would otherwise switch them.
  bare.changeLoginStatus();
  // No game-services component: every forward is skipped, none reaches the client.
  bare.readVantryData();
  bare.writeDataToVantry();
  bare.signInVantry();
  bare.signoutVantry();
  bare.unlockAchievement("any");
  world.settle();
  EXPECT_EQ(world.games->opens(), 0);
  EXPECT_EQ(world.games->interactiveSignIns(), 0);
  EXPECT_EQ(world.games->signOuts(), 0);
  EXPECT_TRUE(world.games->unlocked().empty());

  // With one, the forwards arrive.
  world.games->signInNow();
  addGServices();
  // Drops the lines of the read that gServices ran by itself on starting with a signed-in account.
  // The counts below then belong to the two forwards alone.
  world.clearLog();
  bare.readVantryData();
  // The read has to end first: a write asked for while a read is running is dropped, and the last
  // count would be 0.
  world.settle();
  bare.writeDataToVantry();
  world.settle();
  EXPECT_EQ(world.logged("read ordered"), 1u);
  EXPECT_EQ(world.logged("write ordered"), 1u);
  // "write ordered" is logged even for a request that is then dropped, so only this line shows
  // that the write went through.
  EXPECT_EQ(world.logged("saved game written"), 1u);
}

TEST_P(AccountControlsTest, AchievementsWhileSignedOutShowTheSignInFirstPanel) {
  world.games->setSilentSignIn(Answer::Failure);
  addGServices();
  gServicesController& controller = addController();
  // The signed-out path shows the panel instead of creating the screen, so the lookup below must
  // find nothing.
  controller.showAchievementsUI();
  world.settle();
  EXPECT_TRUE(controller.signinFirstPanel->activeSelf());
  EXPECT_EQ(world.engine->findComponent<achievementsScreen>(), nullptr);
}

TEST_P(AccountControlsTest, TheAchievementsScreenMarksTheCatalogueFromTheAccountsList) {
  const VantryIds& ids = VantryIds::values();
  world.games->signInNow();
  // One id is in the catalogue and one is not. The unknown one must not be lost: it gets a line of
  // its own after the catalogue's.
  world.games->setUnlocked({ids.achievement_a_warrior, "CgkI-from-a-newer-version"});
  addGServices();
  gServicesController& controller = addController();
  controller.showAchievementsUI();
  world.frame();  // the screen's start step asks for the list
  world.settle();
  achievementsScreen* screen = world.engine->findComponent<achievementsScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(controller.signinFirstPanel->activeSelf());
  EXPECT_EQ(screen->statusText(), "2 of 16 unlocked");
  std::vector<std::string> lines = screen->lines();
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "A Warrior - Unlocked");
  EXPECT_EQ(lines[1], "True Egyptian Warrior - Locked");
  EXPECT_EQ(lines[3], "Assassin - Locked");
  EXPECT_EQ(lines[14], "King Of Egypt - Locked");
  EXPECT_EQ(lines[15], "CgkI-from-a-newer-version - Unlocked");

  // An unlock, then the screen again: the same screen, reloaded.
  gServices::Instance->unlockAchievement(ids.achievement_assassin);
  // Lets the service confirm the unlock before the list is asked for again; the count then goes
  // from 2 to 3.
  world.settle();
  gServices::Instance->showAchievementsUI();
  world.settle();
  EXPECT_EQ(world.engine->findComponents<achievementsScreen>().size(), 1u);
  EXPECT_EQ(screen->lines()[3], "Assassin - Unlocked");
  EXPECT_EQ(screen->statusText(), "3 of 16 unlocked");

  // A failed load says so; Close removes the screen.
  world.games->setAchievementsAnswer(Answer::Failure);
  // A failed reload empties the list as well, so the 16 lines of the earlier load do not stay
  // beside the failure text.
  screen->reload();
  world.settle();
  EXPECT_EQ(screen->statusText(), achievementsScreen::kFailedText);
  EXPECT_TRUE(screen->lines().empty());
  // The lookup finds nothing straight after this call, with no frame in between. The screen
  // pointer must not be used from here on.
  screen->close();
  EXPECT_EQ(world.engine->findComponent<achievementsScreen>(), nullptr);
}

TEST_P(AccountControlsTest, SharingRecordsTheEventAndHandsOverExactlyTheTwoExtras) {
  auto& sheet =
      world.engine->installService<mir::ShareSheet>(std::make_unique<RecordingShareSheet>());
  // The cast holds because the service installed just above is a RecordingShareSheet. The engine
  // owns it, so this reference lasts only as long as the engine keeps it.
  auto& recording = static_cast<RecordingShareSheet&>(sheet);
  gServicesController& controller = addController();
  world.clearLog();
  controller.shareGame();
  controller.shareGame();
  EXPECT_EQ(analytics->sharedGame, 2);
  EXPECT_EQ(world.logged("started sharing process"), 2u);
  ASSERT_EQ(recording.requests.size(), 2u);
  const mir::ShareRequest& r = recording.requests[0];
  const std::string link = gServicesController::shareLinkSetting();
  // With an empty link the comparison of the text extra below would still pass, so this is checked
  // first.
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(r.action, mir::kActionSend);
  EXPECT_EQ(r.type, "text/plain");
  EXPECT_EQ(r.chooserTitle, "Share The Game with Your friends");
  ASSERT_EQ(r.extras.size(), 2u);
  EXPECT_EQ(r.extras[0].first, mir::kExtraSubject);
  EXPECT_EQ(r.extras[0].second, "Hi, Play this amazing game with me its called Mirendal with.");
  EXPECT_EQ(r.extras[1].first, mir::kExtraText);
  // The text is the subject, one space and the link, which is why the same sentence appears in
  // both extras.
  EXPECT_EQ(r.extras[1].second,
            "Hi, Play this amazing game with me its called Mirendal with. " + link);
  EXPECT_EQ(mir::textOf(controller.shareNotice), gServicesController::kCopiedNotice);

  // From here the sheet refuses. The third share is still counted, and only the notice changes.
  recording.answer = false;
  controller.shareGame();
  EXPECT_EQ(analytics->sharedGame, 3);  // recorded before the share, whatever it does
  EXPECT_EQ(mir::textOf(controller.shareNotice), gServicesController::kNotCopiedNotice);
}

// No recording sheet is installed here, so the share goes through what the world provides, and the
// text ends up on the clipboard as subject, space and link.
TEST_P(AccountControlsTest, OnADesktopTheShareTextGoesToTheClipboard) {
  gServicesController& controller = addController();
  controller.shareGame();
  const std::string text = mir::clipboardOf(*world.engine).text();
  EXPECT_EQ(text, std::string(gServicesController::kShareSubject) + " " +
                      gServicesController::shareLinkSetting());
  EXPECT_EQ(mir::textOf(controller.shareNotice), gServicesController::kCopiedNotice);
}

// TEST_P bodies run only once their suite is instantiated, so the tests above depend on this line.
SERVICES_FOR_EVERY_DELIVERY(AccountControlsTest);

}  // namespace
}  // namespace services_test

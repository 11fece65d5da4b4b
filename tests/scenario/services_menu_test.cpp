// The services' controls on the menu, headless from the first scene in a local run: sharing,
// the account, the achievements screen and a problem report with the progress snapshot.

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "level_flow_world.h"
#include "platform/clients/local_database.h"
#include "platform/clients/service_clients.h"
#include "platform/engine/clipboard.h"
#include "platform/ui/text_input.h"
#include "services/game_services/achievements_screen.h"
#include "services/game_services/g_services_controller.h"
#include "services/reports/report_realtimedatabase.h"

namespace level_flow {
namespace {

std::string textOf(const mir::Engine& engine, const std::string& name) {
  const mir::Object* o = engine.find(name);
  const mir::Text* t = o != nullptr ? o->get<mir::Text>() : nullptr;
  return t != nullptr ? t->text() : std::string("<none>");
}

// One run carries through all the steps, so their order matters: the achievements button is tried
// signed out, then signed in, and the report is sent before signing out.
TEST(ServicesMenuScenario, ShareAccountAchievementsAndAReportFromTheMenu) {
  GameRun run;
  ASSERT_TRUE(run.boot());
  ASSERT_TRUE(run.shown("ServicesPlace"));
  // Offline there is no remembered account.
  EXPECT_TRUE(run.shown("SignInButton"));
  EXPECT_FALSE(run.shown("SignOutButton"));

  ASSERT_TRUE(run.click("ShareButton"));
  // The clipboard must hold the subject, one space and the link, exactly.
  EXPECT_EQ(mir::clipboardOf(*run.engine).text(), std::string(gServicesController::kShareSubject) +
                                                      " " +
                                                      gServicesController::shareLinkSetting());
  EXPECT_EQ(textOf(*run.engine, "ShareNotice"), gServicesController::kCopiedNotice);

  // While signed out, this button brings up the sign-in panel; the same click after signing in
  // leads to the achievements screen.
  ASSERT_TRUE(run.click("AchievementsButton"));
  EXPECT_TRUE(run.shown("SignInFirstPanel"));
  ASSERT_TRUE(run.click("SignInFromPanelButton"));
  run.seconds(0.1);
  EXPECT_FALSE(run.shown("SignInFirstPanel"));
  EXPECT_FALSE(run.shown("SignInButton"));
  EXPECT_TRUE(run.shown("SignOutButton"));

  ASSERT_TRUE(run.click("AchievementsButton"));
  run.seconds(0.1);
  achievementsScreen* screen = run.engine->findComponent<achievementsScreen>();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->lines().size(), 15u);
  EXPECT_EQ(screen->lines().front(), "A Warrior - Locked");
  ASSERT_TRUE(run.click("CloseButton"));
  // Looked up afresh, since the earlier pointer can't tell whether the screen is gone.
  EXPECT_EQ(run.engine->findComponent<achievementsScreen>(), nullptr);

  // Set before the report is sent, because the snapshot is compared with these values below; three
  // different numbers make a mix-up between fields show.
  run.record().maxLevelReached = 12;
  run.record().totalWatchedRewardAds = 5;
  run.record().TotalCoins = 340;
  ASSERT_TRUE(run.click("ReportButton"));
  EXPECT_TRUE(run.shown("ReportPanel"));
  mir::TextInput* input = run.engine->find("ReportInput")->get<mir::TextInput>();
  ASSERT_NE(input, nullptr);
  // The quotes in the text must be escaped in the stored JSON, or the parse below would throw.
  input->setText("The map button \"L3\" does nothing");
  ASSERT_TRUE(run.click("SendReportButton"));
  run.seconds(0.1);
  EXPECT_EQ(input->text(), "");
  EXPECT_EQ(textOf(*run.engine, "ReportNotice"), reportRealtimedatabase::kSentNotice);
  // The cast gives null if the run's database is of another kind, which the next assertion
  // catches.
  auto* database =
      dynamic_cast<mir::LocalDatabase*>(mir::ServiceClients::of(*run.engine).database.get());
  ASSERT_NE(database, nullptr);
  const auto values = database->values();
  ASSERT_EQ(values.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // on the key.
  EXPECT_EQ(values.begin()->first.rfind("UsersReports/", 0), 0u);
  const nlohmann::json report = nlohmann::json::parse(values.begin()->second);
  EXPECT_EQ(report["reportData"], "The map button \"L3\" does nothing");
  EXPECT_EQ(report["maxLevelReached"], 12);
  EXPECT_EQ(report["totalReward"], 5);
  // Rewarded and interstitial views are added together: with 2 interstitials, the report would say
  // 7.
  EXPECT_EQ(report["totalAdsWatched"], run.record().totalWatchedInterstitialAds + 5);
  EXPECT_EQ(report["coins"], 340);
  EXPECT_EQ(report["playedGames"], run.record().numberOfPlayedGames);

  // Signing out brings the sign-in button back.
  ASSERT_TRUE(run.click("SignOutButton"));
  run.seconds(0.1);
  EXPECT_TRUE(run.shown("SignInButton"));
  EXPECT_FALSE(run.shown("SignOutButton"));
}

}  // namespace
}  // namespace level_flow

// Problem reports: the snapshot of the record, the database path, the input and the event.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/backend/replay.h"
#include "platform/codec/base64.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "platform/ui/text_input.h"
#include "services/reports/report_realtimedatabase.h"
#include "services_world.h"

namespace services_test {
namespace {

using mir::Answer;

// Runs the problem-report component against an in-process database, once per delivery policy. The
// constructor wires input, notice and attach controls into the component. A test then sets the
// text, calls submitReport, lets world.settle() deliver the answers, and reads back the stored
// JSON, the notice and the analytics count. Input clearing and event counting are visible before
// settling; the tests read the stored reports and the notice after it. Two tests at the end use a
// database of their own, without a world, to check generated keys and refused paths.
class ReportTest : public EveryDelivery {
 protected:
  ReportTest() : world(GetParam()) {
    world.addRecordManagers();
    // Creating this component makes it the analytics instance, so report events land in its
    // counter.
    analytics = &world.engine->createObject("dataAnalysis").add<CountingAnalytics>();
    mir::Engine& e = *world.engine;
    input = &e.createObject("ReportInput").add<mir::TextInput>();
    notice = &e.createObject("ReportNotice").add<mir::Text>();
    reports = &e.createObject("Reports").add<reportRealtimedatabase>();
    reports->reportInputField = input;
    reports->reportNotice = notice;
    attachButton = &e.createObject("AttachReplayButton").add<mir::Button>();
    attachLabel = &e.createObject("AttachReplayLabel").add<mir::Text>();
    reports->attachReplayButton = attachButton;
    reports->attachReplayLabel = attachLabel;
    // The frame runs the components' start steps, so it comes after the fields above are wired.
    world.frame();
  }
  /// Writes `bytes` as the data folder's last attempt's replay.
  void keepLastAttempt(const std::string& bytes) const {
    const auto file = mir::lastAttemptReplayPath(world.folder);
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // test goes on. Opening truncates, so a later call replaces the earlier replay. Binary mode
    // keeps newline bytes unchanged.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  [[nodiscard]] std::string label() const { return mir::textOf(mir::Ref<mir::Text>(attachLabel)); }
  /// The stored reports: key under "UsersReports" to the parsed object.
  std::map<std::string, nlohmann::ordered_json> stored() const {
    // Sorted by key, so iteration follows the order of the generated keys. The ordered JSON type
    // keeps each report's members in written order, which the check for the last member relies on.
    std::map<std::string, nlohmann::ordered_json> out;
    for (const auto& [path, json] : world.database->values()) {
      const std::string prefix = "UsersReports/";
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(path.rfind(prefix, 0), 0u) << path;
      out[path.substr(prefix.size())] = nlohmann::ordered_json::parse(json);
    }
    return out;
  }

  // Owns the engine and through it the components; the raw pointers below are borrowed and valid
  // only while it lives.
  ServicesWorld world;
  CountingAnalytics* analytics = nullptr;
  mir::TextInput* input = nullptr;
  mir::Text* notice = nullptr;
  reportRealtimedatabase* reports = nullptr;
  mir::Button* attachButton = nullptr;
  mir::Text* attachLabel = nullptr;
};

TEST_P(ReportTest, AReportCarriesTheProgressSnapshot) {
  PlayerData& r = world.record();
  r.maxLevelReached = 12;
  r.totalWatchedInterstitialAds = 0;
  r.totalWatchedRewardAds = 5;
  r.TotalCoins = 340;
  r.numberOfPlayedGames = 30;
  r.totalUsedLifeKeys = 2;
  input->setText("The heroine falls through the floor on L12");
  reports->submitReport();
  EXPECT_EQ(input->text(), "");
  EXPECT_EQ(analytics->submittedReports, 1);
  world.settle();

  EXPECT_EQ(world.database->url(), reportRealtimedatabase::databaseUrlSetting());
  const auto all = stored();
  // Asserted, not expected: the next line dereferences begin(), which an empty map would not
  // allow.
  ASSERT_EQ(all.size(), 1u);
  const std::string json = world.database->values().begin()->second;
  // Compares the raw text, so member order and spacing count too. The 5 in totalAdsWatched equals
  // 0 interstitials plus 5 rewarded videos.
  EXPECT_EQ(json,
            R"({"reportData":"The heroine falls through the floor on L12","maxLevelReached":12,)"
            R"("totalAdsWatched":5,"totalInter":0,"totalReward":5,"coins":340,"playedGames":30,)"
            R"("totalUsedKeys":2})");
  EXPECT_EQ(mir::textOf(mir::Ref<mir::Text>(notice)), reportRealtimedatabase::kSentNotice);
}

TEST_P(ReportTest, TwoReportsAreTwoChildrenAndTheTextKeepsQuotesAndLineBreaks) {
  const std::string tricky = "He said \"stop\"\nthen\t\\left \u00e9";
  input->setText(tricky);
  reports->submitReport();
  // Set before anything settles, so the first report must already have taken its own text.
  input->setText("second");
  reports->submitReport();
  world.settle();
  const auto all = stored();
  ASSERT_EQ(all.size(), 2u);
  // Keys are generated in time order: the first report sorts first.
  EXPECT_EQ(all.begin()->second["reportData"], tricky);
  EXPECT_EQ(std::next(all.begin())->second["reportData"], "second");
  EXPECT_EQ(analytics->submittedReports, 2);
}

TEST_P(ReportTest, AnEmptyOrMissingInputSendsNothing) {
  // The input was never given a text here, so it is empty: nothing is sent and, unlike the null
  // input below, nothing is logged.
  reports->submitReport();
  world.settle();
  EXPECT_EQ(world.database->writes(), 0);
  EXPECT_EQ(analytics->submittedReports, 0);
  EXPECT_FALSE(world.logged("NULL ERROR HANDELED CHECK IT OUT"));

  reports->reportInputField = nullptr;
  reports->submitReport();
  EXPECT_EQ(world.logged("NULL ERROR HANDELED CHECK IT OUT"), 1u);
  EXPECT_EQ(world.database->writes(), 0);
  EXPECT_EQ(analytics->submittedReports, 0);
}

TEST_P(ReportTest, AFailedWriteStillClearsTheInputAndCountsTheReport) {
  for (const Answer answer : {Answer::Failure, Answer::Cancellation}) {
    world.database->setAnswer(answer);
    // Blanked so the second pass cannot succeed on the notice left by the first.
    mir::setText(mir::Ref<mir::Text>(notice), "");
    input->setText("lost report");
    reports->submitReport();
    EXPECT_EQ(input->text(), "");
    world.settle();
    EXPECT_EQ(mir::textOf(mir::Ref<mir::Text>(notice)), reportRealtimedatabase::kNotSentNotice);
  }
  // One event for each of the two answers, though neither write was stored.
  EXPECT_EQ(analytics->submittedReports, 2);
  EXPECT_TRUE(world.database->values().empty());
}

TEST_P(ReportTest, TheLastAttemptGoesWithAReportOnlyWhenThePlayerAttachesIt) {
  // Without an attempt the switch cannot be turned on.
  reports->prepareAttachment();
  EXPECT_FALSE(attachButton->interactable());
  EXPECT_EQ(label(), reportRealtimedatabase::kNothingToAttachLabel);

  // The length 33 covers the 32 written characters plus the literal's terminating zero. The replay
  // thus holds a newline, 0x01, 0xFF and a zero byte, which must all survive the base64 encoding.
  const std::string replay = std::string("{\"format\": \"mirendal replay\"}\n\x01\xff", 33);
  keepLastAttempt(replay);
  const struct {
    const char* name;
    int toggles;
    bool attached;
  } cases[] = {{"left off", 0, false}, {"switched on", 1, true}, {"on and off again", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports->prepareAttachment();  // the panel opens: off
    EXPECT_TRUE(attachButton->interactable());
    EXPECT_EQ(label(), reportRealtimedatabase::kAttachOffLabel);
    for (int i = 0; i < c.toggles; ++i) reports->toggleAttachment();
    EXPECT_EQ(label(), c.attached ? reportRealtimedatabase::kAttachOnLabel
                                  : reportRealtimedatabase::kAttachOffLabel);
    // Reports pile up in the database across the cases, so the case name serves as the text by
    // which this one is found again.
    input->setText(c.name);
    reports->submitReport();
    world.settle();
    // Every send turns the switch off again.
    EXPECT_FALSE(reports->attachLastAttempt);
    EXPECT_EQ(label(), reportRealtimedatabase::kAttachOffLabel);
    nlohmann::ordered_json sent;
    for (const auto& [key, report] : stored())
      if (report["reportData"] == c.name) sent = report;
    // A default JSON value is null, so this stops the case when no stored report matched.
    ASSERT_TRUE(sent.is_object());
    if (c.attached) {
      // The snapshot's eight members, then the replay file in base64.
      ASSERT_EQ(sent.size(), 9u) << sent.dump();
      EXPECT_EQ(std::prev(sent.end()).key(), "replay");
      EXPECT_EQ(sent["replay"], mir::base64Encode(replay));
    } else {
      EXPECT_EQ(sent.size(), 8u) << sent.dump();
      EXPECT_FALSE(sent.contains("replay"));
    }
    EXPECT_EQ(mir::textOf(mir::Ref<mir::Text>(notice)), reportRealtimedatabase::kSentNotice);
  }
}

TEST_P(ReportTest, AReplayOverTheServersLimitIsLeftOutAndTheNoticeSaysSo) {
  // The two sides of the limit: exactly the maximum is attached, one byte more is not. The
  // oversized replay is dropped alone; its report is still stored.
  const struct {
    std::size_t bytes;
    bool attached;
  } cases[] = {{reportRealtimedatabase::kMaxAttachedReplayBytes, true},
               {reportRealtimedatabase::kMaxAttachedReplayBytes + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    keepLastAttempt(std::string(c.bytes, 'r'));
    reports->prepareAttachment();
    reports->toggleAttachment();
    const std::string text = "size " + std::to_string(c.bytes);
    input->setText(text);
    reports->submitReport();
    world.settle();
    nlohmann::ordered_json sent;
    for (const auto& [key, report] : stored())
      if (report["reportData"] == text) sent = report;
    ASSERT_TRUE(sent.is_object());
    EXPECT_EQ(sent.contains("replay"), c.attached);
    EXPECT_EQ(mir::textOf(mir::Ref<mir::Text>(notice)),
              c.attached ? reportRealtimedatabase::kSentNotice
                         : reportRealtimedatabase::kSentWithoutReplayNotice);
  }
  EXPECT_EQ(analytics->submittedReports, 2);
}

// Supplies the parameters: each TEST_P above runs under Inline, WorkerThread and Manual delivery.
SERVICES_FOR_EVERY_DELIVERY(ReportTest);

TEST(PushKeys, AreUniqueOrderedAndValidNames) {
  mir::LocalDatabase database;
  std::string previous;
  for (int i = 0; i < 2000; ++i) {
    const std::string key = database.generatePushKey();
    ASSERT_EQ(key.size(), 20u);
    ASSERT_TRUE(mir::CloudDatabase::validName(key)) << key;
    // Strictly increasing keys are also unique, so no set of seen keys is needed. The first
    // comparison holds because an empty string sorts before any other.
    ASSERT_LT(previous, key);
    previous = key;
  }
}

TEST(DatabasePaths, NamesThatWouldChangeThePathAreRefused) {
  mir::LocalDatabase database;
  for (const char* bad : {"", "a/b", "a.b", "$x", "#", "[0]", "line\nbreak"}) {
    SCOPED_TRACE(bad);
    // A bad name does not stop the chain at child(); the refusal shows as a faulted task from the
    // write.
    mir::Task<void> t = database.rootReference().child(bad).setRawJsonValueAsync("{}");
    EXPECT_TRUE(t.isFaulted());
  }
  // A bare number is accepted as a value, so valid JSON need not be an object.
  EXPECT_TRUE(database.rootReference()
                  .child("UsersReports")
                  .push()
                  .setRawJsonValueAsync("1")
                  .isCompleted());
  EXPECT_TRUE(database.rootReference().child("x").setRawJsonValueAsync("{not json").isFaulted());
  // Only the pushed value remains, so none of the refused writes left anything behind.
  EXPECT_EQ(database.values().size(), 1u);
}

}  // namespace
}  // namespace services_test

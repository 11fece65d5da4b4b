/*
 * Drives the dataAnalysis component against a scripted analytics service and compares the events,
 * user properties, screen names and log lines that come out. The component's start step runs a
 * check whose answer decides whether it works: success turns collection on, writes the properties
 * and sets a flag on saveData::Instance, and without it events are dropped. The record managers
 * therefore have to exist before the component, and a test has to settle the world before it
 * expects events. Tests written with TEST_P repeat under each delivery policy, which governs when
 * the answer arrives.
 */
#include "services/analytics/data_analysis.h"

#include <gtest/gtest.h>

#include <functional>

#include "services/services_world.h"

namespace services_test {
namespace {

using mir::AnalyticsEvent;
using mir::AnalyticsParam;
using mir::Answer;
using mir::Delivery;

// Event parameters carry text or a number, and the tables below keep the two apart: Finished_Steps
// is expected as the text "5", but Key_Price as the number 40.
AnalyticsParam text(const char* name, const char* value) {
  return {name, std::string(value)};
}
AnalyticsParam number(const char* name, std::int64_t value) {
  return {name, value};
}

class AnalyticsTest : public PolicyTest {
 protected:
  // Creates the component and runs one frame. The check may still be unanswered on return, so
  // callers run settleWithFrames() before they rely on working(). The engine's object holds the
  // component; the reference is just borrowed.
  dataAnalysis& start() {
    world.addRecordManagers();
    dataAnalysis& a = world.engine->createObject("dataAnalysis").add<dataAnalysis>();
    world.frame();  // The start step runs the check.
    return a;
  }
};

// Follows a successful check from start to finish: the flag, collection, the nine properties and
// the log.
TEST_P(AnalyticsTest, ASuccessfulCheckEnablesCollectionSetsThePropertiesAndTheFlag) {
  world.addRecordManagers();
  PlayerData& r = world.record();
  // The counters all differ, so a property filled from the wrong field shows up. They are set
  // before the component starts because the properties are taken from the record when the check
  // succeeds.
  r.TotalCoins = 120;
  r.totalLifeKeys = 2;
  r.totalWatchedInterstitialAds = 3;
  r.totalWatchedRewardAds = 4;
  r.maxLevelReached = 6;
  r.numberOfPlayedGames = 9;
  r.totalUsedLifeKeys = 1;
  r.likeTheGame = true;
  dataAnalysis& a = world.engine->createObject("dataAnalysis").add<dataAnalysis>();
  world.frame();
  // Manual delivery holds the answer back until the world is settled, so the unset flag can be
  // observed here. Under other policies the answer may already have arrived.
  if (GetParam() == Delivery::Manual) {
    world.frame();
    EXPECT_FALSE(saveData::Instance->nimbrelCheckDone);  // Not before the answer comes.
  }
  world.settleWithFrames();
  EXPECT_TRUE(a.working());
  EXPECT_TRUE(saveData::Instance->nimbrelCheckDone);
  EXPECT_TRUE(world.analytics->collectionEnabled());
  using P = std::pair<std::string, std::string>;
  // Comparing whole vectors fixes the order as well as the content. Total_Watched_Ads is a sum: 4
  // reward ads + 3 interstitials = 7. The boolean is written as "True" with a capital.
  EXPECT_EQ(world.analytics->properties(), (std::vector<P>{{"Coins", "120"},
                                                           {"Lifekeys", "2"},
                                                           {"Total_Reward_Ads_Watched", "4"},
                                                           {"Total_Interstitial_Ads", "3"},
                                                           {"Max_Level_Reached", "6"},
                                                           {"Total_Watched_Ads", "7"},
                                                           {"Number_Of_Playedgames", "9"},
                                                           {"Total_Used_Lifekeys", "1"},
                                                           {"Like_The_Game", "True"}}));
  // The failure line is among the lines looked for but not among those expected, so its appearance
  // would fail the test.
  EXPECT_EQ(world.linesAmong({"data analysis start", "User Properties is set",
                              "Initialized  Data Analytics", "cant init nimbrel data analysis"}),
            (std::vector<std::string>{"data analysis start", "User Properties is set",
                                      "Initialized  Data Analytics"}));
}

TEST_P(AnalyticsTest, AFailedCheckKeepsEveryEventSilentButScreenNamesStillPass) {
  for (Answer answer : {Answer::Failure, Answer::Cancellation, Answer::BadBytes}) {
    SCOPED_TRACE(mir::answerName(answer));
    // Each answer gets a world of its own, so no component, flag or log line carries over from the
    // round before.
    ServicesWorld w(GetParam());
    // Scripted before the component exists, because its first frame already sends the check.
    w.analytics->script().answerNext(answer);
    w.addRecordManagers();
    dataAnalysis& a = w.engine->createObject("dataAnalysis").add<dataAnalysis>();
    w.frame();
    w.settleWithFrames();
    EXPECT_FALSE(a.working());
    EXPECT_FALSE(saveData::Instance->nimbrelCheckDone);
    // The three kinds of failure are treated alike and logged once.
    EXPECT_EQ(w.logged("cant init nimbrel data analysis"), 1u);
    a.setLevel_StartEvent("L1");
    a.setRewardAdOrdered();
    a.changeScreenName("UI");
    EXPECT_TRUE(w.analytics->events().empty());
    EXPECT_TRUE(w.analytics->properties().empty());
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(w.analytics->screens(), (std::vector<P>{{"UI", "No_Screen_Class"}}));
    // Two dropped events leave a single "cant work oh snap" between them, so not every event
    // operation logs its refusal. The screen name is logged and recorded even so.
    EXPECT_EQ(
        w.logFrom("requested event"),
        (std::vector<std::string>{"requested event", "cant work oh snap", "changeScreenName: UI"}));
  }
}

// Calls each operation on one working component and compares what that call alone added to the
// events and the log.
TEST_P(AnalyticsTest, EveryEventOperationRecordsItsEventsWithTheirParametersAndLogLines) {
  dataAnalysis& a = start();
  world.settleWithFrames();
  ASSERT_TRUE(a.working());
  PlayerData& r = world.record();
  // Changed after the check, so the events that carry coins, life keys or played games must read
  // the record at the moment of the call.
  r.TotalCoins = 500;
  r.totalLifeKeys = 4;
  r.numberOfPlayedGames = 12;
  // One call, the exact events it must record in order, and the exact log lines it must write;
  // empty lists mean that nothing may appear.
  struct Case {
    std::function<void()> call;
    std::vector<AnalyticsEvent> events;
    std::vector<std::string> lines;
  };
  // Scene names that are not levels give no event: "Maps" on a start still logs the request, "UI"
  // on a restart logs nothing, while "Grass" counts as a level. A completed level records
  // Level_Complete first and then Level_Won or Level_Lost. Closing the tutorial at step 5 adds
  // Finished_Basic_Tutorial; at step 4 it does not. The double spaces in the log lines are part of
  // the expected text, and Unlocked_Achievement has no " Event" ending.
  const std::vector<Case> cases = {
      {[&] { a.setLevel_StartEvent("L7"); },
       {{"Level_start", {text("Level_Name", "L7")}}},
       {"requested event", "Level_start  Event"}},
      {[&] { a.setLevel_StartEvent("Maps"); }, {}, {"requested event"}},
      {[&] { a.setLevel_StartEvent("Grass"); },
       {{"Level_start", {text("Level_Name", "Grass")}}},
       {"requested event", "Level_start  Event"}},
      {[&] { a.setLevel_RestartEvent("L2"); },
       {{"Level_Restart", {text("Level_Name", "L2")}}},
       {"Level_Restart  Event"}},
      {[&] { a.setLevel_RestartEvent("UI"); }, {}, {}},
      {[&] { a.setLevel_CompletedEvent("L3", false); },
       {{"Level_Complete", {text("Level_Name", "L3")}}, {"Level_Lost", {text("Level_Name", "L3")}}},
       {"Level_Complete  Event", "Level_Lost  Event"}},
      {[&] { a.setLevel_CompletedEvent("L3", true); },
       {{"Level_Complete", {text("Level_Name", "L3")}}, {"Level_Won", {text("Level_Name", "L3")}}},
       {"Level_Complete  Event", "Level_Won  Event"}},
      {[&] { a.setBoughtKeyForRevieve(40, "L5"); },
       {{"Bought_Revive_Key", {number("Key_Price", 40), text("Level_Name", "L5")}}},
       {"Bought_Revive_Key  Event"}},
      {[&] { a.setLifeKey_UsedEvent("L5", 2); },
       {{"LifeKey_Used", {text("Level_Name", "L5"), number("Amount_Used", 2)}}},
       {"LifeKey_Used  Event"}},
      {[&] { a.set_ratetheGameEvent(true); },
       {{"Player_Rated_TheGame", {number("Played_Games_Number", 12)}}},
       {"Player_Rated_TheGame  Event"}},
      {[&] { a.set_ratetheGameEvent(false); },
       {{"Player_Didnt_Rate_TheGame", {number("Played_Games_Number", 12)}}},
       {"Player_Didnt_Rate_TheGame  Event"}},
      {[&] { a.set_LiketheGameEvent(true); },
       {{"Player_Like_TheGame", {number("Played_Games_Number", 12)}}},
       {"Player_Like_TheGame  Event"}},
      {[&] { a.set_LiketheGameEvent(false); },
       {{"Player_Dont_like_theGame", {number("Played_Games_Number", 12)}}},
       {"Player_Dont_like_theGame  Event"}},
      {[&] { a.set_BasicTutorialEvent(5); },
       {{"Closed_Basic_Tutorial", {text("Finished_Steps", "5")}}, {"Finished_Basic_Tutorial", {}}},
       {"Closed_Basic_Tutorial  Event", "Finished_Basic_Tutorial  Event"}},
      {[&] { a.set_BasicTutorialEvent(4); },
       {{"Closed_Basic_Tutorial", {text("Finished_Steps", "4")}}},
       {"Closed_Basic_Tutorial  Event"}},
      {[&] { a.setSharedGame(); }, {{"Shared_Game", {}}}, {"Shared_Game  Event"}},
      {[&] { a.setWeaponUnlocked("w2y"); },
       {{"Weapon_Unlocked", {text("WeaponName", "w2y")}}},
       {"Weapon_Unlocked  Event"}},
      {[&] { a.setCharacterUnlocked("isisy"); },
       {{"Character_Unlocked", {text("Character_Name", "isisy")}}},
       {"Character_Unlocked  Event"}},
      {[&] { a.setMapUnlocked("GrassMap"); },
       {{"Map_Unlocked", {text("Map_Name", "GrassMap")}}},
       {"Map_Unlocked  Event"}},
      {[&] { a.setWeaponSelected("w3x"); },
       {{"Weapon_Selected", {text("WeaponName", "w3x")}}},
       {"Weapon_Selected  Event"}},
      {[&] { a.setCharacterSelected("isisz"); },
       {{"Character_Selected", {text("CharacterName", "isisz")}}},
       {"Character_Selected  Event"}},
      {[&] { a.buyLifeKeys(5); },
       {{"LifeKeys_Sold", {number("LifeKeys_Amount", 5)}}},
       {"LifeKeys_Sold  Event"}},
      {[&] { a.setSubmit_Report(); }, {{"Submited_Report", {}}}, {"Submited_Report  Event"}},
      {[&] { a.set_UnlockAchievementEent("CgkI-x"); },
       {{"Unlocked_Achievement", {text("Achievement_ID", "CgkI-x")}}},
       {"Unlocked_Achievement"}},
      {[&] { a.setRewardAdRequest(); }, {{"Reward_Ad_Request", {}}}, {"Reward_Ad_Request  Event"}},
      {[&] { a.setRewardAdOrdered(); }, {{"Reward_Ad_Ordered", {}}}, {"Reward_Ad_Ordered  Event"}},
      {[&] { a.setRewardAdStarted(); }, {{"Reward_Ad_Start", {}}}, {"Reward_Ad_Start  Event"}},
      {[&] { a.setRewardAdClosed(); }, {{"Reward_Ad_Closed", {}}}, {"Reward_Ad_Closed  Event"}},
      {[&] { a.setRewardAdFinished(); },
       {{"Reward_Ad_Completed", {}}},
       {"Reward_Ad_Completed  Event"}},
      {[&] { a.setRewardAdForRevive("L4"); },
       {{"Reward_Ad_For_Revive",
         {text("Level_Name", "L4"), number("Total_Coins", 500), number("Total_Lifekeys", 4)}}},
       {"Reward_Ad_For_Revive  Event"}},
      {[&] { a.setRewardAdForDoubleCoins("L4"); },
       {{"Reward_Ad_For_Doublecoins",
         {text("Level_Name", "L4"), number("Total_Coins", 500), number("Total_Lifekeys", 4)}}},
       {"Reward_Ad_For_Doublecoins  Event"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    // The service keeps events from earlier cases, so the count taken here marks where this case
    // begins. With 3 events before and 2 added, entries 3 and 4 are compared.
    const std::size_t before = world.analytics->events().size();
    // The log is emptied for each case, so the comparison below also catches surplus lines.
    world.engine->log().clearCaptured();
    cases[i].call();
    const std::vector<AnalyticsEvent> all = world.analytics->events();
    EXPECT_EQ(
        std::vector<AnalyticsEvent>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
        cases[i].events);
    EXPECT_EQ(world.engine->log().captured(), cases[i].lines);
  }
}

// Uses Manual delivery alone, because the test needs a moment when the check has been sent but not
// answered.
TEST(AnalyticsBeforeTheCheckTest, EventsBeforeTheCheckHasAnsweredAreDroppedNotQueued) {
  ServicesWorld world(Delivery::Manual);
  world.addRecordManagers();
  dataAnalysis& a = world.engine->createObject("dataAnalysis").add<dataAnalysis>();
  world.frame();
  // Both calls fall into that gap. The component works later, yet the event list stays empty, so
  // callers must not count on early events being delivered afterwards.
  a.setMapUnlocked("GrassMap");
  a.setLevel_StartEvent("L1");
  world.settleWithFrames();
  EXPECT_TRUE(a.working());
  EXPECT_TRUE(world.analytics->events().empty());
  EXPECT_EQ(world.logged("cant work oh snap"), 1u);
}

TEST_P(AnalyticsTest, ALaterCopyRemovesItselfAndTheFirstStaysAcrossLoads) {
  dataAnalysis& first = start();
  // The second component starts while the first is alive. After settling, the static instance must
  // still be the first one and the engine must hold a single component.
  world.engine->createObject("dataAnalysis2").add<dataAnalysis>();
  world.settleWithFrames();
  EXPECT_EQ(dataAnalysis::instance.get(), &first);
  EXPECT_EQ(world.engine->findComponents<dataAnalysis>().size(), 1u);
}

// Repeats the TEST_P cases for each delivery policy; the plain TEST above stands outside this.
INSTANTIATE_TEST_SUITE_P(Policies, AnalyticsTest, allPolicies(), policyParamName);

}  // namespace
}  // namespace services_test

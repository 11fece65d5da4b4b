/*
 * Drives the fRemoteConfig component against a scripted config service and checks which fetched
 * values end up in the player record. A start registers the defaults, fetches, and applies the
 * values on the main thread; two flags on saveData::Instance keep later starts from repeating
 * this. The fixture sets the dependency flag that the component waits for, so a test first scripts
 * the server's answer and then starts a component. Keys the server does not supply fall back to
 * the defaults, and values out of range leave the record's current ones in place.
 */
#include "services/remote_config/f_remote_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "services/analytics/data_analysis.h"
#include "services/services_world.h"

namespace services_test {
namespace {

using mir::Answer;
using mir::Delivery;

// Returns the first row with the id, or nullptr. The pointer leads into the record's own list, so
// it must not be kept while rows are added. The tests dereference it directly, as they ask for ids
// the record holds.
const characterInfo* heroine(const PlayerData& r, const std::string& id) {
  for (const characterInfo& c : *r.characterInfos)
    if (c.characterId == id) return &c;
  return nullptr;
}
// Finds the first match only, which is why the doubled w4y row is checked by a separate loop.
const weaponInfo* weapon(const PlayerData& r, const std::string& id) {
  for (const weaponInfo& w : *r.weaponsInfos)
    if (w.weaponId == id) return &w;
  return nullptr;
}

class RemoteConfigTest : public PolicyTest {
 protected:
  /// The persistence manager with the dependency check done, as at the menu.
  void SetUp() override {
    world.addRecordManagers();
    // Set by hand because no analytics component runs here. Without it a start logs one line and
    // fetches nothing.
    saveData::Instance->nimbrelCheckDone = true;
    world.frame();
  }
  /// A component brought by a scene, started, with its fetch answered.
  fRemoteConfig& startComponent() {
    // Each call adds another component, so calling it twice plays a second visit to the scene.
    // saveData::Instance lives on between the calls and carries the flags.
    fRemoteConfig& rc = world.engine->createObject("fRemoteConfig").add<fRemoteConfig>();
    world.frame();
    world.settleWithFrames();
    return rc;
  }
};

TEST_P(RemoteConfigTest, TheFirstStartRegistersTheDefaultsFetchesAndAppliesTheValues) {
  PlayerData& r = world.record();
  // Odd record rows: an unknown heroine id and a doubled weapon row.
  r.characterInfos->push_back(characterInfo{});
  r.characterInfos->back().characterId = "isisq";
  r.characterInfos->back().price = 77;
  // The standard allows push_back of an element of the same vector, even when the vector has to
  // grow.
  r.weaponsInfos->push_back(*weapon(r, "w4y"));
  const float isisxDamage = heroine(r, "isisx")->damage;
  // Mixes accepted, truncated, refused and unused values. w1x_price is 4294967296 + 100, which
  // becomes 100 once cut to 32 bits; reward_coin is negative and keeps its 250.
  world.remoteConfig->setServerValues({{"isisx_health", 250},
                                       {"w1x_price", (std::int64_t{1} << 32) + 100},
                                       {"w4y_price", 999},
                                       {"isisx_damage", 5000},
                                       {"1lifekey_price", 1},
                                       {"e1x_health", 400},
                                       {"reward_coin", -3}});
  // With Manual delivery the answer stays held through both frames, so the flag can be seen unset
  // before settling. The other policies go through the usual helper.
  if (GetParam() == Delivery::Manual) {
    world.engine->createObject("fRemoteConfig").add<fRemoteConfig>();
    world.frame();
    world.frame();
    EXPECT_FALSE(saveData::Instance->FetchedRemoteConfigVaues);  // The answer waits.
    world.settleWithFrames();
  } else {
    startComponent();
  }
  EXPECT_TRUE(saveData::Instance->InitializedRemoteConfigDefaults);
  EXPECT_TRUE(saveData::Instance->FetchedRemoteConfigVaues);
  // The order matters: "remote config start" precedes "in fetch complete" under each policy, so an
  // early answer is still handled after the start step. The {0} is expected literally, with no
  // time filled in.
  EXPECT_EQ(
      world.logFrom("Strted Initializing Remote config"),
      (std::vector<std::string>{
          "Strted Initializing Remote config", "Initialized Remote config", "calling fetch",
          "called fetch", "fetching data", "remote config start", "in fetch complete",
          "Fetch completed successfully!", "Remote data loaded and ready (last fetch time {0}).",
          "Remote config value -3 of reward_coin is out of range; kept 250",
          "Applied fetched Remote config Data"}));
  EXPECT_EQ(r.rewardCoinsValue, 250);  // Refused: a reward cannot be negative.
  EXPECT_EQ(heroine(r, "isisx")->health, 250.0f);
  EXPECT_EQ(heroine(r, "isisx")->damage, isisxDamage);  // Never written.
  EXPECT_EQ(heroine(r, "isisz")->health, 730.0f);       // Not supplied: the default.
  EXPECT_EQ(heroine(r, "isisz")->price, 1700);
  EXPECT_EQ(heroine(r, "isisq")->price, 77);  // Not one of the three: unchanged.
  EXPECT_EQ(weapon(r, "w1x")->price, 100);    // The low 32 bits.
  EXPECT_EQ(weapon(r, "w2y")->price, 300);
  EXPECT_EQ(weapon(r, "w2y")->damage, 11.0f);
  // Counts the rows, so the test cannot pass by finding just one of the two.
  int w4y = 0;
  for (const weaponInfo& w : *r.weaponsInfos)
    if (w.weaponId == "w4y") {
      EXPECT_EQ(w.price, 999);  // Both rows with the id receive the value.
      ++w4y;
    }
  EXPECT_EQ(w4y, 2);
}

TEST_P(RemoteConfigTest, TheDefaultsAreTheNinetyFourKeysInTheirOrder) {
  const auto& d = fRemoteConfig::defaults();
  ASSERT_EQ(d.size(), 94u);
  // Sample positions that pin the layout. Weapon prices run from 7 to 24, six weapons for each of
  // x, y and z, so w1y stands at 7 + 6 = 13. Heroine health takes 25 to 27, and weapon damage
  // fills the last 18 places, 76 to 93.
  const std::vector<std::pair<std::size_t, std::pair<std::string, std::int64_t>>> spots = {
      {0, {"reward_coin", 250}}, {1, {"1lifekey_price", 100}}, {3, {"10lifekey_price", 750}},
      {5, {"isisy_price", 900}}, {7, {"w1x_price", 0}},        {13, {"w1y_price", 0}},
      {24, {"w6z_price", 570}},  {25, {"isisx_health", 180}},  {27, {"isisz_health", 730}},
      {28, {"e1x_health", 1}},   {32, {"g1x_health", 1}},      {36, {"e1y_health", 1}},
      {51, {"g4z_health", 1}},   {52, {"e1x_damage", 1}},      {75, {"g4z_damage", 1}},
      {76, {"w1x_damage", 2}},   {82, {"w1y_damage", 9}},      {93, {"w6z_damage", 34}},
  };
  for (const auto& [index, entry] : spots) EXPECT_EQ(d[index], entry) << index;
  // A set drops repeats, so 94 entries that give 94 keys prove that no key occurs twice.
  std::set<std::string> keys;
  for (const auto& [key, value] : d) keys.insert(key);
  EXPECT_EQ(keys.size(), 94u);
}

TEST_P(RemoteConfigTest, ALaterStartAfterTheValuesWereAppliedOnlyLogs) {
  startComponent();
  world.engine->log().clearCaptured();
  // Taken after the first start, so the comparison at the end shows that the second one sent no
  // request.
  const std::size_t fetches = world.remoteConfig->script().requests();
  startComponent();
  EXPECT_EQ(world.engine->log().captured(),
            (std::vector<std::string>{"Strted Initializing Remote config",
                                      "Will not Initialize Remote config its Initialized before",
                                      "calling fetch", "Will not call fetch , its called before",
                                      "remote config start"}));
  EXPECT_EQ(world.remoteConfig->script().requests(), fetches);
}

TEST_P(RemoteConfigTest, AFailedFetchLeavesTheRecordAndTheNextStartFetchesAgain) {
  // Undecodable bytes end like an ordinary failure, with a reason line; a cancellation has its own
  // end line and no reason.
  const struct {
    Answer answer;
    const char* endLine;
    const char* reasonLine;  // nullptr: none
  } cases[] = {
      {Answer::Failure, "Fetch encountered an error.", "Fetch failed for unknown reason"},
      {Answer::BadBytes, "Fetch encountered an error.", "Fetch failed for unknown reason"},
      {Answer::Cancellation, "Fetch canceled.", nullptr},
  };
  PlayerData& r = world.record();
  // Differs from the default of 900, so a value applied by mistake after a failed fetch would
  // show.
  world.remoteConfig->setServerValues({{"isisy_price", 1}});
  for (const auto& c : cases) {
    SCOPED_TRACE(mir::answerName(c.answer));
    // Scripts one answer for the coming fetch. The fetched flag stays unset after a failure, which
    // is what lets the next round fetch again.
    world.remoteConfig->script().answerNext(c.answer);
    world.engine->log().clearCaptured();
    startComponent();
    EXPECT_EQ(heroine(r, "isisy")->price, 900);
    EXPECT_FALSE(saveData::Instance->FetchedRemoteConfigVaues);
    std::vector<std::string> expected = {"in fetch complete", c.endLine};
    if (c.reasonLine != nullptr) expected.push_back(c.reasonLine);
    // Everything logged from "in fetch complete" onwards is compared, so a line about applied data
    // would fail here.
    EXPECT_EQ(world.logFrom("in fetch complete"), expected);
  }
  startComponent();  // The next start fetches again, and this time it works.
  EXPECT_EQ(heroine(r, "isisy")->price, 1);
}

TEST_P(RemoteConfigTest, AThrottledFetchLogsUntilWhenAndChangesNothing) {
  // Two hours ahead, so the throttle cannot run out during the test.
  const auto until = std::chrono::system_clock::now() + std::chrono::hours(2);
  world.remoteConfig->throttleUntil(until);
  world.remoteConfig->setServerValues({{"reward_coin", 1}});
  const int coins = world.record().rewardCoinsValue;
  startComponent();
  EXPECT_EQ(world.logged("Fetch throttled until " + mir::throttledTimeText(until)), 1u);
  EXPECT_EQ(world.record().rewardCoinsValue, coins);
}

TEST_P(RemoteConfigTest, WithoutTheDependencyCheckOnlyTheStartIsLogged) {
  // Undoes what SetUp set; the log is then cleared so that the lines of this start stand alone.
  saveData::Instance->nimbrelCheckDone = false;
  world.engine->log().clearCaptured();
  startComponent();
  EXPECT_EQ(world.engine->log().captured(), (std::vector<std::string>{"remote config start"}));
  EXPECT_EQ(world.remoteConfig->script().requests(), 0u);
}

TEST_P(RemoteConfigTest, ValuesReachTheRecordOnlyOnTheMainThreadBetweenFrames) {
  world.remoteConfig->setServerValues({{"isisy_price", 5}});
  world.engine->createObject("fRemoteConfig").add<fRemoteConfig>();
  world.frame();
  // Lets the answer through without running a frame, which separates its arrival from its being
  // applied.
  world.idle();  // The answer is let through now ...
  // (Inline it came in the start step and a worker thread may have answered before the first
  // frame's end drained the queue; only a held answer shows the record still unchanged here.)
  if (GetParam() == Delivery::Manual) {
    EXPECT_EQ(heroine(world.record(), "isisy")->price, 900);
  }
  world.frame();  // ... and is applied when the frame drains the main-thread queue.
  EXPECT_EQ(heroine(world.record(), "isisy")->price, 5);
}

// A fetch that completes after its scene was left (a run started at a level, past the menu)
// still applies its values.
TEST_P(RemoteConfigTest, AFetchAnsweredAfterItsSceneWasLeftStillApplies) {
  world.remoteConfig->setServerValues({{"isisy_price", 5}});
  mir::Object& holder = world.engine->createObject("fRemoteConfig");
  holder.add<fRemoteConfig>();
  world.frame();
  // The component goes before the world is settled, so under Manual delivery the answer finds its
  // holder gone. Applying the values must not depend on the component still existing.
  world.engine->remove(holder);
  world.frame();
  world.settleWithFrames();
  EXPECT_EQ(heroine(world.record(), "isisy")->price, 5);
  EXPECT_TRUE(saveData::Instance->FetchedRemoteConfigVaues);
}

// Values the game cannot use are refused one by one; the others still apply.
TEST_P(RemoteConfigTest, ValuesOutOfRangeKeepTheCurrentOnes) {
  PlayerData& r = world.record();
  // Zero is a valid price but not a valid health, so w2x_price is taken and isisz_health refused.
  // There are upper limits too: a price of 5000000 and a reward of 2000000 are both turned down.
  world.remoteConfig->setServerValues({{"isisy_price", -5},
                                       {"isisz_health", 0},
                                       {"isisx_health", -40},
                                       {"w2y_damage", -1},
                                       {"w3x_price", 5000000},
                                       {"reward_coin", 2000000},
                                       {"w2x_price", 0},
                                       {"isisz_price", 1234}});
  startComponent();
  // The kept values are the defaults, and the valid isisz price is applied although the same
  // heroine's health was refused.
  EXPECT_EQ(heroine(r, "isisy")->price, 900);
  EXPECT_EQ(heroine(r, "isisz")->health, 730.0f);
  EXPECT_EQ(heroine(r, "isisx")->health, 180.0f);
  EXPECT_EQ(weapon(r, "w2y")->damage, 11.0f);
  EXPECT_EQ(weapon(r, "w3x")->price, 320);
  EXPECT_EQ(r.rewardCoinsValue, 250);
  EXPECT_EQ(weapon(r, "w2x")->price, 0);
  EXPECT_EQ(heroine(r, "isisz")->price, 1234);
  // The line names the refused value, its key and the value that stayed, once per refusal.
  EXPECT_EQ(world.logged("Remote config value -5 of isisy_price is out of range; kept 900"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Policies, RemoteConfigTest, allPolicies(), policyParamName);

}  // namespace
}  // namespace services_test

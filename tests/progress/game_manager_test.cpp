// The game manager: every operation's change of the record and its saves, the achievements,
// the rewarded-video handover and the reward table.

#include <functional>
#include <limits>
#include <thread>

#include "progress/default_catalogue.h"
#include "progress_fixture.h"

namespace progress_test {
namespace {

// Runs the game manager's operations and compares three results with the expected ones: the record
// in memory, the record read back from the save file, and the journal of calls made to the fakes.
// The fixture creates the save data, the manager and the fakes, runs one frame for the start steps
// and empties the journal, so a test sees its own calls alone. Results of rewarded videos go
// through a mailbox: closing a video posts the result, and the next frame grants it. The final
// test exercises that mailbox by itself with a second thread.
constexpr int kMax = std::numeric_limits<int>::max();
// The lowest int has no positive counterpart, so subtracting it cannot be done by negating it
// first. Taking kMin from 250 coins would give 2147483898, which must end at kMax.
constexpr int kMin = std::numeric_limits<int>::min();

// Returns a reference into the record's own list, so callers edit the row in place; adding rows to
// the list may invalidate it. An unknown id throws, which fails the test instead of letting it go
// on with the wrong row.
weaponInfo& weapon(PlayerData& r, const std::string& id) {
  for (weaponInfo& w : *r.weaponsInfos)
    if (w.weaponId == id) return w;
  throw std::runtime_error("no weapon " + id);
}

// Finds the first heroine with the id, under the same rules as the weapon lookup: the list must be
// present, and the reference lasts until the list is changed.
characterInfo& heroine(PlayerData& r, const std::string& id) {
  for (characterInfo& c : *r.characterInfos)
    if (c.characterId == id) return c;
  throw std::runtime_error("no heroine " + id);
}

// Takes the symbolic name and compares through ach, because the rows hold the configured
// identifier and not the name.
achievement& achievementRow(PlayerData& r, std::string_view name) {
  for (achievement& a : *r.achievements)
    if (a.achievementId == ach(name)) return a;
  throw std::runtime_error("no achievement " + std::string(name));
}

// Builds ids from the number and the tier letter: count 3 with tier 'x' unlocks w1x, w2x and w3x.
// The first-start catalogue has six weapons per tier, so a count of 7 would throw in the lookup.
// Weapons above the count keep their state.
void ownWeapons(PlayerData& r, char tier, int count) {
  for (int n = 1; n <= count; ++n)
    weapon(r, std::string{'w', static_cast<char>('0' + n), tier}).unlocked = true;
}

// True when `expected` appears in `calls` in order (other calls may stand between).
bool inOrder(const std::vector<std::string>& calls, const std::vector<std::string>& expected) {
  // Index of the expected call still being waited for. It moves on at a match, so the calls may
  // have others between them but not change places. An empty expected list gives true.
  std::size_t next = 0;
  for (const auto& call : calls)
    if (next < expected.size() && call == expected[next]) ++next;
  return next == expected.size();
}

// Puts each call on a line of its own, for failure messages.
std::string callsText(const std::vector<std::string>& calls) {
  std::string out;
  for (const auto& c : calls) out += "\n  " + c;
  return out;
}

// Gives each test a first-start record, a started manager and fresh fakes. There is no level
// manager unless a test asks for one, since the manager must also work without it.
class GameManagerTest : public ProgressTest {
 protected:
  void SetUp() override {
    ProgressTest::SetUp();
    save = &createSaveData();
    manager = &createGameManager();
    install<FakeUi>();
    install<FakeAnalytics>();
    services = &install<FakeGServices>();
    // The expected call lists name unlock requests but no writes to the game service, so the fake
    // is told not to note those.
    services->noteWrites = false;
    ads = &install<FakeShowAds>();
    // A frame of zero length runs the start steps without moving game time. Those steps call the
    // UI themselves, so the journal is cleared afterwards.
    engine->frame(0.0);  // start steps
    journal->clear();
  }

  // Reads through the save pointer on every call, so it follows the pointer when a table case
  // creates new save data.
  PlayerData& record() { return save->mData; }
  // Installs a new level manager at each call; a test that needs the same one twice must keep the
  // reference.
  FakeLevelManager& levelManager() { return install<FakeLevelManager>(); }

  // The table of operations reassigns this pointer and the manager for each case, after resetting
  // the instances.
  saveData* save = nullptr;
  GameManager* manager = nullptr;
  FakeGServices* services = nullptr;
  FakeShowAds* ads = nullptr;
};

TEST_F(GameManagerTest, StartMirrorsTheCurrenciesAndShowsThem) {
  // Set after the fixture's manager has already started, so the values can reach a mirror only
  // through the start of the second manager below.
  record().TotalCoins = 40;
  record().totalLifeKeys = 2;
  mir::Object& holder = engine->createObject("Game2");
  // Clears the registered instances so that the new manager can become the one in use. The save
  // data is registered again by hand, because it must be the record edited above.
  resetInstances();
  saveData::Instance = save;
  install<FakeUi>();
  GameManager& fresh = holder.add<GameManager>();
  engine->frame(0.0);
  EXPECT_EQ(fresh.TotalCoinsCollected, 40);
  EXPECT_EQ(fresh.TotalNumberOfLifeKeis, 2);
  // The start shows both currencies and nothing else; coins come first.
  EXPECT_EQ(*journal, (std::vector<std::string>{"ui.updateCoins", "ui.UpdateKeys"}));

  // A later copy removes itself.
  mir::Object& later = engine->createObject("Game3");
  later.add<GameManager>();
  EXPECT_TRUE(later.removed());
  // The first manager stays registered after the copy has removed itself.
  EXPECT_EQ(GameManager::Instance.get(), &fresh);
}

// Runs every case on a new record and new fakes. The expected record is a copy taken after the
// setup and changed by the case's own edit, so any field the operation touches beyond that edit
// makes the case fail.
TEST_F(GameManagerTest, EveryOperationChangesTheRecordAndSaves) {
  using Edit = std::function<void(PlayerData&)>;
  const auto none = [](PlayerData&) {};
  // The setup edits the record before the operation, and the expect edit describes the change. The
  // saves field is the rise of the save counter, not its value. The calls are the complete journal
  // in order. Cases with no saves and no calls show that an unknown id leaves everything alone.
  const struct Case {
    const char* name;
    Edit setup;
    std::function<void(GameManager&)> act;
    Edit expect;
    int saves;
    std::vector<std::string> calls;
    bool withLevelManager = false;
  } cases[] = {
      {"IncreaseCoinBy",
       none,
       [](GameManager& g) { g.IncreaseCoinBy(20); },
       [](PlayerData& r) { r.TotalCoins += 20; },
       1,
       {"ui.updateCoins", "ui.refreshUI"}},
      {"IncreaseCoinBy stops at the top",
       [](PlayerData& r) { r.TotalCoins = kMax - 5; },
       [](GameManager& g) { g.IncreaseCoinBy(10); },
       [](PlayerData& r) { r.TotalCoins = kMax; },
       1,
       {"ui.updateCoins", "ui.refreshUI"}},
      {"DecreaseCoinBy",
       none,
       [](GameManager& g) { g.DecreaseCoinBy(200); },
       [](PlayerData& r) { r.TotalCoins -= 200; },
       1,
       {"ui.updateCoins", "ui.refreshUI"}},
      {"DecreaseCoinBy of the lowest value stops at the top",
       none,
       [](GameManager& g) { g.DecreaseCoinBy(kMin); },
       [](PlayerData& r) { r.TotalCoins = kMax; },
       1,
       {"ui.updateCoins", "ui.refreshUI"}},
      {"IncreaseCollectedCoins",
       none,
       [](GameManager& g) { g.IncreaseCollectedCoins(20); },
       [](PlayerData& r) {
         // A picked-up coin counts twice: in the balance, which can be spent, and in the running
         // total of collected coins.
         r.TotalCoins += 20;
         r.totalCollectedCoins += 20;
       },
       1,
       {"ui.updateCoins", "ui.refreshUI"},
       true},
      {"IncreaseCollectedCoins without a level manager",
       none,
       [](GameManager& g) { g.IncreaseCollectedCoins(20); },
       [](PlayerData& r) {
         r.TotalCoins += 20;
         r.totalCollectedCoins += 20;
       },
       1,
       {"ui.updateCoins", "ui.refreshUI"}},
      {"IncreaseLifeKeyBy",
       none,
       [](GameManager& g) { g.IncreaseLifeKeyBy(2); },
       [](PlayerData& r) { r.totalLifeKeys += 2; },
       1,
       {"ui.UpdateKeys", "ui.refreshUI"}},
      {"DecreaseLifeKeyBy",
       none,
       [](GameManager& g) { g.DecreaseLifeKeyBy(1); },
       [](PlayerData& r) {
         // Spending a key moves two counters in opposite directions: from a first start, 3 keys
         // become 2 and 0 used keys become 1.
         r.totalLifeKeys -= 1;
         r.totalUsedLifeKeys += 1;
       },
       1,
       {"ui.UpdateKeys", "ui.refreshUI"}},
      {"DecreaseLifeKeyBy stops used keys at the top",
       [](PlayerData& r) { r.totalUsedLifeKeys = kMax; },
       [](GameManager& g) { g.DecreaseLifeKeyBy(1); },
       [](PlayerData& r) { r.totalLifeKeys -= 1; },
       1,
       {"ui.UpdateKeys", "ui.refreshUI", unlockRequest("achievement_revive_the_dead"),
        unlockRequest("achievement_warrior_of_the_dead"),
        unlockRequest("achievement_king_of_the_dead")}},
      {"IncreasEnemyKill",
       none,
       [](GameManager& g) { g.IncreasEnemyKill(); },
       [](PlayerData& r) { r.numberOfKilledEnemies += 1; },
       1,
       {"ui.refreshUI"},
       true},
      {"IncreasEnemyKill without a level manager",
       none,
       [](GameManager& g) { g.IncreasEnemyKill(); },
       [](PlayerData& r) { r.numberOfKilledEnemies += 1; },
       1,
       {"ui.refreshUI"}},
      {"IncreaseWatchedAds rewarded",
       none,
       [](GameManager& g) { g.IncreaseWatchedAds(true); },
       [](PlayerData& r) { r.totalWatchedRewardAds += 1; },
       1,
       {"ui.refreshUI"}},
      {"IncreaseWatchedAds interstitial",
       none,
       [](GameManager& g) { g.IncreaseWatchedAds(false); },
       [](PlayerData& r) { r.totalWatchedInterstitialAds += 1; },
       1,
       {"ui.refreshUI"}},
      {"RefreshAllValues",
       none,
       [](GameManager& g) { g.RefreshAllValues(); },
       none,
       0,
       {"ui.updateCoins", "ui.UpdateKeys"}},
      {"UnlockGrassMap",
       none,
       [](GameManager& g) { g.UnlockGrassMap(); },
       [](PlayerData& r) { r.lockOfGrassMap = true; },
       1,
       {"analytics.setMapUnlocked(GrassMap)", "ui.refreshUI",
        unlockRequest("achievement_oasis_king")}},
      {"unlockCharacter isisy",
       none,
       [](GameManager& g) { g.unlockCharacter("isisy"); },
       [](PlayerData& r) { heroine(r, "isisy").unlocked = true; },
       1,
       {"analytics.setCharacterUnlocked(isisy)", "ui.refreshUI",
        unlockRequest("achievement_mother_of_pharaohs")}},
      {"unlockCharacter isisz",
       none,
       [](GameManager& g) { g.unlockCharacter("isisz"); },
       [](PlayerData& r) { heroine(r, "isisz").unlocked = true; },
       1,
       {"analytics.setCharacterUnlocked(isisz)", "ui.refreshUI",
        unlockRequest("achievement_goddess_of_magic")}},
      {"unlockCharacter of an unknown id",
       none,
       [](GameManager& g) { g.unlockCharacter("isisq"); },
       none,
       0,
       {}},
      {"unlockWeapon",
       none,
       [](GameManager& g) { g.unlockWeapon("w3x"); },
       [](PlayerData& r) { weapon(r, "w3x").unlocked = true; },
       1,
       {"analytics.setWeaponUnlocked(w3x)", "ui.refreshUI"}},
      {"unlockWeapon of an unknown id",
       none,
       [](GameManager& g) { g.unlockWeapon("w9x"); },
       none,
       0,
       {}},
      {"unlockWeapon of an unknown id still checks the tiers",
       [](PlayerData& r) { ownWeapons(r, 'x', 6); },
       [](GameManager& g) { g.unlockWeapon("w9x"); },
       none,
       0,
       {unlockRequest("achievement_assassin")}},
  };
  // Each pass rebuilds the whole setting, so the cases do not depend on their order in the table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetInstances();
    journal->clear();
    engine->log().clearCaptured();
    // The previous case may have saved. Without removing its file, the new save data would load
    // that record instead of starting from the defaults.
    std::filesystem::remove(saveFile());
    save = &createSaveData();
    manager = &createGameManager();
    install<FakeUi>();
    install<FakeAnalytics>();
    install<FakeGServices>().noteWrites = false;
    // Null when the case wants no level manager; the checks on the level's counters are then
    // skipped.
    LevelManager* level = c.withLevelManager ? &levelManager() : nullptr;
    c.setup(record());
    // Copied after the setup and before the operation, so the setup's edits are part of what is
    // expected.
    PlayerData expected = record();
    c.expect(expected);
    const int savesBefore = save->savingNumber;

    c.act(*manager);
    // Compares the records as text, so a failure prints the fields and not just that the two
    // differ.
    EXPECT_EQ(show(record()), show(expected));
    EXPECT_EQ(save->savingNumber - savesBefore, c.saves);
    if (c.saves > 0) {
      // Reads the file back, which shows that the save came after the change and not before it.
      EXPECT_EQ(show(savedRecord()), show(expected));
    }
    // Compares the whole journal, so an extra call or another order fails, unlike the looser
    // inOrder.
    EXPECT_EQ(*journal, c.calls) << callsText(*journal);
    const std::string noLevel = "Level manager null error handeled as it should";
    // The case's name decides whether the log line is checked. A case that is renamed without
    // "Collected" or "Kill" loses this check without any failure.
    if (std::string(c.name).find("Collected") != std::string::npos ||
        std::string(c.name).find("Kill") != std::string::npos) {
      // The line must appear once without a level manager and not at all with one.
      EXPECT_EQ(logged(noLevel), c.withLevelManager ? 0u : 1u);
    }
    if (level != nullptr) {
      // The record's totals start at 0 in these cases, so the level's own counts and the record's
      // totals end equal: 20 coins and 0 kills, or 0 coins and 1 kill.
      EXPECT_EQ(level->current_coins, expected.totalCollectedCoins);
      EXPECT_EQ(level->current_kills, expected.numberOfKilledEnemies);
    }
  }
}

TEST_F(GameManagerTest, CoinPickupMovesTheMirrorOnly) {
  // Sets the mirrors to values the record does not hold, so a mirror copied from the record would
  // be noticed.
  manager->TotalCoinsCollected = 10;
  manager->TotalNumberOfLifeKeis = 3;
  manager->IncreaseCollectedCoins(20);
  manager->IncreaseCoinBy(5);
  manager->IncreaseLifeKeyBy(2);
  manager->DecreaseLifeKeyBy(1);
  // 10 plus the 20 picked up gives 30; the 5 from IncreaseCoinBy go to the record but not to this
  // mirror.
  EXPECT_EQ(manager->TotalCoinsCollected, 30);
  // Keys do move the mirror in both directions: 3 + 2 - 1 = 4.
  EXPECT_EQ(manager->TotalNumberOfLifeKeis, 4);
}

// Repeated ids show which row is read. The first isisx row is owned and the second is not, so true
// means the first counts. For w1x the later row is locked and for w2x it is owned, and the answers
// follow the later rows.
TEST_F(GameManagerTest, OwnedLookupsReadTheFirstHeroineAndTheLastWeapon) {
  record().characterInfos->push_back({"isisx", "again", 0, 0, 0, false});
  record().weaponsInfos->push_back({"w1x", "again", "", 0, 0, 0, false});
  record().weaponsInfos->push_back({"w2x", "again", "", 0, 0, 0, true});
  EXPECT_TRUE(manager->checkCharacterLock("isisx"));
  EXPECT_FALSE(manager->checkCharacterLock("isisy"));
  // An id without a row counts as not owned, the same answer as for a locked one.
  EXPECT_FALSE(manager->checkCharacterLock("nobody"));
  EXPECT_FALSE(manager->checkWeaponLock("w1x"));
  EXPECT_TRUE(manager->checkWeaponLock("w2x"));
  EXPECT_FALSE(manager->checkWeaponLock("w9z"));
}

TEST_F(GameManagerTest, LevelUnlockOpensTheNextLevelAndAsksForLevelAchievements) {
  const struct {
    int finished;
    const char* achievement;
  } cases[] = {{3, nullptr},
               {4, "achievement_egyptian_warrior"},
               {5, nullptr},
               {9, "achievement_the_true_king"},
               {19, "achievement_king_of_egypt"},
               {20, nullptr},
               {kMax, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finished);
    journal->clear();
    save->currentLevelNumber = c.finished;
    const int saves = save->savingNumber;
    manager->unlockNewLevel();
    // Finishing level 4 opens level 5. At the highest int there is no next number, so the value
    // stays where it is.
    EXPECT_EQ(record().maxLevelReached, c.finished == kMax ? kMax : c.finished + 1);
    EXPECT_EQ(save->savingNumber, saves + 1);
    const std::vector<std::string> requests =
        c.achievement ? std::vector<std::string>{unlockRequest(c.achievement)}
                      : std::vector<std::string>{};
    // The operation may make other calls as well, so only the game-service calls are compared, and
    // an unexpected kind of service call would still fail.
    std::vector<std::string> made;
    for (const auto& call : *journal)
      if (call.starts_with("gs.")) made.push_back(call);
    EXPECT_EQ(made, requests);
  }
}

// ---- achievements -------------------------------------------------------------------------

std::vector<std::string> requestsIn(const std::vector<std::string>& calls) {
  // Keeps the requests in call order, so comparing the result also checks the order in which
  // achievements are asked for.
  std::vector<std::string> out;
  for (const auto& call : calls)
    if (call.starts_with("gs.unlockAchievement")) out.push_back(call);
  return out;
}

// The count after the kill must equal the threshold: 4 + 1 = 5 asks, while 5 + 1 = 6 and 100 + 1 =
// 101 do not. A threshold that is missed is therefore not made up by a later kill.
TEST_F(GameManagerTest, KillAchievementsAtExactCounts) {
  const struct {
    int before;
    const char* achievement;
  } cases[] = {{3, nullptr},
               {4, "achievement_a_warrior"},
               {5, nullptr},
               {49, "achievement_true_egyptian_warrior"},
               {99, "achievement_army_destroyer"},
               {100, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    journal->clear();
    record().numberOfKilledEnemies = c.before;
    manager->IncreasEnemyKill();
    EXPECT_EQ(requestsIn(*journal), c.achievement
                                        ? std::vector<std::string>{unlockRequest(c.achievement)}
                                        : std::vector<std::string>{});
  }
}

// Unlike kills, used keys are compared as "at least". Spending 2 keys at 49 gives 51, which jumps
// over 50 and still asks for the third achievement. The requests come in rising order of
// threshold.
TEST_F(GameManagerTest, KeyAchievementsAtEveryReviveFromTheirThreshold) {
  const struct {
    int usedBefore;
    int spent;
    std::vector<const char*> achievements;
  } cases[] = {
      {3, 1, {}},
      {4, 1, {"achievement_revive_the_dead"}},
      {10, 2, {"achievement_revive_the_dead"}},  // asked again at every later revive
      {19, 1, {"achievement_revive_the_dead", "achievement_warrior_of_the_dead"}},
      {49,
       2,
       {"achievement_revive_the_dead", "achievement_warrior_of_the_dead",
        "achievement_king_of_the_dead"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.usedBefore);
    journal->clear();
    record().totalUsedLifeKeys = c.usedBefore;
    manager->DecreaseLifeKeyBy(c.spent);
    std::vector<std::string> expected;
    for (const char* a : c.achievements) expected.push_back(unlockRequest(a));
    EXPECT_EQ(requestsIn(*journal), expected);
  }
  // A confirmed achievement is not asked for again.
  journal->clear();
  // The last case left 51 used keys, so the next revive gives 52 and is past all three thresholds.
  // Only the confirmed row keeps its request back.
  achievementRow(record(), "achievement_revive_the_dead").unlocked = true;
  manager->DecreaseLifeKeyBy(1);
  EXPECT_EQ(requestsIn(*journal),
            (std::vector<std::string>{unlockRequest("achievement_warrior_of_the_dead"),
                                      unlockRequest("achievement_king_of_the_dead")}));
}

// The tiers are checked in the order x, y, z, and the first complete one ends the search. With 6 x
// weapons owned, unlocking w6y completes y as well, yet the request is for x again.
TEST_F(GameManagerTest, WeaponTierAchievementsTakeTheFirstCompleteTier) {
  const struct {
    const char* name;
    int x, y, z;  // weapons owned of each tier before the unlock
    const char* unlock;
    const char* achievement;
  } cases[] = {
      {"x tier completed", 5, 1, 1, "w6x", "achievement_assassin"},
      {"y completed, x incomplete", 1, 5, 1, "w6y", "achievement_dark_souls_assassin"},
      {"y completed with x complete asks for x again", 6, 5, 1, "w6y", "achievement_assassin"},
      {"z completed, x and y incomplete", 1, 1, 5, "w6z", "achievement_king_of_assassination"},
      {"no tier complete", 1, 1, 1, "w4y", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    journal->clear();
    // Restores the locked catalogue, since the previous case unlocked weapons in this same record.
    record().weaponsInfos = firstStartRecord().weaponsInfos;
    ownWeapons(record(), 'x', c.x);
    ownWeapons(record(), 'y', c.y);
    ownWeapons(record(), 'z', c.z);
    manager->unlockWeapon(c.unlock);
    EXPECT_EQ(requestsIn(*journal), c.achievement
                                        ? std::vector<std::string>{unlockRequest(c.achievement)}
                                        : std::vector<std::string>{});
  }
}

// The check walks the rows with the id, sends a request for each unconfirmed one and stops at the
// first confirmed one. Rows false, true, false therefore give 1 request, and true, false gives
// none.
TEST_F(GameManagerTest, AchievementRequestStopsAtAConfirmedRow) {
  const std::string id = ach("achievement_oasis_king");
  const struct {
    std::vector<bool> rows;  // unlocked flags of rows with the same id, in list order
    std::size_t requests;
  } cases[] = {{{false}, 1},
               {{true}, 0},
               {{false, false}, 2},
               {{false, true, false}, 1},
               {{true, false}, 0}};
  for (const auto& c : cases) {
    journal->clear();
    // The leading row has a different id and is unconfirmed; it must not cause a request.
    record().achievements = std::vector<achievement>{{"other", 5, false}};
    for (bool unlocked : c.rows) record().achievements->push_back({id, 100, unlocked});
    const PlayerData before = record();
    manager->checkAchievement(id);
    EXPECT_EQ(journal->size(), c.requests);
    // Asking changes nothing in the record. The unlock flag and the reward wait for the
    // confirmation.
    EXPECT_TRUE(record() == before);
  }
}

// A confirmation sets the row's flag, pays its reward and records the event. The flag is what
// makes a second confirmation worth nothing.
TEST_F(GameManagerTest, ConfirmedAchievementIsPaidOnce) {
  const std::string id = ach("achievement_true_egyptian_warrior");
  const int coins = record().TotalCoins;
  const int saves = save->savingNumber;
  manager->saveAchievementLockLocaly(id);
  EXPECT_TRUE(achievementRow(record(), "achievement_true_egyptian_warrior").unlocked);
  EXPECT_EQ(record().TotalCoins, coins + 100);
  EXPECT_EQ(save->savingNumber, saves + 2);  // the coin change, then after the event
  EXPECT_EQ(*journal, (std::vector<std::string>{"ui.updateCoins", "ui.refreshUI",
                                                "analytics.set_UnlockAchievementEent(" + id + ")",
                                                "ui.refreshUI"}));
  // The file holds both the coins and the flag, so a restart cannot lead to a second payment.
  EXPECT_EQ(show(savedRecord()), show(record()));

  // A repeated confirmation, or one for an id not in the catalogue, pays and saves nothing.
  journal->clear();
  manager->saveAchievementLockLocaly(id);
  manager->saveAchievementLockLocaly("unknown");
  EXPECT_EQ(record().TotalCoins, coins + 100);
  EXPECT_EQ(save->savingNumber, saves + 2);
  EXPECT_TRUE(journal->empty());
}

TEST_F(GameManagerTest, AchievementConfirmedAtOnceIsPaidAndNotAskedAgain) {
  // Makes the fake confirm inside the request itself, so the payment runs while the kill is still
  // being counted.
  services->confirm = true;
  record().numberOfKilledEnemies = 4;
  const int coins = record().TotalCoins;
  manager->IncreasEnemyKill();
  EXPECT_TRUE(achievementRow(record(), "achievement_a_warrior").unlocked);
  // The fifth kill asks for the achievement, and its catalogue reward of 50 is paid before the
  // kill call returns.
  EXPECT_EQ(record().TotalCoins, coins + 50);
  journal->clear();
  manager->checkAchievement(ach("achievement_a_warrior"));
  EXPECT_TRUE(journal->empty());
}

// ---- game clock and start -----------------------------------------------------------------

TEST_F(GameManagerTest, PauseResumeAndStart) {
  manager->PauseGame();
  EXPECT_EQ(engine->clock().timeScale(), 0.0f);
  manager->ResumeGame();
  EXPECT_EQ(engine->clock().timeScale(), 1.0f);

  // The scenes are empty; their order of registration is what matters, because StartGame must lead
  // to the second one.
  engine->registerScene("First", [](mir::Engine&) {});
  engine->registerScene("Second", [](mir::Engine&) {});
  manager->StartGame();  // no heroine selected: nothing loads
  // Several frames pass, so a load that was requested by mistake would have time to finish and be
  // seen.
  for (int i = 0; i < 5; ++i) engine->frame(0.02);
  EXPECT_NE(engine->activeSceneName(), "Second");

  Player& heroine = engine->createObject("Isis").add<Player>();
  manager->SelectPlayer(&heroine);
  EXPECT_EQ(manager->selectedPlayer.get(), &heroine);
  manager->StartGame();
  for (int i = 0; i < 5; ++i) engine->frame(0.02);
  EXPECT_EQ(engine->activeSceneName(), "Second");
}

// ---- rewarded videos ----------------------------------------------------------------------

TEST_F(GameManagerTest, RewardTable) {
  using Edit = std::function<void(PlayerData&)>;
  const auto none = [](PlayerData&) {};
  // The level in the event comes from currentLevelNumber, which each case sets to 7.
  const std::string revive = "analytics.setRewardAdForRevive(L7)";
  // The reward number selects what is granted. The expect edit leaves out the watched-video count,
  // because the loop adds it for every case. The grant calls must appear in order but may have
  // others between them.
  const struct Case {
    const char* name;
    int reward;
    Edit setup;
    Edit expect;  // besides the watched-video count
    std::vector<std::string> grantCalls;
  } cases[] = {
      {"coins",
       1,
       [](PlayerData& r) { r.rewardCoinsValue = 300; },
       [](PlayerData& r) { r.TotalCoins += 300; },
       {"ui.updateCoins"}},
      {"a key", 2, none, [](PlayerData& r) { r.totalLifeKeys += 1; }, {"ui.UpdateKeys"}},
      {"w2x",
       3,
       none,
       [](PlayerData& r) { weapon(r, "w2x").unlocked = true; },
       {"analytics.setWeaponUnlocked(w2x)", "ui.updateAdsStauts"}},
      {"the Grass map",
       4,
       none,
       [](PlayerData& r) { r.lockOfGrassMap = true; },
       {"ui.close_grass_lock", "analytics.setMapUnlocked(GrassMap)",
        unlockRequest("achievement_oasis_king")}},
      {"the revive", 5, none, none, {revive, "ui.closeadFailed", "level.RevieveWithVideo"}},
      {"double coins",
       6,
       none,
       [](PlayerData& r) { r.TotalCoins += 40; },
       {"ui.closeadFailed", "ui.disableDoubleCoinsButton", "ui.updateCoins",
        "analytics.setRewardAdForDoubleCoins(L7)"}},
      {"w2y at 1 of 2 unlocks",
       7,
       [](PlayerData& r) { r.AdsWtoUnlockW2Y = 1; },
       [](PlayerData& r) {
         // One more video brings the count from 1 to 2, equal to the goal of 2, so the weapon
         // unlocks. Past the goal, at 3, the count still rises but nothing unlocks.
         r.AdsWtoUnlockW2Y = 2;
         weapon(r, "w2y").unlocked = true;
       },
       {"analytics.setWeaponUnlocked(w2y)", "ui.updateAdsStauts"}},
      {"w2y past its goal unlocks nothing",
       7,
       [](PlayerData& r) { r.AdsWtoUnlockW2Y = 2; },
       [](PlayerData& r) { r.AdsWtoUnlockW2Y = 3; },
       {"ui.updateAdsStauts"}},
      {"w2y with no goal set counts towards 2",
       7,
       [](PlayerData& r) { r.adsToUnlockW2Y = 0; },
       [](PlayerData& r) {
         // A goal of 0 is replaced by 2 in the record itself before the comparison, so the first
         // video counts 1 of 2.
         r.adsToUnlockW2Y = 2;
         r.AdsWtoUnlockW2Y = 1;
       },
       {"ui.updateAdsStauts"}},
      {"w2z with no goal set unlocks at 3",
       8,
       [](PlayerData& r) {
         r.adsToUnlockW2Z = 0;
         r.AdsWtoUnlockW2Z = 2;
       },
       [](PlayerData& r) {
         // The missing goal becomes 3, and the count goes from 2 to 3 in the same step, so the
         // weapon unlocks at once.
         r.adsToUnlockW2Z = 3;
         r.AdsWtoUnlockW2Z = 3;
         weapon(r, "w2z").unlocked = true;
       },
       {"analytics.setWeaponUnlocked(w2z)", "ui.updateAdsStauts"}},
      {"number 0", 0, none, none, {}},
      {"number 9", 9, none, none, {}},
  };
  // The calls that end every completed video. The next video is requested twice, once when the
  // reward is finished and once when the video is closed.
  const std::vector<std::string> closing = {
      "ads.RequestRewardBasedVideo", "analytics.setRewardAdFinished", "ads.RequestRewardBasedVideo",
      "analytics.setRewardAdClosed"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record() = firstStartRecord();
    save->currentLevelNumber = 7;
    // Doubling pays the coins of the current level once more, so these 40 are the whole gain of
    // that case.
    levelManager().current_coins = 40;
    c.setup(record());
    PlayerData expected = record();
    c.expect(expected);
    // Counts for the unknown numbers 0 and 9 too: the video was watched to its end although it
    // grants nothing.
    expected.totalWatchedRewardAds += 1;
    ads->RewardAdRequested = true;
    journal->clear();
    engine->log().clearCaptured();

    // Posts the result and returns. The checks before the frame show that the record's reward work
    // has not begun.
    manager->HanldeAdClosedEvents(true, c.reward);
    EXPECT_TRUE(manager->outOfMainThread());
    EXPECT_TRUE(journal->empty());  // nothing is granted off the main thread
    // The frame takes the post and runs the grant, and then the closing steps.
    engine->frame(0.0);

    EXPECT_EQ(show(record()), show(expected));
    EXPECT_EQ(show(savedRecord()), show(expected));
    std::vector<std::string> expectedCalls = c.grantCalls;
    expectedCalls.insert(expectedCalls.end(), closing.begin(), closing.end());
    EXPECT_TRUE(inOrder(*journal, expectedCalls)) << callsText(*journal);
    // inOrder would accept further calls after the closing ones; comparing the last four shows
    // that nothing follows them.
    const std::vector<std::string> tail(journal->end() - 4, journal->end());
    EXPECT_EQ(tail, closing);
    EXPECT_FALSE(ads->RewardAdRequested);
    EXPECT_FALSE(manager->outOfMainThread());
    // Each step logs once, so a result handled twice would be noticed even if the record came out
    // right.
    for (const char* line : {"in outOfMainThread Call", "RewardAd Clompleted",
                             "out of rewardAd Completed", "RewardAdClosed"})
      EXPECT_EQ(logged(line), 1u) << line;
  }
}

// A close before the end skips the reward, the finished event and the watched count. It still
// requests the next video and clears the request flag, so one request appears here instead of two.
TEST_F(GameManagerTest, VideoClosedEarlyGrantsNothing) {
  const PlayerData before = record();
  ads->RewardAdRequested = true;
  manager->HanldeAdClosedEvents(false, 1);
  engine->frame(0.0);
  EXPECT_TRUE(record() == before);
  EXPECT_EQ(*journal, (std::vector<std::string>{"ads.RequestRewardBasedVideo",
                                                "analytics.setRewardAdClosed"}));
  EXPECT_EQ(logged("RewardAd Clompleted"), 0u);
  EXPECT_EQ(logged("RewardAdClosed"), 1u);
  EXPECT_FALSE(ads->RewardAdRequested);
  // Handled once: the next frame finds the mailbox empty.
  journal->clear();
  engine->frame(0.0);
  EXPECT_TRUE(journal->empty());
}

// The mailbox holds one result, and a later post replaces one that has not been taken. The
// replaced video grants nothing, even when it was completed: a finished key video followed by an
// early close gives 0 keys.
TEST_F(GameManagerTest, TwoClosesBeforeAFrameHandleOnlyTheSecond) {
  const struct {
    ClosedRewardAd first, second;
    int keys, coins;
  } cases[] = {
      {{true, 2}, {false, 1}, 0, 0},  // the completed key video is replaced by an early close
      {{false, 1}, {true, 2}, 1, 0},
      {{true, 1}, {true, 2}, 1, 0},
  };
  for (const auto& c : cases) {
    record() = firstStartRecord();
    const PlayerData before = record();
    manager->HanldeAdClosedEvents(c.first.completed, c.first.rewardNumber);
    manager->HanldeAdClosedEvents(c.second.completed, c.second.rewardNumber);
    // Both readers look at the waiting post without removing it, so the frame below still finds
    // it.
    EXPECT_EQ(manager->AdNumber(), c.second.rewardNumber);
    EXPECT_EQ(manager->completedRewardAd(), c.second.completed);
    engine->frame(0.0);
    EXPECT_EQ(record().totalLifeKeys, before.totalLifeKeys + c.keys);
    EXPECT_EQ(record().TotalCoins, before.TotalCoins + c.coins);
    // The count starts at 0 for each case, so 1 means that just one of the two closes was handled.
    EXPECT_EQ(record().totalWatchedRewardAds, c.second.completed ? 1 : 0);
  }
}

TEST(RewardMailboxTest, ATakeNeverMixesTwoPosts) {
  // Every post pairs the reward number with a completion derived from it; a take that mixed
  // the fields of two posts would break the pairing.
  RewardMailbox mailbox;
  // Many posts give the two threads a good chance to meet in the middle of a post or a take.
  constexpr int kPosts = 200000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Post 3 is {true, 3} and post 4 is {false, 4}. A take that returned {true, 4} would mix the
    // two.
    for (int i = 1; i <= kPosts; ++i) mailbox.post({i % 3 == 0, i});
    // Stored after the last post with release order. A reader that sees true with its acquire load
    // therefore also sees that post.
    done.store(true, std::memory_order_release);
  });
  int taken = 0;
  int last = 0;
  int mixed = 0;
  int outOfOrder = 0;
  // Goes on while a post is waiting, even after the writer has finished. Stopping at the flag
  // alone could leave the last post in the mailbox.
  while (!done.load(std::memory_order_acquire) || mailbox.peek()) {
    // A take may find nothing, and posts may be replaced between two takes, so the number taken
    // can be far below the number posted.
    if (const auto ad = mailbox.take()) {
      ++taken;
      if (ad->completed != (ad->rewardNumber % 3 == 0)) ++mixed;
      if (ad->rewardNumber <= last) ++outOfOrder;  // posts are seen in order, none twice
      last = ad->rewardNumber;
    }
  }
  // The loop ends only after the writer has set its flag, so this wait is short. The thread must
  // be joined before it is destroyed, or the program terminates.
  writer.join();
  EXPECT_GT(taken, 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_EQ(last, kPosts);  // the last post always arrives
  EXPECT_FALSE(mailbox.take());
}

}  // namespace
}  // namespace progress_test

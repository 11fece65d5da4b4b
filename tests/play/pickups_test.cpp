// Pickups (coins, body parts, checkpoint flags) and the level-end trigger.

#include "support/play_world.h"

namespace {

using test::PlayTest;

class PickupTest : public PlayTest {
 protected:
  // The override lays the same row of blocks for all pickup tests, so both the heroine and the
  // enemies have something to walk on.
  void SetUp() override { ground(-30, 30, -4.3f); }
};

struct PartCase {
  // The record's key is the lower-case "head", so "Head" and "HEAD" must both find it. "Tail"
  // stands for a name the record does not hold yet, which counts as not collected.
  const char* templateName;  // as authored, in any case
  bool collectedBefore;
  bool shown;
};

class BodyParts : public PickupTest, public ::testing::WithParamInterface<PartCase> {};

TEST_P(BodyParts, APartCollectedInAnEarlierLevelNeverShowsAgain) {
  const PartCase c = GetParam();
  record().osirisBodyParts->set("head", c.collectedBefore);
  Collectable& piece = *placePiece("OsirisPart_Head", 0.0f, -3.3f).get<Collectable>();
  // The name is changed before the first frame, since that frame is when a part already collected
  // removes itself.
  piece.OsirsiPartName = c.templateName;
  // Once the part may have been removed, only the Ref can be asked about it; the reference named
  // piece must not be used after the frame.
  const mir::Ref<Collectable> part = &piece;
  engine->frame(0.0);
  EXPECT_EQ(static_cast<bool>(part), c.shown);
  if (part) {
    EXPECT_FALSE(part->flag);
  }
}

INSTANTIATE_TEST_SUITE_P(Names, BodyParts,
                         ::testing::Values(PartCase{"Head", true, false},
                                           PartCase{"HEAD", true, false},
                                           PartCase{"Head", false, true},
                                           PartCase{"Tail", false, true}));

TEST_F(PickupTest, TheHeroineCollectsABodyPartWithoutASave) {
  const mir::Ref<mir::Object> part = &placePiece("OsirisPart_Head", 0.0f, -3.3f);
  engine->frame(0.0);
  // The snapshot is taken after the first frame and before she arrives, so any difference later
  // could only come from collecting the part.
  const PlayerData saved = savedRecord();
  placeHeroine(0.0f, -2.9f);
  steps(2);
  EXPECT_FALSE(part);
  EXPECT_TRUE(*record().osirisBodyParts->find("head"));
  EXPECT_EQ(savedRecord(), saved) << "written with the next save";
  // A part missing from the record's map is added.
  mir::Object& tail = placePiece("OsirisPart_Head", 3.0f, -3.3f);
  tail.get<Collectable>()->OsirsiPartName = "Tail";
  // This step lets the new piece start under its changed name while she is still 3 units away.
  // Only then is she moved onto it.
  steps(1);
  Player::Instance->object().setPosition({3.0f, -2.9f, 0.0f});
  steps(2);
  // The lookup gives null for an unknown part, so this has to stop the test before the next line
  // dereferences the result. The key is again lower case although the piece is called "Tail".
  ASSERT_NE(record().osirisBodyParts->find("tail"), nullptr);
  EXPECT_TRUE(*record().osirisBodyParts->find("tail"));
}

TEST_F(PickupTest, AnEnemyWalkingThroughPickupsAndTheLevelEndChangesNothing) {
  record().maxLevelReached = save->currentLevelNumber = 1;
  const mir::Ref<mir::Object> coin = &placePiece("coinObject", 2.0f, -3.5f);
  const mir::Ref<mir::Object> flag = &placePiece("checkPointObject", 4.0f, -3.5f);
  placePiece("completedLevelTrigger", 6.0f, -4.3f);
  Player& h = placeHeroine(-20.0f, -2.9f);
  Enemy& e = placeEnemy(0.0f, -3.04f);
  const int coins = record().TotalCoins;
  // Passing x = 8 means the enemy has crossed the coin at 2, the flag at 4 and the level end at 6.
  // Without this the checks below could pass because it never got there.
  ASSERT_TRUE(runUntil([&] { return e.object().position().x > 8.0f; }, 4.0));
  EXPECT_TRUE(coin);
  EXPECT_EQ(record().TotalCoins, coins);
  EXPECT_TRUE(flag);
  // She starts at -20, left of the level, so her respawn point is the fixed (-12, 0). A flag
  // raised by the enemy would have moved it forward.
  EXPECT_EQ(h.savePosition, (mir::Vec2{-12.0f, 0.0f}));
  // The level end either stops the clock or records a win, so these two checks together rule out
  // both outcomes.
  EXPECT_EQ(engine->clock().timeScale(), 1.0f);
  EXPECT_TRUE(manager->wins.empty());
  EXPECT_EQ(audio->coinSounds, 0);
}

struct EndCase {
  int needed;
  int kills;
  int maxLevelReached;
  bool wins;
  int maxAfter;
};

class LevelEnd : public PickupTest, public ::testing::WithParamInterface<EndCase> {};

// With 7 of 8 kills the panel opens and the clock stops; with 8, 9, or 0 of 0 she wins. Winning
// level 5 raises the highest level from 5 to 6 but must not lower a 7 already reached.
TEST_P(LevelEnd, TooFewKillsPauseBehindThePanelAndEnoughWin) {
  const EndCase c = GetParam();
  save->currentLevelNumber = 5;
  record().maxLevelReached = c.maxLevelReached;
  manager->killsneeded = c.needed;
  manager->current_kills = c.kills;
  mir::Object& panel = engine->createObject("KillAllEnemyPanel");
  panel.setActive(false);
  manager->KillAllEnemyPanel = &panel;
  mir::Object& end = placePiece("completedLevelTrigger", 6.0f, -4.3f);
  // The instance is expected to be set as soon as the trigger is placed, before any frame has run.
  EXPECT_EQ(CompletedLevelTrigger::Instance.get(), end.get<CompletedLevelTrigger>());
  placeHeroine(6.0f, -2.9f);
  steps(2);
  EXPECT_EQ(panel.activeSelf(), !c.wins);
  EXPECT_EQ(engine->clock().timeScale(), c.wins ? 1.0f : 0.0f);
  // Comparing the whole list also catches a win reported twice, although she stays in the volume
  // for two steps.
  EXPECT_EQ(manager->wins, c.wins ? std::vector<std::string>{"L5"} : std::vector<std::string>{});
  EXPECT_EQ(record().maxLevelReached, c.maxAfter);
}

INSTANTIATE_TEST_SUITE_P(Kills, LevelEnd,
                         ::testing::Values(EndCase{8, 7, 5, false, 5},
                                           EndCase{8, 8, 5, true, 6},  // the highest level
                                           EndCase{8, 9, 7, true, 7},  // an older level
                                           EndCase{0, 0, 5, true, 6}));

// She stops at the end with too few kills, closes the panel and fights on where she stands: the
// kill that meets the goal wins at once and only once; a kill landing while she lies dead there
// waits until she is back on her feet in the volume.
class KillsAtTheEnd : public PickupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KillsAtTheEnd, TheGoalMetWhileSheStaysWinsOnce) {
  const bool diesThere = GetParam();
  save->currentLevelNumber = 5;
  record().maxLevelReached = 5;
  manager->killsneeded = 2;
  manager->current_kills = 1;
  mir::Object& panel = engine->createObject("KillAllEnemyPanel");
  panel.setActive(false);
  manager->KillAllEnemyPanel = &panel;
  placePiece("completedLevelTrigger", 6.0f, -4.3f);
  Player& h = placeHeroine(6.0f, -2.9f);
  // One of two kills is too few, so arriving opens the panel and stops the clock.
  steps(2);
  ASSERT_TRUE(panel.activeSelf());
  panel.setActive(false);  // the panel's control closes it and starts the clock again
  game->ResumeGame();
  steps(5);
  EXPECT_TRUE(manager->wins.empty()) << "still one kill short";

  if (diesThere) {
    h.TakeHit(1.0e6f);
    // This is the second kill, so the goal of 2 is met while she is dead. The win has to be held
    // back, not lost.
    manager->increase_current_enemy_kills();
    steps(5);
    EXPECT_TRUE(manager->wins.empty()) << "no win while she lies dead";
    h.RespawnToLastCheckPoint();  // her respawn point is where she started, in the volume
  } else {
    manager->increase_current_enemy_kills();
  }
  // She stays in the volume for ten steps, so a win repeated on each step would show as extra
  // entries in the list.
  steps(10);
  EXPECT_EQ(manager->wins, std::vector<std::string>{"L5"});
  EXPECT_EQ(record().maxLevelReached, 6);
}

INSTANTIATE_TEST_SUITE_P(AliveOrDead, KillsAtTheEnd, ::testing::Bool());

}  // namespace

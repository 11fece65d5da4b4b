// Whole levels rebuilt from the committed layout records, played headless: the heroine walks,
// jumps, collects, fights and dies; the enemies patrol, chase, attack and freeze; the level end
// refuses and wins; a replaced heroine is picked up by input, weapon and camera.

#include <cmath>

#include "support/play_world.h"

namespace {

using test::PlayTest;

constexpr float kLowerStand = -2.98f;  // heroine's y standing on the lower height (skin incl.)
constexpr float kUpperStand = -0.23f;  // on the upper height

class LevelScenario : public PlayTest {
 protected:
  /// Rebuilds `levelNumber` and lets the heroine land and get her weapon.
  void start(int levelNumber) {
    buildLevel(levelNumber);
    steps(20);
    ASSERT_NE(heroine(), nullptr);
  }
  [[nodiscard]] mir::Vec3 at() const { return heroine()->object().position(); }
  void removeEnemiesBut(std::size_t keep) {
    std::vector<Enemy*> all = enemies();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (i != keep) engine->remove(all[i]->object());
  }
};

// ---- walking and jumping ------------------------------------------------------------------

struct WalkCase {
  int level;
  float jumpAtX;  // jump when she passes this x
  float stopAtX;  // stop walking here
  float landedY;  // where she stands afterwards
  bool keys;      // the keyboard instead of the on-screen controls
};

class WalkAndJump : public LevelScenario, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkAndJump, WalksJumpsAndLandsOnTheGround) {
  const WalkCase c = GetParam();
  start(c.level);
  EXPECT_TRUE(heroine()->isGrounded);
  EXPECT_NEAR(at().y, kLowerStand, 0.02f);
  // No enemy may get in the way of this walk.
  for (Enemy* e : enemies()) engine->remove(e->object());
  ASSERT_TRUE(c.keys ? backend->pressKey("right") : backend->pressButton("RightButton"));
  ASSERT_TRUE(runUntil([&] { return at().x >= c.jumpAtX; }, 5.0));
  ASSERT_TRUE(c.keys ? backend->pressKey("jump") : backend->pressButton("JumpButton"));
  steps(4);  // the press comes in the next frame's input phase, the jump in the step after
  EXPECT_FALSE(heroine()->isGrounded);
  EXPECT_GT(at().y, kLowerStand + 0.2f);
  EXPECT_TRUE(heroine()->anim->getBool("iffalling"));  // true on the way up
  float peak = at().y;
  ASSERT_TRUE(runUntil(
      [&] {
        peak = std::max(peak, at().y);
        return at().x >= c.stopAtX;
      },
      5.0));
  ASSERT_TRUE(backend->releaseButton("RightButton"));
  ASSERT_TRUE(runUntil(
      [&] {
        peak = std::max(peak, at().y);
        return heroine()->isGrounded;
      },
      3.0));
  steps(10);
  const float x = at().x;
  steps(10);
  EXPECT_EQ(at().x, x) << "released: she stops at once";
  EXPECT_NEAR(at().y, c.landedY, 0.02f);
  EXPECT_GT(peak, kLowerStand + 2.8f) << "a jump clears one ground height";
  EXPECT_EQ(heroine()->anim->getInteger("walk"), 0);
  EXPECT_FALSE(heroine()->dead);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, WalkAndJump,
    ::testing::Values(
        // Level 1: one long platform from -18 to -4; jump on it and land on it again.
        WalkCase{1, -11.0f, -8.0f, kLowerStand, false},
        // Level 2: from the first platform (-18 to -9, lower) over the gap onto the upper one
        // (-6 to 0).
        WalkCase{2, -9.6f, -4.0f, kUpperStand, false},
        // The keyboard does the same.
        WalkCase{2, -9.6f, -4.0f, kUpperStand, true}));

// ---- coins --------------------------------------------------------------------------------

TEST_F(LevelScenario, CoinsCountDoubleInTheRecordAndTheLevel) {
  start(1);
  for (Enemy* e : enemies()) engine->remove(e->object());
  // She stands on the coin at -12 from the start; walking to -9.8 takes those at -11 and -10.
  const int coins = record().TotalCoins;
  const int collected = record().totalCollectedCoins;
  EXPECT_EQ(manager->current_coins, 20);
  backend->pressButton("RightButton");
  ASSERT_TRUE(runUntil([&] { return at().x >= -9.9f; }, 3.0));
  EXPECT_EQ(manager->current_coins, 60);
  EXPECT_EQ(record().TotalCoins - coins, 40);
  EXPECT_EQ(record().totalCollectedCoins - collected, 40);
  EXPECT_EQ(audio->coinSounds, 3);
  EXPECT_EQ(savedRecord().TotalCoins, record().TotalCoins) << "every coin is saved at once";
}

// ---- checkpoint ---------------------------------------------------------------------------

TEST_F(LevelScenario, CheckpointMovesTheRespawnPointForwardOnly) {
  start(1);
  for (Enemy* e : enemies()) engine->remove(e->object());
  Player& h = *heroine();
  EXPECT_FLOAT_EQ(h.savePosition.x, -12.0f);
  backend->pressButton("RightButton");
  ASSERT_TRUE(runUntil([&] { return at().x >= -8.5f; }, 3.0));
  EXPECT_EQ(h.savePosition, (mir::Vec2{-9.0f, -3.5f})) << "the flag of level 1 stands at -9";
  // A point further right, then the flag touched again on the way back: no step back.
  h.updateRespawnPoint(-7.0f, -2.0f);
  backend->releaseButton("RightButton");
  backend->pressButton("LeftButton");
  ASSERT_TRUE(runUntil([&] { return at().x <= -10.0f; }, 3.0));
  EXPECT_EQ(h.savePosition, (mir::Vec2{-7.0f, -2.0f}));
  // A revive puts her 0.5 above it.
  backend->releaseButton("LeftButton");
  steps(1);
  h.TakeHit(10000.0f);
  h.RespawnToLastCheckPoint();
  steps(1);
  EXPECT_NEAR(at().x, -7.0f, 1e-4f);
}

TEST_F(LevelScenario, APassedFlagIsRaised) {
  start(1);
  for (Enemy* e : enemies()) engine->remove(e->object());
  mir::Animator* flag = nullptr;
  for (Collectable* c : engine->findComponents<Collectable>())
    if (c->type == Collectable::Flag) flag = c->object().get<mir::Animator>();
  ASSERT_NE(flag, nullptr);
  EXPECT_FALSE(flag->getBool("raised"));
  backend->pressButton("RightButton");
  ASSERT_TRUE(runUntil([&] { return at().x >= -8.5f; }, 3.0));
  EXPECT_TRUE(flag->getBool("raised"));
}

// ---- a walk button that disappears while held ---------------------------------------------

TEST_F(LevelScenario, AWalkButtonHiddenWhileHeldLeavesHerStanding) {
  start(1);
  for (Enemy* e : enemies()) engine->remove(e->object());
  backend->pressButton("RightButton");
  steps(20);
  const float walking = at().x;
  mir::Object* controls = engine->find("TouchControls");
  ASSERT_NE(controls, nullptr);
  controls->setActive(false);  // hidden: its release never runs
  steps(5);
  const float stopped = at().x;
  steps(20);
  EXPECT_GT(stopped, walking);
  EXPECT_NEAR(at().x, stopped, 0.05f);
}

// ---- the attack line ----------------------------------------------------------------------

TEST_F(LevelScenario, AnAttackKillsEveryEnemyOnTheLineAndNotTheOneBehind) {
  for (auto& row : *record().weaponsInfos)
    if (row.weaponId == "w1x") row.damage = 10.0f;  // more than the weakest kind's health
  start(1);
  ASSERT_NE(side.weapons->selectedWeapon, nullptr);
  EXPECT_EQ(side.weapons->selectedWeapon->object().name(), "w1x");
  std::vector<Enemy*> found = enemies();
  ASSERT_EQ(found.size(), 2u);
  Enemy& behind = placeEnemy(-13.2f, -3.04f);
  steps(1);
  // The dagger's line runs from her gun hold (x + 0.35) 1.5 units ahead.
  const float x = at().x;
  found[0]->object().setPosition({x + 1.0f, -3.04f, 0.0f});
  found[1]->object().setPosition({x + 1.6f, -3.04f, 0.0f});
  behind.object().setPosition({x - 1.2f, -3.04f, 0.0f});
  ASSERT_TRUE(backend->pressButton("AttackButton"));
  steps(1);
  EXPECT_TRUE(found[0]->dead);
  EXPECT_TRUE(found[1]->dead);
  EXPECT_FALSE(behind.dead);
  EXPECT_EQ(manager->current_kills, 2);
  EXPECT_EQ(record().numberOfKilledEnemies, 2);
  EXPECT_TRUE(heroine()->anim->isTriggerSet("attack"));
  seconds(3.1);
  EXPECT_EQ(enemies().size(), 1u) << "the dead disappear 3 s after their death";
}

// ---- one enemy's whole machine ------------------------------------------------------------

struct ReachCase {
  float distance;  // between the enemy and the heroine when the wind-up ends
  bool hit;
};

class EnemyMachine : public LevelScenario, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(EnemyMachine, PatrolsTurnsChasesWindsUpAndHitsWithinReach) {
  start(1);
  removeEnemiesBut(0);
  Enemy& e = *enemies().front();  // at -11, facing right, the heroine behind it at -12
  const float health = heroine()->currentHealth();
  EXPECT_EQ(e.state, Enemy::PATROL);
  // It walks right to the platform's end (the right edge trigger at -3.5) and turns.
  ASSERT_TRUE(runUntil([&] { return e.direction == -1; }, 4.0));
  EXPECT_GT(e.object().position().x, -4.5f) << "it turns on the end block";
  EXPECT_FLOAT_EQ(e.object().rotationY(), 180.0f);
  // Turned, it sees her within 10 units and chases.
  ASSERT_TRUE(runUntil([&] { return e.state == Enemy::CHASE; }, 1.0));
  ASSERT_TRUE(runUntil([&] { return e.state == Enemy::ATTACK; }, 3.0));
  const float attackBegan = now();
  EXPECT_TRUE(e.anim->isTriggerSet("attack"));
  EXPECT_LE(e.object().position().x - at().x, 4.0f + 0.45f);
  // She steps to the distance of the case; it stands winding up for 3 s.
  const mir::Vec3 enemyAt = e.object().position();
  heroine()->object().setPosition({enemyAt.x - GetParam().distance, at().y, 0.0f});
  ASSERT_TRUE(runUntil([&] { return now() >= attackBegan + 2.9f; }, 3.0));
  EXPECT_EQ(e.state, Enemy::ATTACK);
  EXPECT_EQ(heroine()->currentHealth(), health);
  EXPECT_NEAR(e.object().position().x, enemyAt.x, 1e-4f);
  ASSERT_TRUE(runUntil([&] { return e.state != Enemy::ATTACK; }, 0.2));
  EXPECT_EQ(e.state, Enemy::CHASE);
  EXPECT_EQ(heroine()->currentHealth(), GetParam().hit ? health - e.damage : health);
  EXPECT_EQ(e.damage, 18.0f) << "the damage table's row of E1X";
}

INSTANTIATE_TEST_SUITE_P(Reach, EnemyMachine,
                         ::testing::Values(ReachCase{4.45f, true}, ReachCase{4.6f, false}));

// ---- death and revive ---------------------------------------------------------------------

TEST_F(LevelScenario, EveryEnemyStandsStillAfterHerDeathAndPatrolsAfterTheRevive) {
  start(3);
  const std::vector<Enemy*> all = enemies();
  ASSERT_EQ(all.size(), 7u);
  seconds(0.5);
  heroine()->TakeHit(10000.0f);
  EXPECT_EQ(manager->losses, 1);
  EXPECT_FALSE(manager->EnemeyCanMove);
  EXPECT_EQ(heroine()->object().layer(), layer("DEAD"));
  steps(1);
  std::vector<mir::Vec3> still;
  std::vector<int> facing;
  for (Enemy* e : all) {
    EXPECT_EQ(e->state, Enemy::PlayerDead);
    EXPECT_EQ(e->rb->velocity(), (mir::Vec2{0.0f, 0.0f}));
    still.push_back(e->object().position());
    facing.push_back(e->direction);
  }
  seconds(1.0);
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_NEAR(all[i]->object().position().x, still[i].x, 1e-4f) << "enemy " << i;

  heroine()->RespawnToLastCheckPoint();
  EXPECT_TRUE(manager->EnemeyCanMove);
  steps(1);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->state, Enemy::PATROL) << "enemy " << i;
    EXPECT_EQ(all[i]->direction, facing[i]) << "enemy " << i;
  }
  steps(1);
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_NE(all[i]->object().position().x, still[i].x) << "enemy " << i << " walks again";
  EXPECT_EQ(manager->losses, 1);
}

// ---- the level end ------------------------------------------------------------------------

TEST_F(LevelScenario, TheLevelEndRefusesWithTooFewKillsAndWinsWithEnough) {
  start(1);
  ASSERT_EQ(manager->killsneeded, 1) << "80 % of the two recorded enemies";
  ASSERT_EQ(record().maxLevelReached, 1);
  std::vector<Enemy*> found = enemies();
  for (Enemy* e : found) e->object().setPosition({-16.0f, -3.04f, 0.0f});
  backend->pressButton("RightButton");
  ASSERT_TRUE(runUntil([&] { return engine->clock().timeScale() == 0.0f; }, 3.0));
  EXPECT_TRUE(side.killAllEnemyPanel->activeSelf());
  EXPECT_TRUE(manager->wins.empty());
  const float pausedAt = now();
  steps(5);
  EXPECT_EQ(now(), pausedAt);

  // The panel's control resumes; one kill meets the goal; out of the volume and back in.
  ASSERT_TRUE(backend->clickButton("KillAllEnemyPanelClose"));
  steps(1);
  EXPECT_FALSE(side.killAllEnemyPanel->activeSelf());
  EXPECT_EQ(engine->clock().timeScale(), 1.0f);
  found[0]->TakeHit(1000.0f);
  EXPECT_EQ(manager->current_kills, 1);
  backend->releaseButton("RightButton");
  backend->pressButton("LeftButton");
  seconds(0.3);
  backend->releaseButton("LeftButton");
  backend->pressButton("RightButton");
  ASSERT_TRUE(runUntil([&] { return !manager->wins.empty(); }, 2.0));
  EXPECT_EQ(manager->wins, (std::vector<std::string>{"L1"}));
  EXPECT_EQ(record().maxLevelReached, 2);
}

// ---- the character switch -----------------------------------------------------------------

TEST_F(LevelScenario, AReplacedHeroineIsPickedUpByInputWeaponAndCamera) {
  start(1);
  for (Enemy* e : enemies()) engine->remove(e->object());
  mir::Ref<Player> first = heroine();
  record().selectedPlayer = "isisy";  // what the selection screen records
  side.controller->SetPlayer(side.controller->getSelectedPlayer());
  Player* second = heroine();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first) << "the old copy is gone at once";
  EXPECT_EQ(side.input->player.get(), second);
  EXPECT_EQ(second->PlayerInfo->getcharacterId(), "isisy");
  steps(1);
  EXPECT_FLOAT_EQ(second->startingHealth, 370.0f);
  steps(2);
  ASSERT_NE(side.weapons->selectedWeapon, nullptr);
  EXPECT_EQ(side.weapons->selectedWeapon->object().name(), "w1y");
  EXPECT_EQ(side.weapons->selectedWeapon->object().parent(), &second->object());
  EXPECT_EQ(side.weapons->player.get(), second);

  const float cameraX = side.camera->object().position().x;
  backend->pressButton("RightButton");
  seconds(0.4);
  EXPECT_GT(second->object().position().x, -9.0f);
  EXPECT_GT(side.camera->object().position().x, cameraX + 1.0f) << "the camera follows her";
  // Her attack reaches the new weapon.
  backend->pressButton("AttackButton");
  steps(1);
  EXPECT_TRUE(second->attacking);
  EXPECT_GT(side.weapons->selectedWeapon->nextShotTime, 0.0f);
}

}  // namespace

// The heroine: respawn point, whole-number hits, the attack lock, jumping, walking, death and
// the revive.

#include <cmath>

#include "support/play_world.h"

namespace {

using test::PlayTest;

constexpr float kGroundY = -4.3f;  // the lower block height; she stands at about -2.98

// The tests that need footing go through standing(); the others place her directly and look at her
// state without relying on the ground.
class HeroineTest : public PlayTest {
 protected:
  /// A heroine standing on a row of blocks from -30 to 30.
  Player& standing(float x = 0.0f) {
    ground(-30, 30, kGroundY);
    Player& h = placeHeroine(x, -2.9f);
    // She is placed a little above her resting height, and these steps let her settle so that
    // isGrounded holds before a test begins.
    steps(10);
    EXPECT_TRUE(h.isGrounded);
    return h;
  }
};

struct StartCase {
  float x, y;
  // At x = -20 the whole point is replaced by (-12, 0), height included; at x = 3 it is simply her
  // own position.
  mir::Vec2 respawn;
};

class StartPoint : public HeroineTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartPoint, TheRespawnPointStartsWhereSheStandsButNotLeftOfTheLevel) {
  Player& h = placeHeroine(GetParam().x, GetParam().y);
  engine->frame(0.0);
  EXPECT_EQ(h.savePosition, GetParam().respawn);
  EXPECT_EQ(Player::Instance.get(), &h);
  EXPECT_EQ(h.object().layer(), layer("Player"));
  EXPECT_EQ(h.startingHealth, 180.0f);
  EXPECT_EQ(h.currentHealth(), 180.0f);
}

INSTANTIATE_TEST_SUITE_P(Points, StartPoint,
                         ::testing::Values(StartCase{-20.0f, -2.9f, {-12.0f, 0.0f}},
                                           StartCase{3.0f, -2.9f, {3.0f, -2.9f}}));

TEST_F(HeroineTest, CheckpointsOnlyMoveTheRespawnPointForward) {
  Player& h = placeHeroine(0.0f, -2.9f);
  engine->frame(0.0);
  h.updateRespawnPoint(10.0f, -3.5f);
  EXPECT_EQ(h.savePosition, (mir::Vec2{10.0f, -3.5f}));
  // Neither call may change anything: 8 lies behind the stored 10, and an equal x does not count
  // as forward even though the height differs.
  h.updateRespawnPoint(8.0f, 2.0f);
  h.updateRespawnPoint(10.0f, 2.0f);
  EXPECT_EQ(h.savePosition, (mir::Vec2{10.0f, -3.5f}));
}

struct HitCase {
  float damage;
  float lost;
};

class WholeHits : public HeroineTest, public ::testing::WithParamInterface<HitCase> {};

// Damage is cut to its whole part, not rounded: 2.7 costs 2 and 0.9 costs nothing. The hurt
// trigger is set in both cases, so it cannot depend on health actually being lost.
TEST_P(WholeHits, FractionsOfDamageAreLostButHurtPlays) {
  Player& h = placeHeroine(0.0f, -2.9f);
  engine->frame(0.0);
  h.TakeHit(GetParam().damage);
  EXPECT_EQ(h.currentHealth(), 180.0f - GetParam().lost);
  EXPECT_TRUE(h.anim->isTriggerSet("hurt"));
}

INSTANTIATE_TEST_SUITE_P(Damage, WholeHits,
                         ::testing::Values(HitCase{0.9f, 0.0f}, HitCase{2.7f, 2.0f},
                                           HitCase{18.0f, 18.0f}));

TEST_F(HeroineTest, OneAttackPerLockAndNoneInTheAir) {
  Player& h = standing();
  // Other routines may already be running, so the test compares against this starting count and
  // not against 0.
  const std::size_t idle = engine->routineCount();
  h.AttackButtonPressed();
  EXPECT_TRUE(h.attacking);
  EXPECT_EQ(engine->routineCount(), idle + 1);
  seconds(0.5);
  h.AttackButtonPressed();
  EXPECT_EQ(engine->routineCount(), idle + 1) << "the lock holds for attackTime (1 s)";
  // 0.5 + 0.6 = 1.1 s since the first press, just past the lock of 1 s.
  seconds(0.6);
  EXPECT_FALSE(h.attacking);
  h.SetJump();
  steps(3);
  ASSERT_FALSE(h.isGrounded);
  // The press in the air must leave no trace: neither the lock nor a new routine.
  h.AttackButtonPressed();
  EXPECT_FALSE(h.attacking);
  EXPECT_EQ(engine->routineCount(), idle);
}

TEST_F(HeroineTest, AJumpRisesFallsAndLandsAndWaitsForTheGround) {
  Player& h = standing();
  const float groundY = h.object().position().y;
  h.SetJump();
  h.SetJump();
  EXPECT_TRUE(h.jump);
  // The jump step, then one more: the parameters are written before each step's move.
  steps(3);
  EXPECT_FALSE(h.jump);
  EXPECT_TRUE(h.anim->isTriggerSet("jump"));
  EXPECT_TRUE(h.anim->getBool("iffalling")) << "true on the way up";
  h.SetJump();
  EXPECT_FALSE(h.jump) << "no jump request in the air";
  // The condition below also tracks the highest point while it waits. It ends only at a fall speed
  // above 1, when the top is safely behind her.
  float peak = groundY;
  ASSERT_TRUE(runUntil(
      [&] {
        peak = std::max(peak, h.object().position().y);
        return h.rb->velocity().y < -1.0f;
      },
      2.0));
  // The animation parameters are written before a step's move, so one more step is needed for them
  // to show the fall.
  steps(1);
  EXPECT_FALSE(h.anim->getBool("iffalling")) << "false on the way down";
  EXPECT_FALSE(h.anim->getBool("isgrounded"));
  ASSERT_TRUE(runUntil([&] { return h.isGrounded; }, 2.0));
  EXPECT_NEAR(h.object().position().y, groundY, 0.02f);
  EXPECT_GT(peak - groundY, 2.75f) << "high enough for the next ground height";
}

TEST_F(HeroineTest, HoldingLeftTurnsHerAndWalksHerLeftAtHerSpeed) {
  Player& h = standing(5.0f);
  // The x of 1 is positive although she goes left: the direction comes from the second argument,
  // which turns her by 180 degrees.
  h.SetMovement({1.0f, 0.0f}, true);
  EXPECT_FLOAT_EQ(h.object().rotationY(), 180.0f);
  seconds(0.5);
  EXPECT_NEAR(h.object().position().x, 5.0f - 0.5f * h.playerSpeed, 1e-3f);
  EXPECT_EQ(h.anim->getInteger("walk"), 1);
  EXPECT_TRUE(h.isGrounded) << "crossing from block to block keeps her on the ground";
  // Releasing passes the same side again, so she stops but keeps facing left. The exact comparison
  // below means she must not slide on.
  h.SetMovement({0.0f, 0.0f}, true);
  const float x = h.object().position().x;
  steps(5);
  EXPECT_EQ(h.object().position().x, x);
  EXPECT_FLOAT_EQ(h.object().rotationY(), 180.0f);
}

TEST_F(HeroineTest, DeathFreezesHerAndTheReviveBringsHerBackUpright) {
  Player& h = standing(2.0f);
  h.updateRespawnPoint(4.0f, -3.0f);
  h.TakeHit(500.0f);
  EXPECT_TRUE(h.dead);
  EXPECT_EQ(h.currentHealth(), 0.0f);
  EXPECT_EQ(h.object().layer(), layer("DEAD"));
  EXPECT_EQ(manager->losses, 1);
  EXPECT_FALSE(manager->EnemeyCanMove);
  EXPECT_TRUE(h.anim->isTriggerSet("death"));
  EXPECT_TRUE(h.rb->frozen());
  // Input given while she is dead must not be acted on, neither moving her nor turning up as
  // motion during the next half second.
  h.SetMovement({1.0f, 0.0f}, false);
  const mir::Vec3 at = h.object().position();
  seconds(0.5);
  EXPECT_EQ(h.object().position(), at) << "no input or motion while dead";

  h.RespawnToLastCheckPoint();
  EXPECT_FALSE(h.dead);
  EXPECT_TRUE(manager->EnemeyCanMove);
  EXPECT_EQ(h.object().layer(), layer("Player"));
  EXPECT_EQ(h.currentHealth(), 180.0f);
  EXPECT_TRUE(h.anim->isTriggerSet("respawn"));
  // She comes back half a unit above the stored point, at -2.5 for a point at -3, and drops onto
  // the blocks from there.
  EXPECT_EQ(h.object().position(), (mir::Vec3{4.0f, -2.5f, 0.0f}));
  EXPECT_EQ(h.rb->velocity(), (mir::Vec2{0.0f, 0.0f}));
  // The freeze is gone, the authored rotation lock is not.
  EXPECT_FALSE(h.rb->frozen());
  EXPECT_TRUE(h.rb->freezeRotation());
  // A spin is forced on her to show that the rotation lock still works after the revive; without
  // it she would tilt within the 20 steps.
  h.rb->setAngularVelocity(90.0f);
  steps(20);
  EXPECT_EQ(h.object().angleZ(), 0.0f);
  EXPECT_TRUE(h.isGrounded);
  EXPECT_EQ(manager->losses, 1);
}

TEST_F(HeroineTest, AReviveRefillsTheWholeNumberPartOfAFractionalMaximum) {
  auto table = std::make_shared<Health>();
  table->E1X = 180.7f;
  Player& h = placeHeroine(0.0f, -2.9f);
  // The table has to be swapped before the first frame, when the maximum is read from it.
  h.CharacterHealth = table;
  engine->frame(0.0);
  h.TakeHit(500.0f);
  h.RespawnToLastCheckPoint();
  // The refill uses whole numbers, so 180.7 gives 180. Adding 5 would then make 185, which is
  // capped at the exact maximum of 180.7.
  EXPECT_EQ(h.currentHealth(), 180.0f);
  h.IncreaseHealthBy(5);
  EXPECT_FLOAT_EQ(h.currentHealth(), 180.7f) << "refills stop at the maximum";
}

}  // namespace

// The enemy's state machine: sight, the turn toward a heroine behind, edge triggers, death.

#include "support/play_world.h"

namespace {

using test::PlayTest;

constexpr float kEnemyY = -3.04f;
constexpr float kHeroineY = -2.9f;

class EnemyTest : public PlayTest {
 protected:
  // This replaces the base SetUp and only lays the ground; each test places its own actors.
  void SetUp() override { ground(-30, 30, -4.3f); }
  /// An enemy at x facing right that does not walk (speed 0) unless asked to.
  Enemy& enemyAt(float x, float speed = 0.0f) {
    Enemy& e = placeEnemy(x, kEnemyY);
    e.speed = speed;
    return e;
  }
};

struct SightCase {
  // Signed distance from the enemy at 0, which faces right, so a negative value puts the heroine
  // behind it.
  float ahead;
  Enemy::State after;
};

class Sight : public EnemyTest, public ::testing::WithParamInterface<SightCase> {};

TEST_P(Sight, APatrolChasesWhatItsTenUnitSightLineMeets) {
  Enemy& e = enemyAt(0.0f);
  Player& h = placeHeroine(GetParam().ahead, kHeroineY);
  engine->frame(0.0);
  steps(1);
  EXPECT_EQ(e.state, GetParam().after);
  if (GetParam().after == Enemy::CHASE) {
    EXPECT_EQ(e.target.get(), &h.object());
    // Only one step has run, so the chase must have begun at the current time.
    EXPECT_FLOAT_EQ(e.startChasingTime, now());
  }
}

// 8 is within the ten units and 12 is beyond them. At -8 she is near enough but behind, which
// shows that the line runs only the way the enemy faces.
INSTANTIATE_TEST_SUITE_P(Ranges, Sight,
                         ::testing::Values(SightCase{8.0f, Enemy::CHASE},
                                           SightCase{12.0f, Enemy::PATROL},
                                           SightCase{-8.0f, Enemy::PATROL}));

TEST_F(EnemyTest, TurningTowardAHeroineBehindAttacksOnlyFromTheNextStep) {
  Enemy& e = enemyAt(0.0f, 3.0f);
  Player& h = placeHeroine(-2.0f, kHeroineY);
  engine->frame(0.0);
  // State and target are set by hand because a patrol facing right would not see her at -2.
  e.state = Enemy::CHASE;
  e.target = &h.object();
  steps(1);
  EXPECT_EQ(e.direction, -1) << "it turned toward her";
  EXPECT_EQ(e.state, Enemy::CHASE) << "the attack line still ran the old way";
  steps(1);
  EXPECT_EQ(e.state, Enemy::ATTACK);
  EXPECT_FLOAT_EQ(e.startAttack, now());
  EXPECT_TRUE(e.anim->isTriggerSet("attack"));
}

TEST_F(EnemyTest, AChaseEndsWhenItsTargetIsGoneAndAnAttackGoesBackToChase) {
  Enemy& chaser = enemyAt(0.0f);
  Enemy& attacker = enemyAt(1.0f);
  Player& h = placeHeroine(3.0f, kHeroineY);
  engine->frame(0.0);
  chaser.state = Enemy::CHASE;
  chaser.target = &h.object();
  attacker.state = Enemy::ATTACK;
  attacker.target = &h.object();
  // Puts the start of the attack far enough back that the wind-up is already over, so the single
  // step below can end the attack.
  attacker.startAttack = now() - 10.0f;
  engine->remove(h.object());
  steps(1);
  EXPECT_EQ(chaser.state, Enemy::PATROL);
  EXPECT_EQ(attacker.state, Enemy::CHASE);
}

// ---- edge triggers ------------------------------------------------------------------------

TEST_F(EnemyTest, APatrolTurnsAtALeftEdgeAndARightEdge) {
  placePiece("leftTrigger", -5.5f, -3.0f);
  placePiece("rightTrigger", 5.5f, -3.0f);
  Enemy& e = enemyAt(-2.0f, 3.0f);
  e.FaceLeft();
  ASSERT_TRUE(runUntil([&] { return e.direction == 1; }, 2.0));
  // It must come close to the trigger at -5.5 before turning; an early turn would fail here. The
  // check at the right edge mirrors this one.
  EXPECT_LT(e.object().position().x, -4.8f);
  EXPECT_FLOAT_EQ(e.object().rotationY(), 0.0f);
  ASSERT_TRUE(runUntil([&] { return e.direction == -1; }, 5.0));
  EXPECT_GT(e.object().position().x, 4.8f);
  EXPECT_EQ(e.state, Enemy::PATROL);
}

TEST_F(EnemyTest, AChaseStopsAtAnEdgeThenTurnsAndPatrols) {
  placePiece("leftTrigger", -5.5f, -3.0f);
  Enemy& e = enemyAt(-2.0f, 3.0f);
  // With no waiting time the chase can be given up in the very next step, which the exact step
  // counts below rely on.
  e.timeToStopChasing = 0.0f;
  e.FaceLeft();
  // From -2 she is 8.5 units ahead, inside the ten-unit sight line.
  placeHeroine(-10.5f, kHeroineY);  // beyond the edge, seen, out of attack reach
  ASSERT_TRUE(runUntil([&] { return !e.canChase; }, 2.0));
  // Stopping and giving up the chase are separate steps: here it has halted but is still in CHASE,
  // and the next step turns it round.
  EXPECT_EQ(e.state, Enemy::CHASE);
  EXPECT_EQ(e.rb->velocity(), (mir::Vec2{0.0f, 0.0f}));
  // Compared exactly below, since an enemy with zero velocity must not shift at all while it
  // turns.
  const float stoppedAt = e.object().position().x;
  steps(1);
  EXPECT_EQ(e.state, Enemy::PATROL);
  EXPECT_EQ(e.direction, 1);
  EXPECT_EQ(e.object().position().x, stoppedAt) << "it stood at the edge";
  steps(1);
  EXPECT_GT(e.object().position().x, stoppedAt) << "and patrols away from it";
  EXPECT_TRUE(e.canChase);
}

// ---- hits and death -----------------------------------------------------------------------

TEST_F(EnemyTest, AKilledEnemyCountsOnceStopsAndDisappearsLater) {
  Enemy& e = enemyAt(0.0f, 3.0f);
  steps(5);
  const float health = e.currentHealth();
  // Leaves exactly one point of health, so the next hit of 5 overshoots and shows that health ends
  // at 0, not at -4.
  e.TakeHit(health - 1.0f);
  EXPECT_FALSE(e.dead);
  EXPECT_TRUE(e.anim->isTriggerSet("hurt"));
  e.TakeHit(5.0f);
  EXPECT_TRUE(e.dead);
  EXPECT_EQ(e.currentHealth(), 0.0f);
  EXPECT_EQ(manager->current_kills, 1);
  EXPECT_EQ(record().numberOfKilledEnemies, 1);
  // Read from the saved record, apart from the live one checked above, with no step in between.
  EXPECT_EQ(savedRecord().numberOfKilledEnemies, 1) << "the kill is saved at once";
  EXPECT_TRUE(e.anim->isTriggerSet("death"));
  EXPECT_EQ(e.object().layer(), layer("DEAD"));
  EXPECT_FALSE(e.mcollider->enabled());
  // With its collider off nothing would hold the body up, so gravity has to go too; the position
  // check below relies on it staying put.
  EXPECT_EQ(e.rb->gravityScale(), 0.0f);
  // A hit on the dead plays "hurt" and changes nothing else.
  e.anim->clearTriggerRecord();
  e.TakeHit(5.0f);
  // The whole record is compared, so a second "death" trigger would fail the test.
  EXPECT_EQ(e.anim->triggerRecord(), (std::vector<std::string>{"hurt"}));
  EXPECT_EQ(e.currentHealth(), 0.0f);
  EXPECT_EQ(manager->current_kills, 1);
  const mir::Vec3 at = e.object().position();
  // A Ref can be tested after the object is removed, whereas the plain reference e must not be
  // used by then.
  const mir::Ref<mir::Object> body = &e.object();
  // 2.9 s and then 0.2 s more bracket the removal at 3 s: the body is still there at the first
  // check and gone at 3.1 s.
  seconds(2.9);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->position(), at);
  seconds(0.2);
  EXPECT_FALSE(body) << "removed 3 s after its death";
}

}  // namespace

// What a fight shows: an enemy's wind-up building as it runs, the heroine's strike along her
// weapon's reach, and the flash and knock of a hit on both sides. All of it is read from the
// actors' own state by drawing, which changes nothing they do.

#include <cmath>

#include "platform/backend/draw_list.h"
#include "platform/backend/pose_memory.h"
#include "platform/ui/camera.h"
#include "support/play_world.h"

namespace {

using mir::DrawItem;
using mir::Pose;
using test::PlayTest;

constexpr float kEnemyY = -3.04f;
constexpr float kHeroineY = -2.9f;

class FightLookTest : public PlayTest {
 protected:
  void SetUp() override {
    ground(-30, 30, -4.3f);
    mir::Object& eye = engine->createObject("Main Camera");
    eye.setPosition({0.0f, -2.0f, -10.0f});
    eye.add<mir::Camera>(5.0f);
    controller = &engine->createObject("WeaponController").add<WeaponController>();
    controller->allWeapons = content::weaponTemplates(*engine);
  }
  /// One frame of one physics step, the pose memory following it as the window's does.
  void frame() {
    steps(1);
    poses.observe(*engine);
  }
  void frames(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5); ++i) frame();
  }
  /// The drawn item of the first picture whose name starts with `prefix`.
  [[nodiscard]] DrawItem itemOf(const std::string& prefix) const {
    mir::DrawOptions options;
    options.poses = &poses;
    for (const DrawItem& item : mir::buildDrawList(*engine, options).items)
      if (item.picture.rfind(prefix, 0) == 0) return item;
    ADD_FAILURE() << "no picture " << prefix;
    return {};
  }
  [[nodiscard]] float pixelsPerUnit() const { return mir::Camera::main(*engine)->pixelsPerUnit(); }

  WeaponController* controller = nullptr;
  mir::PoseMemory poses;
};

TEST_F(FightLookTest, TheTellFollowsTheWholeWindUpAndTheBlowLunges) {
  // An enemy standing still with the heroine 3 units ahead: it sees her, then winds up.
  Enemy& e = placeEnemy(0.0f, kEnemyY);
  e.speed = 0.0f;
  Player& h = placeHeroine(3.0f, kHeroineY);
  engine->frame(0.0);
  EXPECT_LT(itemOf("enemy/").windUp, 0.0f) << "no tell while it patrols";
  ASSERT_TRUE(runUntil([&] { return e.state == Enemy::ATTACK; }, 1.0));
  const float blowAt = e.startAttack + e.attackTime;

  // Start, middle and end of the 3 s wind-up: the tell and the pose follow it, never falling.
  DrawItem item = itemOf("enemy/");
  EXPECT_EQ(item.pose, Pose::WindUp);
  EXPECT_GE(item.windUp, 0.0f);
  EXPECT_LT(item.windUp, 0.05f);
  float last = item.windUp;
  bool half = false;
  while (now() + kStep < blowAt) {
    frame();
    item = itemOf("enemy/");
    ASSERT_EQ(e.state, Enemy::ATTACK);
    EXPECT_EQ(item.pose, Pose::WindUp);
    EXPECT_GE(item.windUp, last);
    EXPECT_NEAR(item.windUp, (now() - e.startAttack) / e.attackTime, 1e-4f);
    last = item.windUp;
    if (std::fabs(now() - (e.startAttack + 1.5f)) < 0.5f * kStep) {
      EXPECT_NEAR(item.windUp, 0.5f, 0.01f);
      half = true;
    }
  }
  EXPECT_TRUE(half) << "the middle of the wind-up was drawn";
  EXPECT_GT(last, 0.98f);
  const float healthBefore = h.currentHealth();

  // The blow: she is hurt and the enemy lunges; she is still in reach, so it winds up again
  // at once, and the new tell starts from nothing while the lunge plays out.
  ASSERT_TRUE(runUntil([&] { return h.currentHealth() < healthBefore; }, 0.2));
  poses.observe(*engine);
  item = itemOf("enemy/");
  EXPECT_EQ(item.pose, Pose::Attack);
  EXPECT_LT(item.windUp, 0.0f);
  frame();
  ASSERT_EQ(e.state, Enemy::ATTACK);
  item = itemOf("enemy/");
  EXPECT_EQ(item.pose, Pose::Attack);
  EXPECT_GE(item.windUp, 0.0f);
  EXPECT_LT(item.windUp, 0.05f);
  frames(0.4);
  EXPECT_EQ(itemOf("enemy/").pose, Pose::WindUp);
}

TEST_F(FightLookTest, TheStrikeSweepsAlongTheWeaponsReachOnlyWhileItSwings) {
  Player& h = placeHeroine(0.0f, kHeroineY);
  frames(0.2);  // standing, with her weapon in hand
  const Weapon* held = controller->selectedWeapon.get();
  ASSERT_NE(held, nullptr);
  EXPECT_LT(itemOf("heroine/").strike, 0.0f) << "no strike before she attacks";

  h.AttackButtonPressed();
  poses.observe(*engine);
  DrawItem item = itemOf("heroine/");
  EXPECT_EQ(item.pose, Pose::Attack);
  EXPECT_GE(item.strike, 0.0f);
  EXPECT_LT(item.strike, 0.1f);
  // Along the hit line: from her weapon forward by its reach, the way she faces.
  const mir::Vec2 line = item.strikeTo - item.strikeFrom;
  EXPECT_NEAR(line.length(), held->meleeRange * pixelsPerUnit(), 0.5f);
  EXPECT_GT(line.x, 0.0f);
  frames(0.16);
  item = itemOf("heroine/");
  EXPECT_GT(item.strike, 0.3f);
  EXPECT_LT(item.strike, 1.0f);
  frames(0.2);
  EXPECT_LT(itemOf("heroine/").strike, 0.0f) << "the swoosh ends with the swing";

  // Facing left, the swoosh sweeps to the left.
  frames(1.0);  // past her attack lock
  h.SetMovement({0.0f, 0.0f}, true);
  h.AttackButtonPressed();
  poses.observe(*engine);
  item = itemOf("heroine/");
  EXPECT_GE(item.strike, 0.0f);
  EXPECT_LT(item.strikeTo.x, item.strikeFrom.x);
}

TEST_F(FightLookTest, AHitFlashesAndKnocksBothSidesAndFades) {
  Enemy& e = placeEnemy(1.0f, kEnemyY);
  e.speed = 0.0f;
  e.FaceLeft();
  Player& h = placeHeroine(0.0f, kHeroineY);
  frames(0.2);
  const DrawItem enemyAtRest = itemOf("enemy/");
  EXPECT_EQ(enemyAtRest.flash, 0.0f);

  // Her strike lands on the enemy: it flashes and is knocked back, away from where it faces.
  h.AttackButtonPressed();
  poses.observe(*engine);
  ASSERT_LT(e.currentHealth(), e.startingHealth) << "the strike landed";
  DrawItem item = itemOf("enemy/");
  EXPECT_EQ(item.pose, Pose::Hurt);
  EXPECT_GT(item.flash, 0.8f);
  EXPECT_GT(item.rect.x, enemyAtRest.rect.x + 1.0f) << "facing left, knocked to the right";
  frames(0.1);
  const float fading = itemOf("enemy/").flash;
  EXPECT_GT(fading, 0.0f);
  EXPECT_LT(fading, item.flash);
  frames(0.3);
  item = itemOf("enemy/");
  EXPECT_EQ(item.flash, 0.0f);
  EXPECT_NE(item.pose, Pose::Hurt);
  EXPECT_FLOAT_EQ(item.rect.x, enemyAtRest.rect.x) << "back in place";

  // The enemy's blow lands on her: the same flash on her side.
  const float healthBefore = h.currentHealth();
  ASSERT_TRUE(runUntil([&] { return h.currentHealth() < healthBefore; }, 4.0));
  poses.observe(*engine);
  item = itemOf("heroine/");
  EXPECT_EQ(item.pose, Pose::Hurt);
  EXPECT_GT(item.flash, 0.8f);
  frames(0.3);
  EXPECT_EQ(itemOf("heroine/").flash, 0.0f);
}

}  // namespace

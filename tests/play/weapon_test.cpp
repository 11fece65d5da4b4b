// Weapons: the cooldown, the choice of the held weapon by tier, and the hit line.

#include "support/play_world.h"

namespace {

using test::PlayTest;

/// How many times `name` was set on the heroine's animation parameters.
int triggered(const Player& h, const std::string& name) {
  int n = 0;
  // The record keeps repeated settings of the same trigger, so this counts events, where
  // isTriggerSet would only say whether it is set.
  for (const std::string& t : h.anim->triggerRecord()) n += t == name ? 1 : 0;
  return n;
}

class WeaponTest : public PlayTest {
 protected:
  void SetUp() override {
    mir::Object& o = engine->createObject("WeaponController");
    controller = &o.add<WeaponController>();
    // The templates have to be in place before a heroine appears, since the weapon is chosen from
    // them during the steps in armed().
    controller->allWeapons = content::weaponTemplates(*engine);
  }
  /// A heroine of `tier` standing on blocks, holding the chosen weapon.
  Player& armed(int tier = 0, float x = 0.0f) {
    ground(-30, 30, -4.3f);
    Player& h = placeHeroine(x, -2.9f, tier);
    // After these steps she is on the ground and the controller has given her a weapon, so tests
    // may use selectedWeapon straight away.
    steps(10);
    return h;
  }
  WeaponController* controller = nullptr;
};

struct CooldownCase {
  double apart;
  int shots;
};

class Cooldown : public WeaponTest, public ::testing::WithParamInterface<CooldownCase> {};

// With a cooldown of 100 ms, a second shot after 0.05 s is swallowed, while one after 0.2 s fires.
TEST_P(Cooldown, ShotsWithinTheCooldownDoNotFire) {
  Player& h = armed();
  Weapon& w = *controller->selectedWeapon;
  w.msBetweenShots = 100.0f;
  // Triggers set while she was being armed are dropped, so only the two shots below are counted.
  h.anim->clearTriggerRecord();
  w.Shoot(&h);
  engine->frame(GetParam().apart);  // one frame: the clock moves by exactly that much
  w.Shoot(&h);
  EXPECT_EQ(triggered(h, "attack"), GetParam().shots);
}

INSTANTIATE_TEST_SUITE_P(Spacing, Cooldown,
                         ::testing::Values(CooldownCase{0.05, 1}, CooldownCase{0.2, 2}));

struct ChoiceCase {
  int tier;
  const char* heroineId;
  const char* x;
  const char* y;
  const char* z;
  const char* held;
};

class WeaponChoice : public WeaponTest, public ::testing::WithParamInterface<ChoiceCase> {};

// The tier letter that ends the heroine's id decides which of the three recorded weapons counts:
// "isisy" takes the y weapon, w2y. An unknown weapon or an id without a letter falls back to the
// first template, w1x.
TEST_P(WeaponChoice, TheHeroinesTierPicksTheWeaponAndTheFirstStandsIn) {
  const ChoiceCase c = GetParam();
  record().selectedPlayer = c.heroineId;
  record().selectedXweaponID = c.x;
  record().selectedYweaponID = c.y;
  record().selectedZweaponID = c.z;
  Player& h = armed(c.tier);
  ASSERT_NE(controller->selectedWeapon, nullptr);
  mir::Object& held = controller->selectedWeapon->object();
  EXPECT_EQ(held.name(), c.held);
  EXPECT_EQ(held.parent(), &h.object());
  // The held weapon hangs on her object but its own sprite is switched off.
  EXPECT_FALSE(held.get<mir::Sprite>()->enabled());
  // Exactly one: the weapon's trigger is set when it is chosen and not again on each of the ten
  // steps.
  EXPECT_EQ(triggered(h, controller->selectedWeapon->weaponInfo->getAnimatorTriggerName()), 1);
  EXPECT_EQ(controller->selectedWeapon->damage,
            controller->selectedWeapon->weaponInfo->getWeaponDamage());
}

INSTANTIATE_TEST_SUITE_P(
    Tiers, WeaponChoice,
    ::testing::Values(ChoiceCase{1, "isisy", "w3x", "w2y", "w1z", "w2y"},
                      ChoiceCase{2, "isisz", "w3x", "w2y", "w5z", "w5z"},
                      ChoiceCase{0, "isisx", "w9x", "w2y", "w1z", "w1x"},   // no such weapon
                      ChoiceCase{0, "isis", "w3x", "w2y", "w1z", "w1x"}));  // no tier letter

TEST_F(WeaponTest, WithoutAMatchTheLastRecordedIndexStays) {
  record().selectedXweaponID = "w4x";
  ASSERT_NE(controller->GetSelecetdWeapon(), nullptr);
  const int index = controller->selectedWeaponIndex;
  record().selectedXweaponID = "w0x";
  // A failed lookup returns null and leaves the index alone, so the index still points at w4x. A
  // null result therefore has to be checked before the index is trusted.
  EXPECT_EQ(controller->GetSelecetdWeapon(), nullptr);
  EXPECT_EQ(controller->selectedWeaponIndex, index);
  EXPECT_EQ(controller->allWeapons[static_cast<std::size_t>(index)]->weaponInfo->getWeaponId(),
            "w4x");
}

TEST_F(WeaponTest, TheLineHitsEveryEnemyAheadAndNeitherHerNorTheDeadNorThoseBehind) {
  Player& h = armed(0, 0.0f);
  // No movement, only the side: she turns left without leaving x = 0, which the distances below
  // depend on.
  h.SetMovement({0.0f, 0.0f}, true);  // facing left: the line runs toward smaller x
  Enemy& near = placeEnemy(-0.8f, -3.04f);
  Enemy& far = placeEnemy(-1.5f, -3.04f);
  Enemy& behind = placeEnemy(1.0f, -3.04f);
  Enemy& outOfReach = placeEnemy(-2.4f, -3.04f);  // the dagger reaches 1.5 from its gun hold
  // With a speed of 0 the enemies stay at the distances they were placed at.
  for (Enemy* e : {&near, &far, &behind, &outOfReach}) e->speed = 0.0f;
  // The enemies need this step to read their health from the table; full is taken from it
  // afterwards.
  steps(1);
  Weapon& w = *controller->selectedWeapon;
  w.damage = 1.0f;
  const float full = near.startingHealth;
  controller->Shoot();
  EXPECT_EQ(near.currentHealth(), full - 1.0f);
  EXPECT_EQ(far.currentHealth(), full - 1.0f);
  EXPECT_EQ(behind.currentHealth(), full);
  EXPECT_EQ(outOfReach.currentHealth(), full);
  EXPECT_EQ(h.currentHealth(), 180.0f);
  // A dead enemy's collider is off: the next shot passes it.
  near.TakeHit(100.0f);
  ASSERT_TRUE(near.dead);
  // Her hit and the death have set triggers on this enemy, so the record is emptied to make
  // anything from the next shot visible.
  near.anim->clearTriggerRecord();
  // The wait lets the weapon's cooldown run out; otherwise the second shot would not fire and far
  // would stay at one hit.
  seconds(0.5);
  controller->Shoot();
  EXPECT_EQ(far.currentHealth(), full - 2.0f);
  EXPECT_TRUE(near.anim->triggerRecord().empty());
}

}  // namespace

// Living things, their health and damage tables, the kill zone and the health bar.

#include "support/play_world.h"

namespace {

using test::PlayTest;

/// A base living thing that counts its deaths.
class CountingThing : public LivingThing {
  MIR_COMPONENT(CountingThing)
 public:
  // The count goes up before the base class runs, so a repeated call shows in deaths whatever the
  // base does with it.
  void Die() override {
    ++deaths;
    LivingThing::Die();
  }
  int deaths = 0;
};

struct TableCase {
  LivingThing::CharacterNumber number;
  // A pointer to member lets one case name the same row in both the health and the damage table,
  // so the test can read its expected values from the tables and needs no copied numbers.
  float CharacterTable::*row;  // null: the number has no row
};

class TableLookup : public PlayTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(TableLookup, AnEnemyReadsTheRowsOfItsCharacterNumber) {
  const TableCase c = GetParam();
  Enemy& e = placeEnemy(0.0f, 20.0f);
  // The number has to be set before the first frame, because by the end of that frame the enemy is
  // expected to have read its rows.
  e.Character = c.number;
  engine->frame(0.0);
  const float health = c.row != nullptr ? e.CharacterHealth.get()->*c.row : 0.0f;
  const float damage = c.row != nullptr ? e.CharacterDamage.get()->*c.row : 0.0f;
  if (c.row != nullptr) {
    EXPECT_GT(health, 0.0f);
  }
  EXPECT_EQ(e.startingHealth, health);
  EXPECT_EQ(e.currentHealth(), health);
  EXPECT_EQ(e.damage, damage);
  EXPECT_EQ(e.getDamage(), damage);
  // Without a row both health and damage stay 0, and even a hit of 0 is enough to kill.
  if (c.row == nullptr) {
    e.TakeHit(0.0f);  // 0 - 0 is at most 0
    EXPECT_TRUE(e.dead);
  }
  // Checked for all cases: a number without a row must give zeros quietly, not through the logged
  // error.
  EXPECT_EQ(engine->log().count("NULL ERROR HANDELED CHECK IT OUT"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, TableLookup,
                         ::testing::Values(TableCase{LivingThing::E3Y, &CharacterTable::E3Y},
                                           TableCase{LivingThing::G4Z, &CharacterTable::G4Z},
                                           TableCase{LivingThing::E1X, &CharacterTable::E1X},
                                           TableCase{LivingThing::L22, nullptr}));

// The table gives 2.5 health, so a hit of 2.5 lands exactly on 0, which already counts as death.
// The object is marked removed within the same call, with no frame in between.
TEST_F(PlayTest, TheBaseDiesOnceAtZeroAndIsRemovedAtOnce) {
  auto table = std::make_shared<Health>();
  table->G2X = 2.5f;
  mir::Object& o = engine->createObject("Thing");
  CountingThing& thing = o.add<CountingThing>();
  thing.Character = LivingThing::G2X;
  thing.CharacterHealth = table;
  engine->frame(0.0);
  EXPECT_EQ(thing.startingHealth, 2.5f);
  thing.TakeHit(2.5f);
  EXPECT_TRUE(thing.dead);
  EXPECT_EQ(thing.currentHealth(), 0.0f);
  EXPECT_TRUE(o.removed());
  thing.TakeHit(1.0f);
  // The base does not stop at 0: a further hit of 1 takes the health from 0 to -1. The dead flag
  // must still keep Die from running again, hence one death.
  EXPECT_EQ(thing.currentHealth(), -1.0f);
  EXPECT_EQ(thing.deaths, 1);
}

// ---- the kill zone ------------------------------------------------------------------------

class KillZone : public PlayTest {
 protected:
  // The zone lies below every start height used in these tests, and they lay no row of blocks, so
  // whatever has a body falls into it.
  void SetUp() override {
    mir::Object& zone = engine->createObject("KillZone");
    zone.setPosition({0.0f, -10.0f, 0.0f});
    zone.add<mir::BoxCollider>(mir::Vec2{60.0f, 4.0f}).setTrigger(true);
    killer = &zone.add<Killer>();
  }
  Killer* killer = nullptr;
};

TEST_F(KillZone, KillsTheLivingThroughTheirOwnDeathAndRemovesEverythingElse) {
  Enemy& enemy = placeEnemy(-10.0f, -6.0f);
  mir::Object& crate = engine->createObject("Crate");
  crate.setPosition({10.0f, -6.0f, 0.0f});
  crate.add<mir::Rigidbody>();
  crate.add<mir::BoxCollider>();
  // A Ref turns false once its object is removed, which is how the test sees that the crate is
  // gone. The plain reference could not tell.
  const mir::Ref<mir::Object> crateLeft = &crate;
  // She falls in last: her death stops the enemies where they are.
  Player& heroine = placeHeroine(0.0f, 2.0f);
  seconds(1.5);
  EXPECT_TRUE(enemy.dead);
  EXPECT_EQ(engine->findComponents<Enemy>().size(), 1u)
      << "an enemy disappears through its death routine, later";
  // The zone kill has to count like any other, both in the manager's tally for this level and in
  // the player's record.
  EXPECT_EQ(manager->current_kills, 1);
  EXPECT_EQ(record().numberOfKilledEnemies, 1);
  EXPECT_FALSE(crateLeft);
  EXPECT_TRUE(heroine.dead);
  EXPECT_EQ(manager->losses, 1);
}

// The first death comes from the hit of 1000 and the second from the zone. After the revive she
// has 180 health while the record still says 100, so a zone that dealt only the recorded health
// would leave her with 80 and falling.
TEST_F(KillZone, KillsARevivedHeroineWhoseHealthExceedsTheRecord) {
  // The record says 100; the table maximum, which a revive refills, is 180.
  for (auto& row : *record().characterInfos)
    if (row.characterId == "isisx") row.health = 100.0f;
  Player& heroine = placeHeroine(0.0f, -6.0f);
  engine->frame(0.0);
  EXPECT_EQ(heroine.currentHealth(), 100.0f);
  heroine.TakeHit(1000.0f);
  heroine.RespawnToLastCheckPoint();
  EXPECT_EQ(heroine.currentHealth(), 180.0f);
  // The time limit turns an endless fall into a failed assertion instead of a hanging test.
  ASSERT_TRUE(runUntil([&] { return heroine.dead; }, 2.0)) << "she never falls forever";
  EXPECT_EQ(manager->losses, 2);
}

TEST_F(KillZone, AHeroineKilledInTheSameStepIsNotKilledAgain) {
  mir::Object& bar = engine->createObject("HealthBar");
  mir::Slider& slider = bar.add<mir::Slider>();
  bar.add<HealthBar>();
  Player& heroine = placeHeroine(0.0f, 5.0f);
  engine->frame(0.0);
  heroine.TakeHit(500.0f);                                         // an enemy's hit
  // Calling the trigger handler directly puts the zone's kill right after the enemy's hit, with no
  // physics step between them.
  killer->onTriggerEnter(*heroine.object().get<mir::Collider>());  // and the zone, same step
  // A later loss of health must not take a dead heroine below 0 either, nor report a second loss.
  heroine.DecreaseHealthBy(20);
  EXPECT_EQ(manager->losses, 1);
  EXPECT_EQ(heroine.currentHealth(), 0.0f);
  EXPECT_EQ(slider.value(), 0.0f);
}

// ---- the health bar -----------------------------------------------------------------------

struct BarCase {
  LivingThing::CharacterNumber number;  // the heroine template's row (E1X: 180)
  float hit;
  // The expected slider value is current health over maximum: a hit of 45 on 180 leaves 135, and
  // 135 / 180 = 0.75.
  float shown;
};

class HealthBarShows : public PlayTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(HealthBarShows, CurrentOverMaximumAndZeroWithoutAMaximum) {
  mir::Object& bar = engine->createObject("HealthBar");
  mir::Slider& slider = bar.add<mir::Slider>();
  bar.add<HealthBar>();
  Player& heroine = placeHeroine(0.0f, 5.0f);
  // This replaces the template's row before the first frame reads the maximum, which is how the
  // L20 cases end up without one.
  heroine.Character = GetParam().number;
  engine->frame(0.0);
  heroine.TakeHit(GetParam().hit);
  // No frame runs after the hit, so the bar has to follow the health change itself and cannot wait
  // for the next update.
  EXPECT_FLOAT_EQ(slider.value(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Fractions, HealthBarShows,
                         ::testing::Values(BarCase{LivingThing::E1X, 0.0f, 1.0f},
                                           BarCase{LivingThing::E1X, 45.0f, 0.75f},
                                           // A row without a maximum: 0, not a NaN or full.
                                           BarCase{LivingThing::L20, 0.0f, 0.0f},
                                           BarCase{LivingThing::L20, 45.0f, 0.0f}));

}  // namespace

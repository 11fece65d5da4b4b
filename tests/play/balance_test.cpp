// The authored balance of the enemy tables against the default catalogue: a tier's basic
// weapon kills the weakest enemy of the tier in three hits, the tier's heroine survives about
// eight hits of its enemies, and the values grow with the kind and the tier.

#include <cmath>

#include "support/play_world.h"

namespace {

using test::PlayTest;

struct Tier {
  const char* weapon;   // the tier's basic weapon
  const char* heroine;  // the tier's heroine
  int firstRow;         // E1 of the tier; the eight kinds follow
};

constexpr Tier kTiers[3] = {{"w1x", "isisx", 0}, {"w1y", "isisy", 8}, {"w1z", "isisz", 16}};

TEST_F(PlayTest, TheEnemyTablesAreBalancedAgainstTheDefaultCatalogue) {
  const auto health = engine->assets().get<Health>("Health/enemies");
  const auto damage = engine->assets().get<DamageValue>("DamageValue/enemies");
  ASSERT_TRUE(health && damage);
  float lastHealth = 0.0f;
  float lastDamage = 0.0f;
  for (const Tier& tier : kTiers) {
    SCOPED_TRACE(tier.heroine);
    float weaponDamage = 0.0f;
    for (const auto& row : *record().weaponsInfos)
      if (row.weaponId == tier.weapon) weaponDamage = row.damage;
    float heroineHealth = 0.0f;
    for (const auto& row : *record().characterInfos)
      if (row.characterId == tier.heroine) heroineHealth = row.health;
    ASSERT_GT(weaponDamage, 0.0f);
    EXPECT_EQ(std::ceil(health->row(tier.firstRow) / weaponDamage), 3.0f);
    for (int kind = 0; kind < 8; ++kind) {
      const int row = tier.firstRow + kind;
      SCOPED_TRACE(CharacterTable::rowNames()[static_cast<std::size_t>(row)]);
      const float survived = std::ceil(heroineHealth / damage->row(row)) - 1.0f;
      EXPECT_GE(survived, 7.0f);
      EXPECT_LE(survived, 9.0f);
      EXPECT_GT(health->row(row), lastHealth);
      EXPECT_GE(damage->row(row), lastDamage);
      lastHealth = health->row(row);
      lastDamage = damage->row(row);
    }
  }
  // The heroine table holds the catalogue's full health in the heroines' rows.
  const auto heroines = engine->assets().get<Health>("Health/heroines");
  ASSERT_TRUE(heroines);
  for (const Tier& tier : kTiers)
    for (const auto& row : *record().characterInfos)
      if (row.characterId == tier.heroine) {
        EXPECT_EQ(heroines->row(tier.firstRow), row.health);
      }
}

}  // namespace

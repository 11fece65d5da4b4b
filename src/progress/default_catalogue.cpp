/*
 * Builds the values a player starts with and decides whether a record has moved past them. Four
 * helpers make fresh lists of heroines, weapons, body parts and achievements, and
 * writeDefaultCatalogue puts them into a record over whatever it held there. holdsEarnedProgress
 * compares a record with a newly built first-start record, so the tables serve both as the
 * starting state and as the measure of progress. Changing a starting balance or an unlocked flag
 * here therefore also changes what counts as earned.
 */
#include "progress/default_catalogue.h"

#include <string>

#include "progress/vantry_ids.h"

namespace {

std::vector<characterInfo> defaultHeroines() {
  return {
      {"isisx", "Isis", 0, 0.0f, 180.0f, true},
      {"isisy", "Mother of Pharaohs", 900, 0.0f, 370.0f, false},
      {"isisz", "Goddess of Magic", 1700, 0.0f, 730.0f, false},
  };
}

// Ids are w, a number from 1 to 6 and a tier letter x, y or z. GameManager::unlockWeapon builds
// the same ids to test whether a tier is complete, and an id without a row reads there as not
// owned, so dropping or renaming a row keeps its tier from completing.
std::vector<weaponInfo> defaultWeapons() {
  return {
      {"w1x", "Dagger", "weapon5", 0, 2.0f, 0, true},
      {"w1y", "Dagger", "weapon17", 0, 9.0f, 0, true},
      {"w1z", "Dagger", "weapon29", 0, 22.0f, 0, true},
      {"w2x", "Head of Dart", "weapon6", 250, 3.0f, 1, false},
      {"w2y", "Head of Dart", "weapon18", 300, 11.0f, 2, false},
      {"w2z", "Head of Dart", "weapon30", 350, 24.0f, 3, false},
      {"w3x", "Mounto Axe", "weapon7", 320, 4.0f, 0, false},
      {"w3y", "Mounto Axe", "weapon19", 370, 13.0f, 0, false},
      {"w3z", "Mounto Axe", "weapon31", 420, 26.0f, 0, false},
      {"w4x", "Lance", "weapon11", 400, 5.0f, 0, false},
      {"w4y", "Lance", "weapon23", 450, 15.0f, 0, false},
      {"w4z", "Lance", "weapon35", 480, 28.0f, 0, false},
      {"w5x", "Dwemer", "weapon4", 430, 6.0f, 0, false},
      {"w5y", "Dwemer", "weapon16", 480, 17.0f, 0, false},
      {"w5z", "Dwemer", "weapon28", 530, 31.0f, 0, false},
      {"w6x", "Hachas", "weapon12", 470, 8.0f, 0, false},
      {"w6y", "Hachas", "weapon24", 520, 20.0f, 0, false},
      {"w6z", "Hachas", "weapon36", 570, 34.0f, 0, false},
  };
}

BodyPartMap defaultBodyParts() {
  BodyPartMap parts;
  for (const char* key :
       {"brain",        "butt",      "head",        "heart",         "leftarm",    "leftear",
        "lefteye",      "leftfoot",  "leftforearm", "leftpalm",      "leftshank",  "leftshoulder",
        "leftthigh",    "neck",      "rightarm",    "rightear",      "righteye",   "rightfoot",
        "rightforearm", "rightpalm", "rightshank",  "rightshoulder", "rightthigh", "torso"})
    parts.appendNew(key, false);
  return parts;
}

std::vector<achievement> defaultAchievements() {
  // Rewards in the order of VantryIds::fields().
  static constexpr int kRewards[15] = {50,  100, 100, 100, 100, 100, 100, 100,
                                       100, 50,  100, 100, 100, 100, 100};
  std::vector<achievement> rows;
  rows.reserve(15);
  const VantryIds& ids = VantryIds::values();
  std::size_t i = 0;
  // kRewards is read by position: fields() must not yield more than 15 entries, and a field
  // inserted in the middle shifts the rewards after it. The first and the tenth achievement pay
  // 50, the others 100.
  for (const auto& field : VantryIds::fields())
    rows.push_back({ids.*field.member, kRewards[i++], false});
  return rows;
}

}  // namespace

void writeDefaultCatalogue(PlayerData& record) {
  record.music = true;
  record.sound = true;
  record.characterInfos = defaultHeroines();
  record.weaponsInfos = defaultWeapons();
  record.maxLevelReached = 1;
  record.totalLifeKeys = 3;
  record.TotalCoins = 250;
  record.leveltoRateTheGame = 3;
  record.rewardCoinsValue = 250;
  // The selections must name rows that the tables above start unlocked: isisx and the three w1
  // weapons.
  record.selectedPlayer = "isisx";
  record.selectedWeaponID = "w1x";
  record.selectedXweaponID = "w1x";
  record.selectedYweaponID = "w1y";
  record.selectedZweaponID = "w1z";
  record.adsToUnlockW2Y = 2;
  record.adsToUnlockW2Z = 3;
  record.osirisBodyParts = defaultBodyParts();
  record.achievements = defaultAchievements();
}

bool holdsEarnedProgress(const PlayerData& record) {
  // A record that never had the catalogue (a new one, before any save) holds nothing earned.
  if (!record.characterInfos && !record.weaponsInfos) return false;
  const PlayerData start = firstStartRecord();
  // Coins and keys count in both directions: 200 coins differ from 250 and so mean progress,
  // because spending is progress too. The level counts only upwards.
  if (record.TotalCoins != start.TotalCoins || record.totalLifeKeys != start.totalLifeKeys ||
      record.maxLevelReached > start.maxLevelReached)
    return true;
  // An owned row counts when the catalogue's row of that id starts locked or is missing.
  const auto ownedAtStart = [](const auto& rows, const auto& idOf, const std::string& id) {
    for (const auto& row : rows)
      if (idOf(row) == id) return row.unlocked;
    return false;
  };
  const auto heroineId = [](const characterInfo& row) { return row.characterId; };
  const auto weaponId = [](const weaponInfo& row) { return row.weaponId; };
  // The lists of start are dereferenced without a test because writeDefaultCatalogue fills them.
  // An unlocked w1x is passed over, while an unlocked w3x ends the search with true.
  if (record.characterInfos)
    for (const characterInfo& row : *record.characterInfos)
      if (row.unlocked &&
          !ownedAtStart(*start.characterInfos, heroineId, row.characterId.value_or("")))
        return true;
  if (record.weaponsInfos)
    for (const weaponInfo& row : *record.weaponsInfos)
      if (row.unlocked && !ownedAtStart(*start.weaponsInfos, weaponId, row.weaponId.value_or("")))
        return true;
  if (record.osirisBodyParts)
    for (const auto& [key, collected] : *record.osirisBodyParts)
      if (collected) return true;
  if (record.achievements)
    for (const achievement& row : *record.achievements)
      if (row.unlocked) return true;
  return false;
}

PlayerData firstStartRecord() {
  PlayerData record;
  writeDefaultCatalogue(record);
  return record;
}

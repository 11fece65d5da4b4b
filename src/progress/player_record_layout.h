/*
 * Ties each field name to a pointer to the member that holds it, so that one loop can read a whole
 * record without naming its fields. A walker goes through kRecordFields and uses std::visit to
 * turn a field's variant into a typed member pointer, which it applies to a PlayerData. Where that
 * member is a list, the walker repeats the same steps for each row with RowLayout of the row type.
 * The tables are constant and hold no record data.
 */
#pragma once
// The fields of the player record and of its rows, in declared order, as tables of members.
// The save-file codec and the save tools walk these tables, so the order is written once.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "progress/player_data.h"

namespace record_layout {

using Text = std::optional<std::string>;
using WeaponRows = std::optional<std::vector<weaponInfo>>;
using CharacterRows = std::optional<std::vector<characterInfo>>;
using AchievementRows = std::optional<std::vector<achievement>>;
using BodyParts = std::optional<BodyPartMap>;

// Pointers to members of different types do not convert into one another, so a member's declared
// type alone picks the alternative. A row field of another type, such as double, does not compile
// until it has an alternative here.
template <class Row>
using RowMember = std::variant<Text Row::*, int Row::*, float Row::*, bool Row::*>;

template <class Row>
struct RowField {
  std::string_view name;
  RowMember<Row> member;
};

/// The fields of a row type, in declared order.
template <class Row>
struct RowLayout;

template <>
struct RowLayout<weaponInfo> {
  // The names in the row tables are typed by hand, so the compiler does not notice one that
  // differs from its member.
  static inline const RowField<weaponInfo> fields[] = {
      {"weaponId", &weaponInfo::weaponId},
      {"showenName", &weaponInfo::showenName},
      {"animatorTriggerName", &weaponInfo::animatorTriggerName},
      {"price", &weaponInfo::price},
      {"damage", &weaponInfo::damage},
      {"adsNumber", &weaponInfo::adsNumber},
      {"unlocked", &weaponInfo::unlocked},
  };
};

template <>
struct RowLayout<characterInfo> {
  static inline const RowField<characterInfo> fields[] = {
      {"characterId", &characterInfo::characterId},
      {"showenName", &characterInfo::showenName},
      {"price", &characterInfo::price},
      {"damage", &characterInfo::damage},
      {"health", &characterInfo::health},
      {"unlocked", &characterInfo::unlocked},
  };
};

template <>
struct RowLayout<achievement> {
  static inline const RowField<achievement> fields[] = {
      {"achievementId", &achievement::achievementId},
      {"reward", &achievement::reward},
      {"unlocked", &achievement::unlocked},
  };
};

using RecordMember = std::variant<int PlayerData::*, bool PlayerData::*, Text PlayerData::*,
                                  WeaponRows PlayerData::*, CharacterRows PlayerData::*,
                                  AchievementRows PlayerData::*, BodyParts PlayerData::*>;

/// One field of the record: its name and its member.
struct RecordField {
  std::string_view name;
  // Unlike RowMember this has no float alternative, so a float field directly in the record needs
  // one added.
  RecordMember member;
};

// Makes the name from the member itself, so the two cannot differ: MIR_FIELD(sound) gives "sound"
// and &PlayerData::sound.
#define MIR_FIELD(name)      \
  RecordField {              \
#name, &PlayerData::name \
  }
// Decoding demands every field in this order, so adding, moving or renaming an entry makes
// existing saves unreadable.
inline const RecordField kRecordFields[] = {
    MIR_FIELD(TotalCoins),
    MIR_FIELD(totalCollectedCoins),
    MIR_FIELD(totalLifeKeys),
    MIR_FIELD(totalUsedLifeKeys),
    MIR_FIELD(numberOfKilledEnemies),
    MIR_FIELD(numberOfPlayedGames),
    MIR_FIELD(lockOfGrassMap),
    MIR_FIELD(selectedPlayer),
    MIR_FIELD(selectedWeaponID),
    MIR_FIELD(selectedXweaponID),
    MIR_FIELD(selectedYweaponID),
    MIR_FIELD(selectedZweaponID),
    MIR_FIELD(sound),
    MIR_FIELD(music),
    MIR_FIELD(maxLevelReached),
    MIR_FIELD(likeTheGame),
    MIR_FIELD(ratedTheGame),
    MIR_FIELD(leveltoRateTheGame),
    MIR_FIELD(totalWatchedInterstitialAds),
    MIR_FIELD(totalWatchedRewardAds),
    MIR_FIELD(AdsWtoUnlockW2Y),
    MIR_FIELD(AdsWtoUnlockW2Z),
    MIR_FIELD(adsToUnlockW2Y),
    MIR_FIELD(adsToUnlockW2Z),
    MIR_FIELD(finishedBasicTutorial),
    MIR_FIELD(osirisBodyParts),
    MIR_FIELD(totalReceivedCoins),
    MIR_FIELD(totalReceivedLifekeys),
    MIR_FIELD(totalSentCoins),
    MIR_FIELD(totalSentLifekeys),
    MIR_FIELD(dataversion),
    MIR_FIELD(rewardCoinsValue),
    MIR_FIELD(weaponsInfos),
    MIR_FIELD(characterInfos),
    MIR_FIELD(achievements),
    MIR_FIELD(vantryLoginConsent),
};
#undef MIR_FIELD

}  // namespace record_layout

#pragma once
// The player record: the whole persisted state of one player.

#include <optional>
#include <string>
#include <vector>

#include "progress/achievement.h"
#include "progress/body_part_map.h"
#include "progress/character_info.h"
#include "progress/weapon_info.h"

/// The player record: currencies, lifetime counters, unlocks, choices, settings, the body parts
/// of Osiris and the catalogue with its balance values. A plain record without behaviour; the
/// one live copy is `saveData::Instance->mData`, changed in place.
///
/// A new record has `dataversion` 1 and every other field 0, false or absent. Text, lists and
/// the map are optional so that absent (null) and empty stay apart, also in the save file.
/// The fields are in their declared order, which the save file keeps.
struct PlayerData {
  int TotalCoins = 0;                            ///< Coins the player owns now.
  int totalCollectedCoins = 0;                   ///< All coins ever picked up (after doubling).
  int totalLifeKeys = 0;                         ///< Life keys the player owns now.
  int totalUsedLifeKeys = 0;                     ///< All life keys ever spent on revives.
  int numberOfKilledEnemies = 0;                 ///< All enemies ever killed.
  int numberOfPlayedGames = 0;                   ///< Level starts; also decides the cloud merge.
  bool lockOfGrassMap = false;                   ///< True once the second (Grass) map is open.
  std::optional<std::string> selectedPlayer;     ///< Id of the chosen heroine.
  std::optional<std::string> selectedWeaponID;   ///< Written by the defaults only.
  std::optional<std::string> selectedXweaponID;  ///< Weapon of the x-tier heroine.
  std::optional<std::string> selectedYweaponID;  ///< Weapon of the y-tier heroine.
  std::optional<std::string> selectedZweaponID;  ///< Weapon of the z-tier heroine.
  bool sound = false;                            ///< Sound effects on.
  bool music = false;                            ///< Music on.
  int maxLevelReached = 0;                       ///< Highest level number open for play.
  bool likeTheGame = false;                      ///< The player liked the game or chose to rate it.
  bool ratedTheGame = false;                     ///< The player chose to rate the game.
  int leveltoRateTheGame = 0;                    ///< Won level from which the like prompt shows.
  int totalWatchedInterstitialAds = 0;           ///< Never incremented; still reported.
  int totalWatchedRewardAds = 0;                 ///< Rewarded videos started plus completed.
  int AdsWtoUnlockW2Y = 0;                       ///< Videos watched towards "w2y".
  int AdsWtoUnlockW2Z = 0;                       ///< Videos watched towards "w2z".
  int adsToUnlockW2Y = 0;                        ///< Videos needed for "w2y" (0 reads as 2).
  int adsToUnlockW2Z = 0;                        ///< Videos needed for "w2z" (0 reads as 3).
  bool finishedBasicTutorial = false;            ///< The basic tutorial was closed once.
  std::optional<BodyPartMap> osirisBodyParts;    ///< Lower-case part key -> collected.
  int totalReceivedCoins = 0;                    ///< Unused; stays 0.
  int totalReceivedLifekeys = 0;                 ///< Unused; stays 0.
  int totalSentCoins = 0;                        ///< Unused; stays 0.
  int totalSentLifekeys = 0;                     ///< Unused; stays 0.
  int dataversion = 1;                           ///< 1 on every new record; nothing compares it.
  int rewardCoinsValue = 0;  ///< Coins of a rewarded video with reward number 1.
  std::optional<std::vector<weaponInfo>> weaponsInfos;       ///< The weapon catalogue.
  std::optional<std::vector<characterInfo>> characterInfos;  ///< The heroine catalogue.
  std::optional<std::vector<achievement>> achievements;      ///< The achievement catalogue.
  bool vantryLoginConsent = false;                           ///< Unused; stays false.

  bool operator==(const PlayerData&) const = default;
};

#pragma once
// The default catalogue of a first start.

#include "progress/player_data.h"

/// Writes the default catalogue into `record`: sound and music on, the three heroines, the
/// eighteen weapons, the starting currencies, level and choices, the twenty-four body parts
/// (none collected) and the fifteen achievements (all locked). The counters, the rating answers,
/// the Grass map lock, the tutorial flag and the other fields not listed keep their values.
/// `saveData::DefaultData` decides whether this runs.
void writeDefaultCatalogue(PlayerData& record);

/// True when `record` holds progress the player has earned that `writeDefaultCatalogue` would
/// throw away: coins or keys other than the starting 250 and 3, a level above the first open, a
/// heroine or weapon owned that the catalogue starts locked (or does not list), a collected
/// body part or a confirmed achievement. Balance values, the switches and the selections of
/// owned items are not progress (the selections follow the ownership), and a record without a
/// catalogue (a new record) holds none.
[[nodiscard]] bool holdsEarnedProgress(const PlayerData& record);

/// The record of a first start: a new record with the default catalogue written into it.
[[nodiscard]] PlayerData firstStartRecord();

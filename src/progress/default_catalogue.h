#pragma once
// The default catalogue of a first start.

#include "progress/player_data.h"

/// Writes the default catalogue into `record`: sound and music on, the three heroines, the
/// eighteen weapons, the starting currencies, level and choices, the twenty-four body parts
/// (none collected) and the fifteen achievements (all locked). The counters, the rating answers,
/// the Grass map lock, the tutorial flag and the other fields not listed keep their values.
/// `saveData::DefaultData` decides whether this runs.
void writeDefaultCatalogue(PlayerData& record);

/// The record of a first start: a new record with the default catalogue written into it.
[[nodiscard]] PlayerData firstStartRecord();

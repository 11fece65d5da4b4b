#pragma once
// Authored content of level construction: the templates of every piece the level generator
// copies, the game's 25 layout records, and the generator side of the level scene.
//
// Templates (each a small plain object tree; names are unique so a copy tells its template):
//  - ground sets "sandStartGround" ... "MagicEndGround": one-unit blocks tagged "Ground";
//  - "leftTrigger", "rightTrigger": edge triggers carrying Triggers;
//  - "coinObject", "checkPointObject": pickups carrying Collectable (COIN, Flag);
//  - "dontMove": the piece at each end of a level; "completedLevelTrigger": the level end;
//  - "Background1" ... "Background5": background tiles;
//  - "Enemy_E1X" ... "Enemy_G4Z": the 24 enemy kinds, in character-number order;
//  - "OsirisPart_Brain" ... "OsirisPart_Torso": the 24 body parts, level L >= 2 holding L - 2.

#include <filesystem>
#include <memory>
#include <vector>

#include "level/layout_record_file.h"
#include "level/level_generator.h"
#include "level/levels_data.h"
#include "platform/engine/engine.h"

namespace content {

/// Levels with an authored layout record.
inline constexpr int kLevelCount = 25;

/// Registers the level piece templates in `engine` (once; later calls do nothing).
void registerLevelTemplates(mir::Engine& engine);

/// Points every template field of `generator` at the level templates (registering them first
/// when needed).
void wireLevelGenerator(mir::Engine& engine, LevelGenerator& generator);

/// A new scene object "LevelGenerator" at the scene root with a generator wired to the level
/// templates and holding `levels`. It rebuilds its level when it starts.
LevelGenerator& makeLevelGenerator(mir::Engine& engine,
                                   std::vector<std::shared_ptr<LevelsData>> levels);

/// The records of levels 1 to 25 from `folder`, each registered as the data asset
/// "LevelsData/level_NN". A missing or unreadable file writes one log line naming it and
/// leaves that level without a record.
std::vector<std::shared_ptr<LevelsData>> loadLevelRecords(
    mir::Engine& engine, const std::filesystem::path& folder = level::layoutFolder());

/// The generator side of the level scene: templates, the game's records and the generator.
LevelGenerator& buildLevelGeneratorSide(mir::Engine& engine);

}  // namespace content

#pragma once
// The game's scenes, registered in their build order: the first scene (index 0) with the
// managers that survive every load, then "UI" (index 1), "Levels", "Maps" and "Shop". Every
// scene carries the loading canvas of the scene loader.

#include <string>

namespace mir {
class Engine;
}

namespace content {

/// Names of the scenes, in registration order.
inline constexpr const char* kStartScene = "Start";
inline constexpr const char* kMenuScene = "UI";
inline constexpr const char* kLevelScene = "Levels";
inline constexpr const char* kMapScene = "Maps";
inline constexpr const char* kShopScene = "Shop";

/// Registers every scene of the game, the first scene at index 0 and "UI" at index 1, and the
/// game's layers.
void registerGameScenes(mir::Engine& engine);

/// The first scene: saveData, GameManager, LevelSelector, dataAnalysis, gServices and showAds,
/// each on its own surviving object in that order, then PreLoader, a title and the loading
/// canvas.
void buildStartScene(mir::Engine& engine);
/// The menu scene "UI": the menu, the selection screens, the weapon video panel, the sound
/// switches and the tutorial (objects: menu_scenes.h).
void buildMenuScene(mir::Engine& engine);
/// The map scene "Maps": the Sand and Grass maps with the level buttons "L1" to "L25".
void buildMapScene(mir::Engine& engine);
/// The shop scene "Shop": key packs, heroines and weapons.
void buildShopScene(mir::Engine& engine);

/// Starts level `levelNumber` the way a level button does: the level number is set, the start
/// is logged as "Level_start" with the level name, one played game is counted (saved with the
/// next save) and "Levels" loads behind the loading screen.
void startLevelFromMap(int levelNumber);

}  // namespace content

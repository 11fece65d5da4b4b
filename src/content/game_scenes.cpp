/*
 * Registers the game's five scenes with the engine, builds the first of them and starts a level
 * chosen by number. The start scene creates the managers that later code reaches through their
 * static instances, so it has to be built before startLevelFromMap can do anything. That function
 * writes the choice into the save record and then hands over to the level selector to load the
 * level scene.
 */
#include "content/game_scenes.h"

#include <string>

#include "content/game_layers.h"
#include "content/level_scene.h"
#include "content/level_templates.h"
#include "content/loading_canvas.h"
#include "content/sponsor_screen.h"
#include "content/ui_kit.h"
#include "loading/level_selector.h"
#include "menus/pre_loader.h"
#include "platform/engine/engine.h"
#include "platform/ui/camera.h"
#include "progress/clamped_int.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "services/ads/show_ads.h"
#include "services/analytics/data_analysis.h"
#include "services/game_services/g_services.h"

namespace content {
namespace {

constexpr mir::Colour kTitleBrown{0.40f, 0.22f, 0.08f};

void addCamera(mir::Engine& engine, mir::Colour background) {
  mir::Object& camera = engine.createObject("Main Camera");
  camera.setPosition({0.0f, 0.0f, -10.0f});
  camera.setTag("MainCamera");
  camera.add<mir::Camera>(5.0f).setBackground(background);
}

void addTitle(mir::Engine& engine, const std::string& text, mir::Colour colour = kTitleBrown) {
  ui::label(engine, "Title", nullptr, text, 80, ui::at(0.5f, 0.86f, 0, 0, 900, 110))
      .setColour(colour);
}

/// A manager that survives every load, on a root object of its own.
template <class Manager>
void addManager(mir::Engine& engine, const char* name) {
  engine.createObject(name).add<Manager>();
}

}  // namespace

void registerGameScenes(mir::Engine& engine) {
  registerGameLayers(engine.layers());
  // The order of these calls sets the scene indices, so a new scene belongs at the end if the
  // present indices are to hold.
  engine.registerScene(kStartScene, buildStartScene);
  engine.registerScene(kMenuScene, buildMenuScene);
  engine.registerScene(kLevelScene, buildLevelScene);
  engine.registerScene(kMapScene, buildMapScene);
  engine.registerScene(kShopScene, buildShopScene);
}

void buildStartScene(mir::Engine& engine) {
  // Creation order is start-up order: the record first, then the managers that read it.
  addManager<saveData>(engine, "saveData");
  addManager<GameManager>(engine, "GameManager");
  addManager<LevelSelector>(engine, "LevelSelector");
  addManager<dataAnalysis>(engine, "dataAnalysis");
  addManager<gServices>(engine, "gServices");
  addManager<showAds>(engine, "showAds");
  installSponsorScreen(engine);  // the desktop's rewarded videos
  engine.createObject("PreLoader").add<PreLoader>();

  addCamera(engine, {0.05f, 0.04f, 0.03f});
  addTitle(engine, "Mirendal", ui::kGold);
  addLoadingCanvas(engine);
}

// Returns with nothing changed unless both the record and the level selector exist, so no game is
// counted when no load can be asked for. The level number is set before the load is requested.
// Logging is optional and is skipped without its manager; level 7 is logged as "L7".
void startLevelFromMap(int levelNumber) {
  if (!saveData::Instance || !LevelSelector::Instance) return;
  saveData& save = *saveData::Instance;
  save.currentLevelNumber = levelNumber;
  if (dataAnalysis::instance)
    dataAnalysis::instance->setLevel_StartEvent("L" + std::to_string(levelNumber));
  save.mData.numberOfPlayedGames = addClamped(save.mData.numberOfPlayedGames, 1);
  LevelSelector::Instance->LoadLevel(kLevelScene);
}

}  // namespace content

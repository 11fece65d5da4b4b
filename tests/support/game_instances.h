#pragma once
// Test fixtures' shared set-up: every class-wide Instance emptied, a private data folder, and
// an engine that keeps its log for the test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "flow/level_manager.h"
#include "loading/level_selector.h"
#include "menus/ui_handler.h"
#include "platform/engine/engine.h"
#include "play/completed_level_trigger.h"
#include "play/player.h"
#include "progress/game_manager.h"
#include "progress/save_data.h"
#include "services/ads/show_ads.h"
#include "services/analytics/data_analysis.h"
#include "services/game_services/g_services.h"
#include "services/game_services/g_services_controller.h"
#include "sound/audio_manager.h"

namespace test {

/// Empties every class-wide Instance of the game, so no case sees another case's managers.
inline void resetGameInstances() {
  saveData::Instance = {};
  GameManager::Instance = {};
  uiHandler::Instance = {};
  LevelManager::Instance = {};
  LevelSelector::Instance = {};
  dataAnalysis::instance = {};
  gServices::Instance = {};
  gServicesController::Instance = {};
  showAds::Instance = {};
  audioManager::Instance = {};
  Player::Instance = {};
  CompletedLevelTrigger::Instance = {};
}

/// A new empty folder under the system's temporary folder, named after `prefix`.
inline std::filesystem::path makeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder for " << prefix;
    return {};
  }
  return pattern;
}

/// An engine whose persistent data folder is `folder` and whose log is captured, not printed.
inline std::unique_ptr<mir::Engine> makeQuietEngine(const std::filesystem::path& folder) {
  mir::EngineConfig config;
  config.dataFolder = folder;
  auto engine = std::make_unique<mir::Engine>(config);
  engine->log().setSink(nullptr);
  engine->log().startCapture();
  return engine;
}

}  // namespace test

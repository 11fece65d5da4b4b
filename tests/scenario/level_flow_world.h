#pragma once
// The whole game headless, for the level-flow scenarios: the game's scenes registered in an
// engine with its own data folder, driven through a play session from the first scene. The
// flow's controls are pressed by name through the headless backend; the play-side events the
// scenarios need on cue (a fall into the kill zone, a kill, reaching the level end) are caused
// in the level itself: the heroine is moved into the volume, an enemy takes a deadly hit.
// Only one lives at a time (it owns the Instance fields).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "content/game_scenes.h"
#include "content/play_session.h"
#include "flow/level_manager.h"
#include "flow/store_page.h"
#include "loading/level_selector.h"
#include "menus/ui_handler.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "play/completed_level_trigger.h"
#include "play/enemy.h"
#include "play/player.h"
#include "progress/game_manager.h"
#include "progress/player_record_codec.h"
#include "progress/save_data.h"
#include "services/ads/show_ads.h"
#include "services/analytics/data_analysis.h"
#include "services/game_services/g_services.h"
#include "sound/audio_manager.h"
#include "support/game_instances.h"

namespace level_flow {

class GameRun {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  /// A run in a new data folder, or in `reuse` (the next start of an earlier run; the folder is
  /// then left for its owner to remove).
  explicit GameRun(std::filesystem::path reuse = {}) : keepFolder(!reuse.empty()) {
    resetInstances();
    folder = keepFolder ? reuse : test::makeTempFolder("mirendal-flow-run");
    engine = test::makeQuietEngine(folder);
    content::registerGameScenes(*engine);
    engine->installService(std::make_unique<StorePage>("https://store.example/mirendal",
                                                       [this](const std::string& address) {
                                                         opened.push_back(address);
                                                         return true;
                                                       }));
    backend = std::make_unique<mir::HeadlessBackend>(*engine, kFrame);
    session = std::make_unique<content::PlaySession>(*engine, *backend);
  }
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;
  ~GameRun() {
    session.reset();
    backend.reset();
    engine.reset();
    resetInstances();
    std::error_code ec;
    if (!keepFolder) std::filesystem::remove_all(folder, ec);
  }

  static void resetInstances() { test::resetGameInstances(); }

  /// From the first scene to the menu.
  [[nodiscard]] bool boot() { return session->reachMenu(); }
  /// Starts level `n` as a level button does and runs its first frame (the level is built and
  /// the heroine placed).
  [[nodiscard]] bool enter(int n) {
    if (!session->enterLevel(n) || scene() != content::kLevelScene) return false;
    return session->step();
  }

  [[nodiscard]] std::string scene() const { return engine->activeSceneName(); }
  [[nodiscard]] content::AttemptSummary summary() const { return content::summarize(*engine); }
  [[nodiscard]] std::string state() const { return summary().state; }
  [[nodiscard]] LevelManager& manager() const { return *LevelManager::Instance; }
  [[nodiscard]] Player* heroine() const { return engine->findComponent<Player>(); }
  [[nodiscard]] PlayerData& record() const { return saveData::Instance->mData; }
  [[nodiscard]] int level() const { return saveData::Instance->currentLevelNumber; }
  /// The record in the save file.
  [[nodiscard]] PlayerData saved() const {
    std::string bytes;
    EXPECT_TRUE(mir::readFile(saveData::Instance->saveFilePath(), bytes));
    const PlayerRecordRead read = decodePlayerRecord(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(read.ok()) << read.error;
    return read.record.value_or(PlayerData{});
  }
  [[nodiscard]] bool shown(const std::string& name) const { return engine->find(name) != nullptr; }

  /// Clicks the button `name` (a control name or an object name) and runs that frame.
  [[nodiscard]] bool click(const std::string& name) {
    const bool found = session->apply({0.0, name, content::InputAction::Kind::Click});
    session->step();
    return found;
  }
  void press(const std::string& name) {
    EXPECT_TRUE(session->apply({0.0, name, content::InputAction::Kind::Press})) << name;
  }
  void release(const std::string& name) {
    EXPECT_TRUE(session->apply({0.0, name, content::InputAction::Kind::Release})) << name;
  }
  void seconds(double s) {
    for (long i = std::lround(s / kFrame); i > 0; --i) session->step();
  }
  /// Runs frames until `done` holds, at most `limit` seconds; true when it held.
  template <class Done>
  bool until(Done done, double limit = 10.0) {
    return session->runUntil(done, static_cast<int>(std::lround(limit / kFrame)));
  }
  /// Runs frames until the scene named `name` is active.
  bool untilScene(const std::string& name) {
    return until([&] { return scene() == name; }, 2.0);
  }

  /// Kills `count` of the level's living enemies, each with one deadly hit.
  void kill(int count) {
    for (Enemy* e : engine->findComponents<Enemy>()) {
      if (count == 0) break;
      if (e->dead) continue;
      e->TakeHit(1.0e6f);
      --count;
    }
    session->step();
  }
  /// Drops the heroine into the kill zone under the level and runs until the offer is up.
  bool fall() {
    heroine()->object().setPosition(engine->find("KillZone")->position());
    return until([&] { return state() == "revive offer"; }, 2.0);
  }
  /// Puts the heroine into the level-end trigger and runs until it has reacted.
  bool reachEnd() {
    const mir::Vec3 end = CompletedLevelTrigger::Instance->object().position();
    heroine()->object().setPosition({end.x, end.y + 1.5f, 0.0f});
    return until([&] { return state() != "playing"; }, 2.0);
  }
  /// Moves the heroine back to the start of the level (out of the level-end trigger).
  void backToStart() {
    heroine()->object().setPosition({-10.0f, -2.9f, 0.0f});
    seconds(0.2);
  }

  bool keepFolder = false;
  std::filesystem::path folder;
  std::unique_ptr<mir::Engine> engine;
  std::unique_ptr<mir::HeadlessBackend> backend;
  std::unique_ptr<content::PlaySession> session;
  std::vector<std::string> opened;
};

}  // namespace level_flow

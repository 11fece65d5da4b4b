#pragma once
// A headless world for play: an engine with its own data folder, physics, the game's layers, the
// persistence manager (default catalogue), the game manager, a level manager that records the
// losses and wins it is told of, and the play templates. Tests either place pieces by hand or
// rebuild a whole level from the committed layout records with the play side of the level
// scene. Only one lives at a time (it owns the Instance fields).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/level_templates.h"
#include "content/play_scene.h"
#include "content/play_templates.h"
#include "flow/level_manager.h"
#include "level/level_generator.h"
#include "menus/ui_handler.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "platform/media/sprite.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "play/camera_track.h"
#include "play/collectable.h"
#include "play/completed_level_trigger.h"
#include "play/enemy.h"
#include "play/health_bar.h"
#include "play/killer.h"
#include "play/player.h"
#include "play/player_controller.h"
#include "play/player_input_manager.h"
#include "play/triggers.h"
#include "play/weapon.h"
#include "play/weapon_controller.h"
#include "progress/character_data.h"
#include "progress/game_manager.h"
#include "progress/player_record_codec.h"
#include "progress/save_data.h"
#include "progress/weapon_data.h"
#include "services/game_services/g_services.h"
#include "sound/audio_manager.h"
#include "support/game_instances.h"

namespace test {

/// A level manager that counts the losses and keeps the names of the wins it is told of.
class RecordingLevelManager : public LevelManager {
  MIR_COMPONENT(RecordingLevelManager)
 public:
  void onCreate() override { Instance = this; }
  void LevelLost() override {
    ++losses;
    LevelManager::LevelLost();
  }
  void LevelWon(const std::string& lName) override { wins.push_back(lName); }
  int losses = 0;
  std::vector<std::string> wins;
};

/// An audio manager that counts coin sounds.
class CountingAudio : public audioManager {
  MIR_COMPONENT(CountingAudio)
 public:
  void playCoinSound() override { ++coinSounds; }
  int coinSounds = 0;
};

class PlayWorld {
 public:
  /// Seconds of one physics step, and of every frame the world runs.
  static constexpr double kStep = 0.02;

  PlayWorld() {
    resetInstances();
    folder = test::makeTempFolder("mirendal-play");
    engine = test::makeQuietEngine(folder);
    content::configurePlayPhysics(*engine);
    physics = mir::PhysicsWorld::of(*engine);
    save = &engine->createObject("Persistence").add<saveData>();
    game = &engine->createObject("Game").add<GameManager>();
    audio = &engine->createObject("Audio").add<CountingAudio>();
    manager = &engine->createObject("LevelManager").add<RecordingLevelManager>();
    content::registerPlayTemplates(*engine);
    backend = std::make_unique<mir::HeadlessBackend>(*engine, kStep);
  }
  PlayWorld(const PlayWorld&) = delete;
  PlayWorld& operator=(const PlayWorld&) = delete;
  virtual ~PlayWorld() {
    backend.reset();
    engine.reset();
    resetInstances();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  static void resetInstances() { test::resetGameInstances(); }

  PlayerData& record() { return save->mData; }
  /// The record in the save file (a new record when there is none or it does not decode).
  [[nodiscard]] PlayerData savedRecord() const {
    std::string text;
    if (!mir::readFile(save->saveFilePath(), text)) return {};
    PlayerRecordRead read = decodePlayerRecord(std::vector<std::uint8_t>(text.begin(), text.end()));
    return read.record.value_or(PlayerData{});
  }

  // ---- whole levels -------------------------------------------------------------------------

  /// Rebuilds level `levelNumber` from its committed record with the play side of the level
  /// scene, and runs the start frame (no physics step yet).
  void buildLevel(int levelNumber) {
    save->currentLevelNumber = levelNumber;
    generator = &content::makeLevelGenerator(*engine, content::loadLevelRecords(*engine));
    generator->levelNumber = levelNumber;
    side = content::buildPlaySide(*engine, manager);
    engine->frame(0.0);
  }
  /// The heroine the controller placed.
  [[nodiscard]] Player* heroine() const {
    return side.controller != nullptr ? side.controller->currentPlayer.get() : nullptr;
  }
  /// The live enemies, in placement order.
  [[nodiscard]] std::vector<Enemy*> enemies() const { return engine->findComponents<Enemy>(); }

  // ---- pieces by hand -----------------------------------------------------------------------

  /// A row of ground blocks from x0 to x1 (whole columns) at block height `y`.
  void ground(int x0, int x1, float y = -4.3f) {
    const mir::Object* block = engine->findTemplate("sandGround");
    for (int x = x0; x <= x1; ++x) engine->instantiate(*block, {static_cast<float>(x), y, 0.0f});
  }
  /// A copy of the heroine template of `tier` (0 to 2) at (x, y).
  Player& placeHeroine(float x, float y, int tier = 0) {
    return engine->instantiate(*content::heroineTemplates(*engine)[static_cast<std::size_t>(tier)],
                               {x, y, 0.0f});
  }
  /// A copy of the enemy template of character number `kind` at (x, y), facing right.
  Enemy& placeEnemy(float x, float y, int kind = 0) {
    const std::string name =
        std::string("Enemy_") + CharacterTable::rowNames()[static_cast<std::size_t>(kind)];
    return *engine->instantiate(*engine->findTemplate(name), {x, y, 0.0f}).get<Enemy>();
  }
  /// A copy of the level template `name` at (x, y).
  mir::Object& placePiece(const std::string& name, float x, float y) {
    return engine->instantiate(*engine->findTemplate(name), {x, y, 0.0f});
  }

  // ---- time ---------------------------------------------------------------------------------

  /// Runs `count` frames of one physics step each.
  void steps(int count = 1) {
    for (int i = 0; i < count; ++i) engine->frame(kStep);
  }
  /// Runs frames for `seconds` of game time.
  void seconds(double seconds) { steps(static_cast<int>(seconds / kStep + 0.5)); }
  /// Runs frames until `done` holds or `limitSeconds` passed; true when it held.
  template <class Done>
  bool runUntil(Done done, double limitSeconds) {
    for (int i = 0; i < static_cast<int>(limitSeconds / kStep); ++i) {
      if (done()) return true;
      engine->frame(kStep);
    }
    return done();
  }

  [[nodiscard]] int layer(const char* name) const { return engine->layers().index(name); }
  [[nodiscard]] float now() const { return engine->clock().time(); }

  std::filesystem::path folder;
  std::unique_ptr<mir::Engine> engine;
  std::unique_ptr<mir::HeadlessBackend> backend;
  mir::PhysicsWorld* physics = nullptr;
  saveData* save = nullptr;
  GameManager* game = nullptr;
  CountingAudio* audio = nullptr;
  RecordingLevelManager* manager = nullptr;
  LevelGenerator* generator = nullptr;
  content::PlaySide side;
};

class PlayTest : public ::testing::Test, public PlayWorld {};

}  // namespace test

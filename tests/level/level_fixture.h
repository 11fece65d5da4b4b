#pragma once
// A headless engine with the level templates, a level manager and a generator holding fresh
// records for levels 1 to 26, plus a readable form of what the generator placed.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "content/level_building.h"
#include "content/level_pieces.h"
#include "content/level_templates.h"
#include "flow/level_manager.h"
#include "level/level_generator.h"
#include "progress/save_data.h"

namespace test {

/// A placed piece as the level tools print it.
struct Piece {
  std::string path;
  std::string field;
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const Piece&) const = default;
};

inline void PrintTo(const Piece& p, std::ostream* os) {
  *os << "{\"" << p.path << "\", \"" << p.field << "\", " << p.x << ", " << p.y << "}";
}

/// One level scene's generator side. Only one lives at a time (it owns the Instance fields).
class LevelWorld {
 public:
  LevelWorld() {
    LevelManager::Instance = nullptr;
    saveData::Instance = nullptr;
    engine.log().setSink(nullptr);
    engine.log().startCapture();
    for (int i = 0; i < 26; ++i) levels.push_back(std::make_shared<LevelsData>());
    manager = &engine.createObject("LevelManager").add<content::KillGoalManager>();
    LevelManager::Instance = manager;
    gen = &content::makeLevelGenerator(engine, levels);
  }
  LevelWorld(const LevelWorld&) = delete;
  LevelWorld& operator=(const LevelWorld&) = delete;
  virtual ~LevelWorld() {
    LevelManager::Instance = nullptr;
    saveData::Instance = nullptr;
  }

  LevelsData& record(int levelNumber) { return *levels[static_cast<std::size_t>(levelNumber - 1)]; }

  /// Every placed piece, in placement order.
  [[nodiscard]] std::vector<Piece> pieces() const {
    std::vector<Piece> out;
    for (const auto& p : content::placedPieces(engine, *gen)) {
      const mir::Vec3 at = p.object->position();
      out.push_back({p.path, p.templateField, at.x, at.y});
    }
    return out;
  }
  /// The placed pieces whose field starts with `prefix`.
  [[nodiscard]] std::vector<Piece> pieces(const std::string& prefix) const {
    std::vector<Piece> out;
    for (const Piece& p : pieces())
      if (p.field.rfind(prefix, 0) == 0) out.push_back(p);
    return out;
  }
  /// The placed copies whose field starts with `prefix`.
  [[nodiscard]] std::vector<mir::Object*> copies(const std::string& prefix) const {
    std::vector<mir::Object*> out;
    for (const auto& p : content::placedPieces(engine, *gen))
      if (p.templateField.rfind(prefix, 0) == 0) out.push_back(p.object);
    return out;
  }
  /// Runs the generator's start-up step (the level scene's road).
  void start() { engine.frame(0.0); }

  mir::Engine engine;
  std::vector<std::shared_ptr<LevelsData>> levels;
  LevelManager* manager = nullptr;
  LevelGenerator* gen = nullptr;
};

class LevelTest : public ::testing::Test, public LevelWorld {};

}  // namespace test

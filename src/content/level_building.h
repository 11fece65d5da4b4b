#pragma once
// Headless level building for the level tools, tests and benchmarks: generating a record from
// a seed, and rebuilding a level from records the way the level scene does.

#include <cstdint>
#include <memory>
#include <vector>

#include "content/level_pieces.h"
#include "flow/level_manager.h"
#include "level/layout_record_file.h"
#include "level/level_generator.h"
#include "platform/engine/engine.h"

namespace content {

/// A fresh record of level `levelNumber` (>= 1), made by generation with the engine's random
/// source seeded with `seed`, then unloaded (so its counts are refreshed) as an engine does
/// when it ends. `log`, when given, receives the generation's log lines instead of stderr.
[[nodiscard]] level::LayoutFile generateLayout(int levelNumber, std::uint64_t seed,
                                               std::vector<std::string>* log = nullptr);

/// The level manager of a headless generator side: it receives the kill goal and nothing else.
/// Its start-up step (time scale, labels, the map for a level without a record) and its labels
/// belong to a whole level scene, which a generator side does not have.
class KillGoalManager : public LevelManager {
  MIR_COMPONENT(KillGoalManager)
 public:
  void onStart() override {}
  void Update_enemies_Text() override {}
};

/// A headless level scene's generator side, started: a level manager, the generator with the
/// given records, and one frame so that the generator's start-up step rebuilds the level.
struct RebuiltLevel {
  std::unique_ptr<mir::Engine> engine;
  LevelGenerator* generator = nullptr;
  LevelManager* manager = nullptr;
  /// True when the level number had a record.
  bool hadRecord = false;
  /// Every placed copy, in placement order.
  std::vector<PlacedPiece> pieces;
};

/// Prepares a headless engine with the level manager and the generator of level
/// `levelNumber` holding `levels`, without starting it (the first frame rebuilds). With
/// `withPhysics` the engine has a physics world, so the copies' colliders join it.
[[nodiscard]] RebuiltLevel prepareLevel(int levelNumber,
                                        std::vector<std::shared_ptr<LevelsData>> levels,
                                        bool withPhysics = false);
/// Runs the first frame of a prepared level and lists its pieces.
void startLevel(RebuiltLevel& level);
/// `prepareLevel` then `startLevel`.
[[nodiscard]] RebuiltLevel rebuildLevel(int levelNumber,
                                        std::vector<std::shared_ptr<LevelsData>> levels);

}  // namespace content

#include "content/level_building.h"

#include <string>

#include "content/level_templates.h"
#include "content/play_templates.h"
#include "platform/physics/physics_world.h"
#include "progress/default_catalogue.h"
#include "progress/save_data.h"

namespace content {

level::LayoutFile generateLayout(int levelNumber, std::uint64_t seed,
                                 std::vector<std::string>* log) {
  mir::EngineConfig config;
  config.seed = seed;
  mir::Engine engine(config);
  if (log != nullptr)
    engine.log().setSink([log](std::string_view line) { log->emplace_back(line); });
  const int count = levelNumber > kLevelCount ? levelNumber : kLevelCount;
  std::vector<std::shared_ptr<LevelsData>> levels;
  for (int L = 1; L <= count; ++L)
    levels.push_back(
        engine.assets().add("LevelsData/" + level::layoutRecordPath("", L).stem().string(),
                            std::make_shared<LevelsData>()));
  LevelGenerator& generator = makeLevelGenerator(engine, levels);
  generator.levelNumber = levelNumber;
  generator.createParentObjects();
  generator.generatLevel();

  level::LayoutFile out;
  out.levelNumber = levelNumber;
  out.seed = seed;
  if (levelNumber >= 1) out.record = levels[static_cast<std::size_t>(levelNumber - 1)];
  engine.assets().unloadAll();  // the engine's end: records get their disable step
  return out;
}

RebuiltLevel prepareLevel(int levelNumber, std::vector<std::shared_ptr<LevelsData>> levels,
                          bool withPhysics) {
  RebuiltLevel level;
  level.engine = std::make_unique<mir::Engine>();
  mir::Engine& engine = *level.engine;
  if (withPhysics) mir::PhysicsWorld::install(engine);
  registerPlayTemplates(engine);  // the level's templates, with the enemies' tables
  level.manager = &engine.createObject("LevelManager").add<KillGoalManager>();
  LevelManager::Instance = level.manager;
  // The pieces look at the player's record (a body part already found is not placed again):
  // the tools' world holds a first start's record. Its object stays inactive, so the manager's
  // start-up, which reads the save file, never runs: the tools never touch a player's save.
  mir::Object& persistence = engine.createObject("Persistence");
  persistence.setActive(false);
  saveData& record = persistence.add<saveData>();
  record.mData = firstStartRecord();
  record.currentLevelNumber = levelNumber;
  saveData::Instance = &record;
  level.hadRecord = levelNumber >= 1 && levelNumber <= static_cast<int>(levels.size()) &&
                    levels[static_cast<std::size_t>(levelNumber - 1)] != nullptr;
  level.generator = &makeLevelGenerator(engine, std::move(levels));
  level.generator->levelNumber = levelNumber;
  return level;
}

void startLevel(RebuiltLevel& level) {
  level.engine->frame(0.0);
  level.pieces = placedPieces(*level.engine, *level.generator);
}

RebuiltLevel rebuildLevel(int levelNumber, std::vector<std::shared_ptr<LevelsData>> levels) {
  RebuiltLevel level = prepareLevel(levelNumber, std::move(levels));
  startLevel(level);
  return level;
}

}  // namespace content

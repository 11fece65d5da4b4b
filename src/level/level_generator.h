#pragma once
// The level generator: builds a level's terrain, pickups, enemies, checkpoints, edge triggers
// and backgrounds. Two roads:
//  - rebuilding (the level scene's road, run when the component starts): places the level
//    `levelNumber` from its layout record, without random choices;
//  - generation (`generatLevel`): derives the level's numbers from `levelNumber`, draws the
//    platforms with the engine's random range and writes every piece it places into the
//    level's record.
// Level L uses element L - 1 of `levels`. The counters are never reset, so one generator
// builds one level.
//
// Number rules: products with 0.5, 1.5, 3.5, 4.5 and 5.5 are 32-bit float products, the
// checkpoint fractions and rebuilding's 0.8 are 64-bit; truncations go toward zero; height
// codes are compared exactly as 32-bit floats; background x accumulates as a 32-bit float.

#include <memory>
#include <string>
#include <vector>

#include "level/levels_data.h"
#include "platform/engine/engine.h"

class LevelGenerator : public mir::Component {
  MIR_COMPONENT(LevelGenerator)
 public:
  // ---- authored ------------------------------------------------------------------------
  /// The most random draws one choice of ground height may take.
  int maxLoops = 100;
  mir::Ref<mir::Object> sandStartGround;
  mir::Ref<mir::Object> sandGround;
  mir::Ref<mir::Object> sandEndGround;
  mir::Ref<mir::Object> GrassStartGround;
  mir::Ref<mir::Object> GrassGround;
  mir::Ref<mir::Object> GrassEndGround;
  /// A third ground set; no level number selects it.
  mir::Ref<mir::Object> MagicStartGround;
  mir::Ref<mir::Object> MagicGround;
  mir::Ref<mir::Object> MagicEndGround;
  /// The level-end trigger (carries CompletedLevelTrigger).
  mir::Ref<mir::Object> completedLevelTrigger;
  /// The piece placed once at each end of the level.
  mir::Ref<mir::Object> dontMove;
  mir::Ref<mir::Object> checkPointObject;
  mir::Ref<mir::Object> coinObject;
  /// Background tiles, one per band of five level numbers.
  std::vector<mir::Ref<mir::Object>> backgroundObjects;
  /// Enemy templates; level L >= 3 uses index L - 2, levels 1 and 2 index 0.
  std::vector<mir::Ref<mir::Object>> enemiesObjects;
  /// The body part of Osiris of level L >= 2 is element L - 2.
  std::vector<mir::Ref<mir::Object>> osirisBodyParts;
  /// Edge trigger before the start block of a platform.
  mir::Ref<mir::Object> leftTrigger;
  /// Edge trigger after the end block of a platform.
  mir::Ref<mir::Object> rightTrigger;
  /// One layout record per level; level L uses element L - 1.
  std::vector<std::shared_ptr<LevelsData>> levels;

  // ---- working state -------------------------------------------------------------------
  mir::Ref<mir::Object> selectedStartGround;
  mir::Ref<mir::Object> selectedGround;
  mir::Ref<mir::Object> selectedEndGround;
  mir::Ref<mir::Object> grounds;
  mir::Ref<mir::Object> lowerBlocks;
  mir::Ref<mir::Object> upperBlocks;
  mir::Ref<mir::Object> higherBlocks;
  mir::Ref<mir::Object> coins;
  mir::Ref<mir::Object> coinsLowerLevel;
  mir::Ref<mir::Object> coinsUpperLevel;
  mir::Ref<mir::Object> coinsHigherLevel;
  mir::Ref<mir::Object> enemies;
  mir::Ref<mir::Object> enemiesLowerLevel;
  mir::Ref<mir::Object> enemiesUpperLevel;
  mir::Ref<mir::Object> enemiesHigherLevel;
  mir::Ref<mir::Object> backgrounds;
  mir::Ref<mir::Object> triggers;
  mir::Ref<mir::Object> triggersLowerLevel;
  mir::Ref<mir::Object> triggersUpperLevel;
  mir::Ref<mir::Object> triggersHigherLevel;
  mir::Ref<mir::Object> checkPoint;
  mir::Ref<mir::Object> checkPointLowerLevel;
  mir::Ref<mir::Object> checkPointUpperLevel;
  mir::Ref<mir::Object> checkPointHigherLevel;
  /// The level's length budget in columns.
  int maxDistance = 0;
  /// x of the next free column.
  int xPoint = -18;
  /// Columns used so far, plus 1 (always xPoint + 19).
  int turns = 1;
  /// The level being built.
  int levelNumber = 1;
  /// x of the column just past the end block of the platform laid last.
  int lastGroundX = 0;
  /// Block y of the platform laid last.
  float lastGroundY = 0.0f;
  int numberOfCoins = 0;
  int numberOfEnemies = 0;
  int numberOfCreatedEnemies = 0;
  int choosedEnemy = 0;
  int numberOfCheckPoints = 0;
  int numberOfCreatedCheckPoint = 0;
  /// The x thresholds of the checkpoints, in order.
  std::vector<int> checkpositions;
  int minNumberOfUpperLevelGround = 0;
  int minNumberOfHigherLevelGround = 0;
  int createdUpperLevel = 0;
  int maxNumberOfUpperLevelGround = 0;
  int maxNumberOfHigherLevelGround = 0;
  int createdHigherLevel = 0;
  /// Coins placed so far, by either road.
  int CoinsMade = 0;

  // ---- start-up ------------------------------------------------------------------------
  /// The level number from the persistence manager, the containers, then the rebuild.
  void onStart() override;

  // ---- generation ----------------------------------------------------------------------
  /// Appends (x, y) to the ground list of the record of `levelNumber`.
  void registerGroundData(float x, float y);
  /// Generation of the level `levelNumber`: fills its record.
  void generatLevel();
  /// Derives the level's parameters from `levelNumber`.
  void getLevelNumbers();
  /// The height (1, 2 or 3) of the next platform, of length `shortDistance`.
  int randomizeGround(int previousValue, int shortDistance);
  /// Lays one platform of `Distance` blocks at `xPoint` on height `ground`, with up to
  /// `coinQuota` coins on its middle blocks.
  void createGround(int ground, int Distance, int coinQuota);
  /// Creates the 21 container objects.
  void createParentObjects();
  /// Places a coin over the block at (x, block y) and records it.
  void createCoin(float x, float y);
  /// Places an enemy over the block at (x, block y), turned left unless `lookRight`, and
  /// records it.
  void createEnemy(float x, float y, bool lookRight);
  /// Places a checkpoint over the block at (x, block y) and records it.
  void createCheckPoint(float x, float y);
  /// Tiles the backgrounds over `maxDistance`.
  void createBackgrounds();

  // ---- rebuilding ----------------------------------------------------------------------
  /// The whole rebuild of the level `levelNumber` from its record. Without a record for the
  /// level number it writes one log line naming the number and builds nothing.
  void createFromData();
  /// Places the blocks and edge triggers of `groundList` and the extra platform after it.
  void createGroundFromData(const PositionList& groundList);
  void createBackgroundsFromData(int dis);
  void createCoinFromData();
  void createEnemyFromData();
  void createCheckPointsFromData();

 private:
  /// The record of `levelNumber`, or null when the level number has none.
  [[nodiscard]] LevelsData* record() const;
  /// Copies `source` at (x, y, 0) under `parent` (null: the scene root). A missing template
  /// writes the null-reference log line and places nothing.
  mir::Object* place(const mir::Ref<mir::Object>& source, float x, float y,
                     mir::Object* parent) const;
  /// The element `index` of `list`, or an empty reference.
  static mir::Ref<mir::Object> element(const std::vector<mir::Ref<mir::Object>>& list, int index);
  /// Sand for levels up to 13, grass from 14 on.
  void selectGroundSet();
  /// Index 0 for levels 1 and 2, L - 2 from level 3 on.
  void selectEnemyKind();
  /// Hands the kill goal to the level manager, when there is one.
  void handOverKills(int kills) const;
  /// Tiles `count` columns of backgrounds: `extra` is 1 for generation, 3 for rebuilding.
  void tileBackgrounds(int distance, int extra);
};

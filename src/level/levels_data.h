#pragma once
// The layout record of one level: every ground block, coin, checkpoint and enemy position, the
// three single pieces and the level's length. Generation appends to it; rebuilding only reads it.

#include <memory>
#include <vector>

#include "platform/engine/data_asset.h"
#include "platform/engine/math.h"

/// An ordered list of positions. Lists are shared by handle so that a getter hands out the list
/// itself: a caller holding it sees later appends for as long as the record keeps that list.
using PositionList = std::vector<mir::Vec2>;

/// Height codes of the record's lists (compared exactly as 32-bit floats).
namespace heightcode {
inline constexpr float kLowerBlock = -4.3f;
inline constexpr float kUpperBlock = -1.55f;
inline constexpr float kHigherBlock = 1.2f;
inline constexpr float kLowerCheckPoint = -3.5f;
inline constexpr float kUpperCheckPoint = -1.55f;
inline constexpr float kHigherCheckPoint = 2.0f;
inline constexpr float kLowerEnemy = -3.04f;
inline constexpr float kUpperEnemy = -0.29f;
inline constexpr float kHigherEnemy = 2.46f;
}  // namespace heightcode

class LevelsData : public mir::DataAsset {
 public:
  /// Entries in `coinsPositions`, refreshed when the record is disabled. Nothing reads it.
  int noOfCoins = 0;
  /// Entries in `enemiesPositions`, refreshed when the record is disabled. Nothing reads it.
  int noOfEnemies = 0;
  /// One entry per block in laying order: (whole-number x, block height code).
  std::shared_ptr<PositionList> groundsPositions = std::make_shared<PositionList>();
  /// One entry per coin: (x of the block under it, that block's height code).
  std::shared_ptr<PositionList> coinsPositions = std::make_shared<PositionList>();
  /// One entry per checkpoint: (x of the block under it, checkpoint height code).
  std::shared_ptr<PositionList> checkPointsPositions = std::make_shared<PositionList>();
  /// One entry per enemy: (x of the block under it, enemy height code).
  std::shared_ptr<PositionList> enemiesPositions = std::make_shared<PositionList>();

 private:
  int TotalDistance = 0;

 public:
  /// Where the level-end trigger stands.
  mir::Vec2 completeLevelTriggerPosition;
  /// Where the first `dontMove` copy stands (the level's start).
  mir::Vec2 dontMoveTrigger1;
  /// Where the second `dontMove` copy stands (the level's end).
  mir::Vec2 dontMoveTrigger2;

  // Each add first replaces an empty list with a fresh one, then appends: a list handed out
  // while empty is no longer the record's list after the next add.
  void addToGroundsPositions(float x, float y);
  void addToCoinsPositions(float x, float y);
  void addToCheckPoinsPositions(float x, float y);
  void addToEnemiesPositions(float x, float y);

  /// The lists themselves, not copies.
  [[nodiscard]] std::shared_ptr<PositionList> getGroundsPositions() const {
    return groundsPositions;
  }
  [[nodiscard]] std::shared_ptr<PositionList> getCoinsPositions() const { return coinsPositions; }
  [[nodiscard]] std::shared_ptr<PositionList> getCheckPoinsPositions() const {
    return checkPointsPositions;
  }
  [[nodiscard]] std::shared_ptr<PositionList> getEnemiesPositions() const {
    return enemiesPositions;
  }

  void setTotalDistance(int number) { TotalDistance = number; }
  [[nodiscard]] int getTotalDistance() const { return TotalDistance; }
  void setCompleteLevelTriggerPosition(float x, float y) { completeLevelTriggerPosition = {x, y}; }
  [[nodiscard]] mir::Vec2 getCompleteLevelTriggerPosition() const {
    return completeLevelTriggerPosition;
  }
  void setdontMoveTrigger1Position(float x, float y) { dontMoveTrigger1 = {x, y}; }
  [[nodiscard]] mir::Vec2 getdontMoveTrigger1Position() const { return dontMoveTrigger1; }
  void setdontMoveTrigger2Position(float x, float y) { dontMoveTrigger2 = {x, y}; }
  [[nodiscard]] mir::Vec2 getdontMoveTrigger2Position() const { return dontMoveTrigger2; }

  /// Empties the four lists (those holding entries), in declared order. The single positions,
  /// `TotalDistance` and the counts stay.
  void clearLevelData();

  /// The engine unloads the record: the counts take the current list sizes.
  void onDisable() override;
};

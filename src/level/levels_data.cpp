/*
 * Keeps the four position lists of a level's layout record, with one pair of helpers doing the
 * appending and emptying. Emptying works in place, so whoever holds a list's handle sees the
 * entries vanish.
 */
#include "level/levels_data.h"

namespace {

// The handle comes in by reference so that a replacement list lands in the record's own member.
void appendTo(std::shared_ptr<PositionList>& list, float x, float y) {
  if (list->empty()) list = std::make_shared<PositionList>();
  list->push_back({x, y});
}

void emptyIfFilled(const std::shared_ptr<PositionList>& list) {
  if (!list->empty()) list->clear();
}

}  // namespace

void LevelsData::addToGroundsPositions(float x, float y) {
  appendTo(groundsPositions, x, y);
}
void LevelsData::addToCoinsPositions(float x, float y) {
  appendTo(coinsPositions, x, y);
}
void LevelsData::addToCheckPoinsPositions(float x, float y) {
  appendTo(checkPointsPositions, x, y);
}
void LevelsData::addToEnemiesPositions(float x, float y) {
  appendTo(enemiesPositions, x, y);
}

void LevelsData::clearLevelData() {
  emptyIfFilled(groundsPositions);
  emptyIfFilled(coinsPositions);
  emptyIfFilled(checkPointsPositions);
  emptyIfFilled(enemiesPositions);
}

void LevelsData::onDisable() {
  noOfCoins = static_cast<int>(coinsPositions->size());
  noOfEnemies = static_cast<int>(enemiesPositions->size());
}

#pragma once
// What saves and the game manager ask of the game-services account.

#include <string>

/// The game services as saves and the game manager see them: the cloud write that saves start,
/// and the achievement reports. The game-services component implements it and publishes itself
/// through its `Instance`.
class GameServicesListener {
 public:
  /// Reports an achievement as complete; a confirmed unlock comes back through
  /// GameManager::saveAchievementLockLocaly.
  virtual void unlockAchievement(const std::string& aID) = 0;
  /// Starts a write of saveData::getLocalSavedData() to the cloud saved game unless busy.
  virtual void writeData() = 0;

 protected:
  GameServicesListener() = default;
  GameServicesListener(const GameServicesListener&) = default;
  GameServicesListener& operator=(const GameServicesListener&) = default;
  ~GameServicesListener() = default;
};

#pragma once
// Shell: the game-services component (sign-in, cloud saved game, achievements). The game
// services work completes this class. The operations that the game manager and the saves call
// exist already, doing nothing yet; they are virtual so that tests can watch the calls.

#include <string>

#include "platform/engine/engine.h"

class gServices : public mir::Component {
  MIR_COMPONENT(gServices)
 public:
  /// The live game-services component (it survives scene loads).
  static inline mir::Ref<gServices> Instance;

  /// Reports an achievement as complete; a confirmed unlock comes back through
  /// GameManager::saveAchievementLockLocaly.
  virtual void unlockAchievement(const std::string& /*aID*/) {}
  /// Starts a write of saveData::getLocalSavedData() to the cloud saved game unless busy.
  virtual void writeData() {}
};

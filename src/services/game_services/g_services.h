#pragma once
// Shell: the game-services component (sign-in, cloud saved game, achievements). The game
// services work completes this class. The operations that the game manager and the saves call
// exist already, doing nothing yet; they are virtual so that tests can watch the calls.

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/listener.h"
#include "progress/game_services_listener.h"

class gServices : public mir::Component, public GameServicesListener {
  MIR_COMPONENT(gServices)
 public:
  /// The live game-services component (it survives scene loads). Saves and the game manager
  /// reach it through the listener interface it implements.
  static inline mir::Published<gServices, GameServicesListener> Instance;

  /// Reports an achievement as complete; a confirmed unlock comes back through
  /// GameManager::saveAchievementLockLocaly.
  void unlockAchievement(const std::string& /*aID*/) override {}
  /// Starts a write of saveData::getLocalSavedData() to the cloud saved game unless busy.
  void writeData() override {}
};

#pragma once
// Shell: the level manager. The level-flow work completes this class.

#include "platform/engine/engine.h"

class LevelManager : public mir::Component {
  MIR_COMPONENT(LevelManager)
 public:
  /// The level manager of the running level scene (the newest copy wins).
  static inline mir::Ref<LevelManager> Instance;
  /// Kills needed to finish the level.
  int killsneeded = 0;
  /// Refreshes the kill-count label.
  void Update_enemies_Text() {}
};

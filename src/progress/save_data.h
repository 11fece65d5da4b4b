#pragma once
// Shell: the persistence manager. The progression work completes this class.

#include "platform/engine/engine.h"

class saveData : public mir::Component {
  MIR_COMPONENT(saveData)
 public:
  /// The live persistence manager.
  static inline mir::Ref<saveData> Instance;
  /// The level being played or about to be played; 0 at the start of every run.
  int currentLevelNumber = 0;
};

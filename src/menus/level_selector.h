#pragma once
// Shell: the scene loader with its loading screen. The menus work completes this class.

#include "platform/engine/engine.h"

class LevelSelector : public mir::Component {
  MIR_COMPONENT(LevelSelector)
 public:
  /// The live scene loader (it survives scene loads).
  static inline mir::Ref<LevelSelector> Instance;
};

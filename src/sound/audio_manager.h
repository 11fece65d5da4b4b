#pragma once
// Shell: the sound of a scene. The menus work completes this class; a coin pickup asks the
// newest copy for the coin sound.

#include "platform/engine/engine.h"

class audioManager : public mir::Component {
  MIR_COMPONENT(audioManager)
 public:
  /// The audio manager of the current scene (the newest copy wins).
  static inline mir::Ref<audioManager> Instance;
  /// Publishes this copy.
  void onCreate() override { Instance = this; }
  /// Plays the coin sound. Does nothing yet; virtual so that tests can watch the call.
  virtual void playCoinSound() {}
};

#pragma once
// The start-up loader of the first scene.

#include <string>

#include "platform/engine/engine.h"

/// As soon as it starts, asks the scene loader to bring up the menu scene.
class PreLoader : public mir::Component {
  MIR_COMPONENT(PreLoader)
 public:
  /// The scene loaded at start-up.
  std::string mainMenuLevelName = "UI";

  void onStart() override;
};

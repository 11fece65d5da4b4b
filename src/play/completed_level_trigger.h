#pragma once
// The level-end trigger: entering it wins the level once enough enemies are dead, and so does
// making the last kills while she stands in it.

#include <string>

#include "platform/engine/engine.h"

namespace mir {
class Collider;
}

/// On the trigger volume at the far end of every level.
class CompletedLevelTrigger : public mir::Component {
  MIR_COMPONENT(CompletedLevelTrigger)
 public:
  /// The level-end trigger of the running level, set at creation.
  static inline mir::Ref<CompletedLevelTrigger> Instance;
  /// The level name handed to the win: "L" and the current level number.
  std::string ln;

  void onCreate() override;
  /// The heroine arrives: too few kills pause the game behind the kill-goal panel; enough
  /// kills open the next level (when this was the highest) and win.
  void onTriggerEnter(mir::Collider& other) override;
  /// The heroine stays: once the kills reach the goal while she is still in the volume (she
  /// closed the kill-goal panel and fought on at the gate), the level is won as on entering.
  void onTriggerStay(mir::Collider& other) override;
  /// Hands the win to the level manager.
  void WinLevel(const std::string& lname);

 private:
  /// Opens the next level when this was the highest and hands the win over, once a level.
  void finishLevel();
  /// The win has been handed over.
  bool finished = false;
};

#pragma once
// The end-of-level countdown: runs while the revive offer is open after a death and ends the
// attempt as a loss when no revive is chosen in time.

#include "platform/engine/engine.h"
#include "platform/ui/text.h"

/// Shows the seconds left to choose a revive and the player's life keys. Running out pays the
/// attempt's kill bonus, logs the loss, hides the countdown's own object and shows the final
/// loss screen. It counts game time, so it stands still while the game is paused, and it stops
/// only by running out or by being hidden: it belongs on (or inside) each revive offer panel,
/// which every revive hides.
class TimerEndGame : public mir::Component {
  MIR_COMPONENT(TimerEndGame)
 public:
  /// Whole seconds left.
  mir::Ref<mir::Text> timerText;
  /// The player's life keys when the countdown started.
  mir::Ref<mir::Text> remainingText;
  /// Duration of the last start in seconds; nothing reads it.
  float time = 10.0f;
  /// Seconds left.
  float currentTime = 0.0f;
  /// The countdown is running.
  bool count = false;
  /// The final loss screen, shown when the countdown runs out.
  mir::Ref<mir::Object> loseScreen;
  /// Coins paid when the countdown runs out (the attempt's kill bonus).
  int bonusValue = 0;

  /// Starts the countdown at `t` + 1 seconds with `bonus` to pay when it runs out.
  void SetStartTime(float t, int bonus);
  /// Every frame: one step of the countdown.
  void onFrame() override { CountDown(); }
  /// One step: the frame's game time comes off; at 1 second or less the countdown runs out.
  void CountDown();
};

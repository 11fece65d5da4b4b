#pragma once
// Shell: the screen controller of menus and levels. The menus work completes this class.
// The operations that the game manager, the saves, the countdown and the rewarded videos call
// exist already, doing nothing yet; they are virtual so that tests can watch the calls.

#include "flow/countdown_screen_listener.h"
#include "platform/engine/engine.h"
#include "platform/engine/listener.h"
#include "progress/progress_screen_listener.h"
#include "services/ads/ads_screen_listener.h"

class uiHandler : public mir::Component,
                  public ProgressScreenListener,
                  public AdsScreenListener,
                  public CountdownScreenListener {
  MIR_COMPONENT(uiHandler)
 public:
  /// The controller of the current scene (the newest copy wins). Saves, the game manager, the
  /// countdown and the rewarded videos reach it through the listener interfaces it implements.
  static inline mir::Published<uiHandler, ProgressScreenListener, AdsScreenListener,
                               CountdownScreenListener>
      Instance;

  /// Refreshes the coin texts, then the key texts. Called by every save.
  void refreshUI() override {}
  /// Shows the record's coin count in every coin text.
  void updateCoins() override {}
  /// Shows the record's key count in every key text.
  void UpdateKeys() override {}
  /// Refreshes the coin-offer texts and the weapon video panel.
  void updateAdsStauts() override {}
  /// Hides the Grass map's lock.
  void close_grass_lock() override {}
  /// Hides the advert-failed screen.
  void closeadFailed() override {}
  /// Hides every double-coins button.
  void disableDoubleCoinsButton() override {}
};

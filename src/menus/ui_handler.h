#pragma once
// Shell: the screen controller of menus and levels. The menus work completes this class.
// The operations that the game manager and the saves call exist already, doing nothing yet;
// they are virtual so that tests can watch the calls.

#include "platform/engine/engine.h"

class uiHandler : public mir::Component {
  MIR_COMPONENT(uiHandler)
 public:
  /// The controller of the current scene (the newest copy wins).
  static inline mir::Ref<uiHandler> Instance;

  /// Refreshes the coin texts, then the key texts. Called by every save.
  virtual void refreshUI() {}
  /// Shows the record's coin count in every coin text.
  virtual void updateCoins() {}
  /// Shows the record's key count in every key text.
  virtual void UpdateKeys() {}
  /// Refreshes the coin-offer texts and the weapon video panel.
  virtual void updateAdsStauts() {}
  /// Hides the Grass map's lock.
  virtual void close_grass_lock() {}
  /// Hides the advert-failed screen.
  virtual void closeadFailed() {}
  /// Hides every double-coins button.
  virtual void disableDoubleCoinsButton() {}
};

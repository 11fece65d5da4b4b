#pragma once
// What saves and the game manager refresh on the current screen.

/// The screen controller as saves and the game manager see it: the currency texts, and the
/// panels that a granted video closes. The menu screen controller implements it and publishes
/// itself through its `Instance`.
class ProgressScreenListener {
 public:
  /// Refreshes the coin texts, then the key texts. Called by every save.
  virtual void refreshUI() = 0;
  /// Shows the record's coin count in every coin text.
  virtual void updateCoins() = 0;
  /// Shows the record's key count in every key text.
  virtual void UpdateKeys() = 0;
  /// Hides the Grass map's lock.
  virtual void close_grass_lock() = 0;
  /// Hides the advert-failed screen.
  virtual void closeadFailed() = 0;
  /// Hides every double-coins button.
  virtual void disableDoubleCoinsButton() = 0;

 protected:
  ProgressScreenListener() = default;
  ProgressScreenListener(const ProgressScreenListener&) = default;
  ProgressScreenListener& operator=(const ProgressScreenListener&) = default;
  ~ProgressScreenListener() = default;
};

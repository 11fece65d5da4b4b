#pragma once
// What the rewarded-video component refreshes on the current screen.

/// The screen controller as the rewarded-video component sees it. The menu screen controller
/// implements it and publishes itself through its `Instance`.
class AdsScreenListener {
 public:
  /// Refreshes the coin-offer texts and the weapon video panel.
  virtual void updateAdsStauts() = 0;
  /// Shows the advert-failed screen (a revive video that could not start).
  virtual void adFailed() = 0;
  /// Hides the advert-failed screen (a video starts).
  virtual void closeadFailed() = 0;

 protected:
  AdsScreenListener() = default;
  AdsScreenListener(const AdsScreenListener&) = default;
  AdsScreenListener& operator=(const AdsScreenListener&) = default;
  ~AdsScreenListener() = default;
};

#pragma once
// What the rewarded-video component refreshes on the current screen.

/// The screen controller as the rewarded-video component sees it. The menu screen controller
/// implements it and publishes itself through its `Instance`.
class AdsScreenListener {
 public:
  /// Refreshes the coin-offer texts and the weapon video panel.
  virtual void updateAdsStauts() = 0;

 protected:
  AdsScreenListener() = default;
  AdsScreenListener(const AdsScreenListener&) = default;
  AdsScreenListener& operator=(const AdsScreenListener&) = default;
  ~AdsScreenListener() = default;
};

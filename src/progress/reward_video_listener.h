#pragma once
// What the game manager asks of the rewarded-video component when it grants a video.

/// The rewarded-video component as the game manager sees it: the next load request and the
/// reward actions that live with the videos (the weapon videos and the video revive). The
/// rewarded-video component implements it and publishes itself through its `Instance`.
class RewardVideoListener {
 public:
  /// A load request is outstanding; while true, new requests are skipped.
  bool RewardAdRequested = false;

  /// Issues a load request for the next video unless one is outstanding.
  virtual void RequestRewardBasedVideo() = 0;
  /// Reward number 3: the "w2x" video.
  virtual void updateW2xStatus() = 0;
  /// Reward number 7: a video towards "w2y".
  virtual void updateW2YStatus() = 0;
  /// Reward number 8: a video towards "w2z".
  virtual void updateW2ZStatus() = 0;
  /// Reward number 5: the video revive.
  virtual void callLevelMangerReviveFunction() = 0;
  /// True unless the level in which the last video was asked for has been left (or none was
  /// open then): the revive and the doubled coins belong to that level alone.
  [[nodiscard]] virtual bool videoLevelOpen() const = 0;

 protected:
  RewardVideoListener() = default;
  RewardVideoListener(const RewardVideoListener&) = default;
  RewardVideoListener& operator=(const RewardVideoListener&) = default;
  ~RewardVideoListener() = default;
};

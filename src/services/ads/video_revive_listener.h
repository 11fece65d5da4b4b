#pragma once
// The revive that a completed revive video grants.

/// The level manager as the rewarded-video component sees it. The level manager implements it
/// and publishes itself through its `Instance`.
class VideoReviveListener {
 public:
  /// Revive after a completed revive video.
  virtual void RevieveWithVideo() = 0;

 protected:
  VideoReviveListener() = default;
  VideoReviveListener(const VideoReviveListener&) = default;
  VideoReviveListener& operator=(const VideoReviveListener&) = default;
  ~VideoReviveListener() = default;
};

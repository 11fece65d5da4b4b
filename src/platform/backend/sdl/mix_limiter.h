#pragma once
// The levels of the game's mix and the limiter at its end. The mixer sums its channels in 32-bit
// float, which has room above full scale, and every channel plays below its clip's own level (the
// mix's headroom), so one sound or the music alone never comes near full scale. Where several
// loud sounds meet (a fight: swings, hits, a death, a coin over the music) the limiter brings the
// sum down smoothly before it reaches the device, so no sample is ever at full scale.
//
// The limiter has no look-ahead: its envelope follows a frame's peak at once, holds the peak of
// the last moment (longer than a bass wave) and lets go slowly, and a soft knee maps the envelope
// to an output level that approaches the ceiling and never reaches it. Below the knee the gain is
// exactly 1.

#include <cstddef>

namespace mir {

namespace mix {
/// The gain of the whole mix before the limiter (SDL_mixer's master volume): room for sounds
/// that meet.
inline constexpr float kHeadroom = 0.7f;
/// The music under the effects: music channels play at this share of their source's volume.
inline constexpr float kMusicLevel = 0.75f;
/// The volume of the sound effects no source holds (the animation cues, the button click).
inline constexpr float kCueVolume = 0.8f;
}  // namespace mix

/// A peak limiter for interleaved float samples.
class MixLimiter {
 public:
  struct Settings {
    float knee = 0.7f;             // envelope level where limiting starts (about -3 dBFS)
    float ceiling = 0.944f;        // no output sample reaches this (about -0.5 dBFS)
    float holdSeconds = 0.03f;     // a peak holds the gain at least this long (over a bass wave)
    float releaseSeconds = 0.15f;  // then the gain recovers with this time constant
  };

  explicit MixLimiter(int rate) : MixLimiter(rate, Settings{}) {}
  MixLimiter(int rate, Settings settings);

  /// Limits `frames` frames of `channels` interleaved samples in place. Frames that are not
  /// finite are silenced.
  void process(float* samples, std::size_t frames, int channels);

  /// The gain applied to the last frame (1 while below the knee).
  [[nodiscard]] float gain() const noexcept { return gain_; }
  /// The output level for an envelope level: itself below the knee, below the ceiling above.
  [[nodiscard]] float curve(float level) const noexcept;

 private:
  Settings settings_;
  std::size_t holdFrames_ = 0;
  float release_ = 0.0f;  // the envelope's factor per frame after the hold
  float envelope_ = 0.0f;
  float blockPeak_ = 0.0f;      // the peak of the block so far
  float lastBlockPeak_ = 0.0f;  // the peak of the block before
  std::size_t blockFrames_ = 0;
  float gain_ = 1.0f;
};

}  // namespace mir

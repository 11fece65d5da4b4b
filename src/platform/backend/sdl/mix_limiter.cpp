#include "platform/backend/sdl/mix_limiter.h"

#include <algorithm>
#include <cmath>

namespace mir {

MixLimiter::MixLimiter(int rate, Settings settings) : settings_(settings) {
  const float r = static_cast<float>(std::max(1, rate));
  holdFrames_ =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::max(0.0f, settings_.holdSeconds) * r));
  release_ = std::exp(-1.0f / (std::max(1e-4f, settings_.releaseSeconds) * r));
}

float MixLimiter::curve(float level) const noexcept {
  const float knee = settings_.knee;
  if (level <= knee) return level;
  const float room = settings_.ceiling - knee;
  // The slope is 1 at the knee and falls off toward the ceiling: a soft knee, no corner.
  return knee + room * std::tanh((level - knee) / room);
}

void MixLimiter::process(float* samples, std::size_t frames, int channels) {
  if (channels <= 0) return;
  const auto width = static_cast<std::size_t>(channels);
  for (std::size_t f = 0; f < frames; ++f) {
    float* frame = samples + f * width;
    float peak = 0.0f;
    bool finite = true;
    for (std::size_t c = 0; c < width; ++c) {
      finite = finite && std::isfinite(frame[c]);
      peak = std::max(peak, std::fabs(frame[c]));
    }
    if (!finite) {
      std::fill(frame, frame + width, 0.0f);
      continue;
    }
    // The peak of the last one or two blocks of the hold's length, this frame included: for a
    // steady sound it stays put from wave to wave, so the gain does not ripple with the wave.
    blockPeak_ = std::max(blockPeak_, peak);
    const float held = std::max(blockPeak_, lastBlockPeak_);
    if (++blockFrames_ >= holdFrames_) {
      lastBlockPeak_ = blockPeak_;
      blockPeak_ = 0.0f;
      blockFrames_ = 0;
    }
    // The envelope is never below the frame's own peak, so the gain computed from it keeps this
    // frame under the ceiling without looking ahead; after a loud moment it lets go slowly.
    envelope_ = std::max(held, envelope_ * release_);
    gain_ = envelope_ <= settings_.knee ? 1.0f : curve(envelope_) / envelope_;
    if (gain_ != 1.0f)
      for (std::size_t c = 0; c < width; ++c) frame[c] *= gain_;
  }
}

}  // namespace mir

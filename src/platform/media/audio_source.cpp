/*
 * Tracks a clip's playing position by adding up real-clock differences. onFrame adds the time
 * since lastReal_ and then moves lastReal_ forward, so whatever starts or resumes playback must
 * reset lastReal_ first. The playing and paused flags are never both set, and both are clear when
 * stopped.
 */
#include "platform/media/audio_source.h"

#include <cmath>

#include "platform/engine/engine.h"

namespace mir {

AudioSource::AudioSource(const AudioSource& other)
    : Component(other),
      clip_(other.clip_),
      clipLength_(other.clipLength_),
      loop_(other.loop_),
      volume_(other.volume_),
      mute_(other.mute_),
      playOnCreate_(other.playOnCreate_) {}

double AudioSource::realNow() const {
  return engine().clock().realTime();
}

void AudioSource::play() {
  playing_ = true;
  paused_ = false;
  position_ = 0.0;
  lastReal_ = realNow();
}

void AudioSource::pause() {
  if (!playing_) return;
  playing_ = false;
  paused_ = true;
}

void AudioSource::unPause() {
  if (!paused_) return;
  paused_ = false;
  playing_ = true;
  // Keeps the paused time out of the next frame's advance.
  lastReal_ = realNow();
}

void AudioSource::stop() {
  playing_ = false;
  paused_ = false;
  position_ = 0.0;
}

void AudioSource::setVolume(float volume) noexcept {
  volume_ = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

void AudioSource::onCreate() {
  if (playOnCreate_) play();
}

// Time spent hidden or disabled does not count.
void AudioSource::onEnable() {
  lastReal_ = realNow();
}

void AudioSource::onFrame() {
  const double now = realNow();
  if (!playing_) {
    // Moves the mark along while idle, so idle time is not counted later.
    lastReal_ = now;
    return;
  }
  position_ += now - lastReal_;
  lastReal_ = now;
  const double length = clipLength_;
  if (length > 0.0 && position_ >= length) {
    if (loop_) {
      // Keeps the overshoot: with length 2.0, position 2.3 becomes 0.3.
      position_ = std::fmod(position_, length);
    } else {
      stop();
    }
  }
}

}  // namespace mir

#pragma once
// An audio source: plays one named clip. The playing position advances by real frame time in
// the source's frame step (sound is not slowed by the time scale), so it stands still while the
// object is hidden. Sound output is the backend's; this component keeps the state the game
// relies on.

#include <string>

#include "platform/engine/component.h"

namespace mir {

/// A player of one audio clip.
class AudioSource : public Component {
  MIR_COMPONENT(AudioSource)
 public:
  AudioSource() = default;
  /// A source of the clip `clip`.
  explicit AudioSource(std::string clip) : clip_(std::move(clip)) {}
  /// Copies the authored settings (clip, length, loop, volume, mute, play on create); the copy
  /// starts stopped at 0.
  AudioSource(const AudioSource& other);

  /// Starts the clip from its beginning (also when playing or paused).
  void play();
  /// Pauses a playing clip, keeping its position; does nothing when not playing.
  void pause();
  /// Resumes a paused clip from where it was paused; does nothing when not paused.
  void unPause();
  /// Stops the clip and rewinds it to 0.
  void stop();
  /// True while the clip plays (not paused, not stopped).
  [[nodiscard]] bool isPlaying() const noexcept { return playing_; }
  /// True while the clip is paused.
  [[nodiscard]] bool isPaused() const noexcept { return paused_; }
  /// Playing position in seconds.
  [[nodiscard]] float time() const noexcept { return static_cast<float>(position_); }

  /// Name of the clip.
  [[nodiscard]] const std::string& clip() const noexcept { return clip_; }
  void setClip(std::string clip) { clip_ = std::move(clip); }
  /// Length of the clip in seconds; 0 when unknown (then the clip never ends by itself).
  [[nodiscard]] float clipLength() const noexcept { return clipLength_; }
  void setClipLength(float seconds) noexcept { clipLength_ = seconds < 0.0f ? 0.0f : seconds; }
  /// Whether the clip starts again from 0 when it ends.
  [[nodiscard]] bool loop() const noexcept { return loop_; }
  void setLoop(bool loop) noexcept { loop_ = loop; }
  /// Volume from 0 to 1 (clamped).
  [[nodiscard]] float volume() const noexcept { return volume_; }
  void setVolume(float volume) noexcept;
  /// Whether the source is silenced (it still advances).
  [[nodiscard]] bool mute() const noexcept { return mute_; }
  void setMute(bool mute) noexcept { mute_ = mute; }
  /// Whether the clip starts playing in the create step.
  [[nodiscard]] bool playOnCreate() const noexcept { return playOnCreate_; }
  void setPlayOnCreate(bool play) noexcept { playOnCreate_ = play; }

  /// Starts the clip when it plays on create.
  void onCreate() override;
  /// Restarts the real-time count, so hidden time does not advance the clip.
  void onEnable() override;
  /// Advances a playing clip by the real time since the last frame; ends or loops it.
  void onFrame() override;

 private:
  [[nodiscard]] double realNow() const;

  std::string clip_;
  float clipLength_ = 0.0f;
  bool loop_ = false;
  float volume_ = 1.0f;
  bool mute_ = false;
  bool playOnCreate_ = false;

  bool playing_ = false;
  bool paused_ = false;
  double position_ = 0.0;  // seconds
  double lastReal_ = 0.0;  // real clock at the last advance
};

}  // namespace mir

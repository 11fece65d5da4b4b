#pragma once
// The game's sound through SDL2_mixer: every clip is synthesized at start by the project's own
// code (see synth.h), and the audio sources of the running scene are followed once a frame, so a
// source that starts, pauses, resumes or stops does the same on a mixer channel. Music clips
// ("music/...") obey the music switch, every other clip the sound switch.
//
// The mix is summed in float with headroom and goes through a limiter on its way to the device
// (see mix_limiter.h), so sounds that meet never clip.
//
// Without an audio device the game plays silently; `open` says so once.

#include <SDL_mixer.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/sdl/mix_limiter.h"
#include "platform/engine/ref.h"

namespace mir {

class AudioSource;
class Engine;

/// What may sound.
struct SoundSwitches {
  /// Off for the whole run (`--disable-sound`, `--disable-music`).
  bool effects = true;
  bool music = true;
  /// The player's own switches, asked each frame (empty: on).
  std::function<bool()> effectsOn;
  std::function<bool()> musicOn;
  /// The player's volumes, 0 to 1, asked each frame (empty: full).
  std::function<float()> effectsVolume;
  std::function<float()> musicVolume;
};

/// Mixer output of a scene's audio sources.
class SdlSound {
 public:
  /// Opens the audio device and synthesizes the clips; null when there is no device (then
  /// `error` says why).
  [[nodiscard]] static std::unique_ptr<SdlSound> open(SoundSwitches switches, std::string& error);
  ~SdlSound();
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;

  /// Follows the audio sources of `engine` (call once a frame, after the frame).
  void update(const Engine& engine);
  /// Plays a sound effect that no source holds (a button's click, a cue of the pictures).
  void playEffect(const std::string& clip);

  /// Every clip started on a channel so far, in order (for tests).
  [[nodiscard]] const std::vector<std::string>& started() const noexcept { return started_; }
  /// True while a channel plays `clip`.
  [[nodiscard]] bool playing(const std::string& clip) const;
  /// The length in seconds of the synthesized `clip` (0 when unknown).
  [[nodiscard]] float length(const std::string& clip) const;
  /// The mixer volume (0 to MIX_MAX_VOLUME) of the channel playing `clip`, or -1 when none does.
  [[nodiscard]] int mixerVolume(const std::string& clip) const;
  /// The mixer volume `clip` started at the last time it started, or -1 when it never did.
  [[nodiscard]] int startVolume(const std::string& clip) const;

 private:
  struct Clip {
    std::vector<std::uint8_t> bytes;  // in the device's format
    Mix_Chunk* chunk = nullptr;
    float seconds = 0.0f;
  };
  struct Voice {
    Ref<AudioSource> source;
    int channel = -1;
    bool playing = false;
    bool paused = false;
    float lastTime = 0.0f;
    bool seen = false;
  };

  explicit SdlSound(SoundSwitches switches) : switches_(std::move(switches)) {}
  /// The mixer's last step: the limiter over the mixed float samples (audio thread).
  static void limit(void* self, Uint8* stream, int bytes);
  [[nodiscard]] bool allowed(const std::string& clip) const;
  Clip* clip(const std::string& name);
  int start(const std::string& name, bool loop, float volume);
  /// Sets a channel playing `name` to `volume` of its source, times the player's volume of its
  /// kind (music sits lower in the mix).
  void setVolume(int channel, const std::string& name, float volume) const;
  [[nodiscard]] bool owns(int channel, const std::string& name) const;

  SoundSwitches switches_;
  int frequency_ = 44100;
  Uint16 format_ = AUDIO_F32SYS;
  int channels_ = 2;
  // Touched only by the audio thread once the mixer runs it.
  std::unique_ptr<MixLimiter> limiter_;
  std::map<std::string, Clip> clips_;
  std::map<const AudioSource*, Voice> voices_;
  std::vector<std::string> started_;
  std::map<std::string, int> startVolumes_;
};

}  // namespace mir

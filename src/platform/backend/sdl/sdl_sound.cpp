/*
 * Plays synthesized clips on SDL_mixer channels, both as one-shot cues and on behalf of the
 * scene's audio sources. Opening the device comes first, because its format decides how clips are
 * converted; each clip is then kept by name and played from that memory. Every update compares a
 * source's state with what its voice remembered from the last one and starts, pauses, resumes or
 * halts a channel on a difference. Channels are reused, so a remembered channel number counts only
 * while that channel still holds the expected clip.
 */
#include "platform/backend/sdl/sdl_sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/backend/sdl/synth.h"
#include "platform/engine/engine.h"
#include "platform/media/audio_source.h"

namespace mir {

namespace {
// The limit on sounds at once: with all 32 channels taken, a new sound is dropped rather than
// cutting off another.
constexpr int kChannels = 32;
}

// On failure returns null with the reason in `error`, after undoing the steps that had succeeded.
// Once the object exists, its destructor does the closing.
std::unique_ptr<SdlSound> SdlSound::open(SoundSwitches switches, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  // Float samples: the sum of the channels may pass full scale until the limiter has seen it.
  if (Mix_OpenAudio(synth::kRate, AUDIO_F32SYS, 2, 1024) != 0) {
    error = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::unique_ptr<SdlSound> sound(new SdlSound(std::move(switches)));
  int channels = 2;
  // The device may open with another rate or channel count than asked for, so the real values are
  // read back before any clip is converted to them.
  Mix_QuerySpec(&sound->frequency_, &sound->format_, &channels);
  sound->channels_ = channels;
  Mix_AllocateChannels(kChannels);
  Mix_MasterVolume(static_cast<int>(std::lround(mix::kHeadroom * MIX_MAX_VOLUME)));
  // The limiter reads the stream as floats, so any other sample format goes without it. It must
  // exist before the callback is set, since the audio thread may call at once.
  if (sound->format_ == AUDIO_F32SYS) {
    sound->limiter_ = std::make_unique<MixLimiter>(sound->frequency_);
    Mix_SetPostMix(&SdlSound::limit, sound.get());
  }
  for (const char* name : synth::kClips) sound->clip(name);
  return sound;
}

// Channels are halted and the callback removed before the chunks, the limiter and the sample
// buffers they use go away.
SdlSound::~SdlSound() {
  Mix_HaltChannel(-1);
  Mix_SetPostMix(nullptr, nullptr);
  for (auto& [name, c] : clips_)
    if (c.chunk != nullptr) Mix_FreeChunk(c.chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The entry is stored before synthesis, so a name that fails stays in the map with a null chunk
// and is not tried again.
SdlSound::Clip* SdlSound::clip(const std::string& name) {
  if (auto it = clips_.find(name); it != clips_.end())
    return it->second.chunk ? &it->second : nullptr;
  Clip& c = clips_[name];
  const std::vector<float> mono = synth::make(name);
  if (mono.empty()) return nullptr;
  // 16-bit stereo at the synthesis rate, converted to whatever the device opened with.
  std::vector<std::int16_t> pcm(mono.size() * 2);
  for (std::size_t i = 0; i < mono.size(); ++i) {
    const auto v =
        static_cast<std::int16_t>(std::lround(std::clamp(mono[i], -1.0f, 1.0f) * 32000.0f));
    pcm[2 * i] = v;
    pcm[2 * i + 1] = v;
  }
  SDL_AudioCVT cvt;
  const int build = SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 2, synth::kRate, format_,
                                      static_cast<Uint8>(channels_), frequency_);
  const std::size_t bytes = pcm.size() * sizeof(std::int16_t);
  if (build < 0) return nullptr;
  // SDL converts in place, so the buffer needs room for the largest intermediate size. For
  // example, 1000 mono samples make 4000 bytes of 16-bit stereo, and 8000 once converted to float
  // at the same rate.
  c.bytes.resize(bytes * static_cast<std::size_t>(std::max(1, cvt.len_mult)));
  std::memcpy(c.bytes.data(), pcm.data(), bytes);
  std::size_t outBytes = bytes;
  if (build == 1) {
    cvt.buf = c.bytes.data();
    cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&cvt) != 0) return nullptr;
    outBytes = static_cast<std::size_t>(cvt.len_cvt);
  }
  c.bytes.resize(outBytes);
  // The chunk points into `bytes` without copying, so the buffer must not be resized or freed
  // while the chunk is in use.
  c.chunk = Mix_QuickLoad_RAW(c.bytes.data(), static_cast<Uint32>(c.bytes.size()));
  c.seconds = static_cast<float>(mono.size()) / static_cast<float>(synth::kRate);
  return c.chunk != nullptr ? &c : nullptr;
}

// A missing callback counts as switched on; the fixed switch must be on in either case.
bool SdlSound::allowed(const std::string& name) const {
  if (synth::isMusic(name)) return switches_.music && (!switches_.musicOn || switches_.musicOn());
  return switches_.effects && (!switches_.effectsOn || switches_.effectsOn());
}

// The mixer remembers a channel's last chunk after it has ended, hence the second test. A paused
// channel still counts as playing here.
bool SdlSound::owns(int channel, const std::string& name) const {
  if (channel < 0) return false;
  auto it = clips_.find(name);
  return it != clips_.end() && it->second.chunk != nullptr &&
         Mix_GetChunk(channel) == it->second.chunk && Mix_Playing(channel) != 0;
}

void SdlSound::limit(void* self, Uint8* stream, int bytes) {
  // The device's audio format and the limiter are set before the mixer first calls this.
  const SdlSound& sound = *static_cast<const SdlSound*>(self);
  if (bytes <= 0 || sound.channels_ <= 0) return;
  // Bytes to sample frames: 8192 bytes of stereo floats are 1024 frames.
  const auto frames =
      static_cast<std::size_t>(bytes) / sizeof(float) / static_cast<std::size_t>(sound.channels_);
  sound.limiter_->process(reinterpret_cast<float*>(stream), frames, sound.channels_);
}

// The factors multiply: an effect at 0.5 with the player's setting at 0.5 gives 0.25, which is 32
// of the mixer's 128.
void SdlSound::setVolume(int channel, const std::string& name, float volume) const {
  const bool music = synth::isMusic(name);
  const std::function<float()>& player = music ? switches_.musicVolume : switches_.effectsVolume;
  const float chosen = player ? std::clamp(player(), 0.0f, 1.0f) : 1.0f;
  const float level = std::clamp(volume, 0.0f, 1.0f) * chosen * (music ? mix::kMusicLevel : 1.0f);
  Mix_Volume(channel, static_cast<int>(std::lround(level * MIX_MAX_VOLUME)));
}

// Expects a resolved name, and returns the channel or -1 when nothing was started.
int SdlSound::start(const std::string& name, bool loop, float volume) {
  if (name.empty() || !allowed(name)) return -1;
  Clip* c = clip(name);
  if (c == nullptr) return -1;
  // A free channel takes its volume before it plays, so its first samples are not mixed at the
  // volume of what it played last.
  int channel = 0;
  while (channel < kChannels && Mix_Playing(channel) != 0) ++channel;
  if (channel == kChannels) return -1;
  setVolume(channel, name, volume);
  channel = Mix_PlayChannel(channel, c->chunk, loop ? -1 : 0);
  if (channel < 0) return -1;
  started_.push_back(name);
  // A volume of -1 only asks for the current one, so this keeps what the mixer really took.
  startVolumes_[name] = Mix_Volume(channel, -1);
  return channel;
}

void SdlSound::playEffect(const std::string& name) {
  start(synth::resolve(name), false, mix::kCueVolume);
}

bool SdlSound::playing(const std::string& name) const {
  for (int ch = 0; ch < kChannels; ++ch)
    if (owns(ch, name)) return true;
  return false;
}

int SdlSound::mixerVolume(const std::string& name) const {
  for (int ch = 0; ch < kChannels; ++ch)
    if (owns(ch, name)) return Mix_Volume(ch, -1);
  return -1;
}

int SdlSound::startVolume(const std::string& name) const {
  const auto it = startVolumes_.find(name);
  return it != startVolumes_.end() ? it->second : -1;
}

// Gives 0 for a clip not made yet; asking does not synthesize it.
float SdlSound::length(const std::string& name) const {
  auto it = clips_.find(name);
  return it != clips_.end() ? it->second.seconds : 0.0f;
}

void SdlSound::update(const Engine& engine) {
  for (auto& [key, v] : voices_) v.seen = false;
  for (const AudioSource* s : engine.findComponents<AudioSource>()) {
    if (!s->enabled()) continue;
    auto [it, fresh] = voices_.try_emplace(s);
    Voice& v = it->second;
    if (fresh) v.source = const_cast<AudioSource*>(s);
    v.seen = true;
    const std::string name = synth::resolve(s->clip());
    const bool music = synth::isMusic(name);
    const bool nowPlaying = s->isPlaying();
    const bool nowPaused = s->isPaused();
    const float t = s->time();
    const bool mine = owns(v.channel, name);
    if (nowPlaying) {
      // Time running backwards means the source was started again between updates. The 0.05 s
      // margin ignores jitter: from 1.20 to 1.17 plays on, from 1.20 to 0 restarts.
      const bool restarted = v.playing && t + 0.05f < v.lastTime;
      // Resuming needs the paused channel to still hold the clip; otherwise the sound starts from
      // its beginning.
      if (!v.playing && v.paused && mine) {
        Mix_Resume(v.channel);
      } else if (!v.playing || restarted) {
        if (mine) Mix_HaltChannel(v.channel);
        v.channel = start(name, music || s->loop(), s->volume());
      }
    } else if (nowPaused) {
      if (v.playing && mine) Mix_Pause(v.channel);
    } else if ((v.playing || v.paused) && mine) {
      Mix_HaltChannel(v.channel);
      v.channel = -1;
    }
    // A switch turned off mid-play silences what plays; music picks up again when it is back on.
    if (owns(v.channel, name)) {
      // Set on every update, so changes of the source's volume, its mute or the player's setting
      // reach a sound already playing.
      setVolume(v.channel, name, allowed(name) && !s->mute() ? s->volume() : 0.0f);
    }
    // Stored last, because the decisions above compare with the previous update's values.
    v.playing = nowPlaying;
    v.paused = nowPaused;
    v.lastTime = t;
  }
  // Sources gone or hidden with their scene object stop sounding.
  for (auto it = voices_.begin(); it != voices_.end();) {
    Voice& v = it->second;
    // A disabled source was skipped above and so is unseen too; its voice is forgotten, and it
    // counts as new when it returns.
    if (!v.seen || !v.source) {
      const AudioSource* s = v.source.get();
      if (s != nullptr && owns(v.channel, synth::resolve(s->clip())))
        Mix_HaltChannel(v.channel);
      else if (s == nullptr && v.channel >= 0 && Mix_Playing(v.channel) != 0) {
        // The source is gone: its channel still plays its clip, which is ours to stop only
        // when it loops (a finished effect ends by itself).
        if (Mix_GetChunk(v.channel) != nullptr) {
          for (const auto& [name, c] : clips_)
            if (c.chunk == Mix_GetChunk(v.channel) && synth::isMusic(name))
              Mix_HaltChannel(v.channel);
        }
      }
      it = voices_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace mir

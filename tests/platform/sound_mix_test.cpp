// The game's mix: the limiter at its end, and a fight's sounds mixed on SDL's disk audio driver
// (the real mixing path: the mixer, its channels at their volumes, the limiter, the device's
// samples written to a file), which must never reach full scale.

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/sdl/mix_limiter.h"
#include "platform/backend/sdl/sdl_sound.h"
#include "platform/backend/sdl/synth.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "platform/media/audio_source.h"
#include "support/game_instances.h"

namespace mir {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = synth::kRate;

std::vector<float> stereo(const std::vector<float>& mono, float gain) {
  std::vector<float> out(mono.size() * 2);
  for (std::size_t i = 0; i < mono.size(); ++i) out[2 * i] = out[2 * i + 1] = mono[i] * gain;
  return out;
}

TEST(MixLimiter, EverySoundAloneAtItsLevelInTheMixPassesUntouched) {
  // One sound never moves the gain: no pumping on a jump, a coin or the music alone. Effects
  // are taken at the loudest volume a source may give them.
  for (const char* clip : synth::kClips) {
    const float level = mix::kHeadroom * (synth::isMusic(clip) ? mix::kMusicLevel : 1.0f);
    const std::vector<float> in = stereo(synth::make(clip), level);
    ASSERT_FALSE(in.empty()) << clip;
    std::vector<float> out = in;
    MixLimiter limiter(kRate);
    limiter.process(out.data(), out.size() / 2, 2);
    EXPECT_EQ(out, in) << clip << " is changed by the limiter";
    EXPECT_EQ(limiter.gain(), 1.0f) << clip;
  }
}

TEST(MixLimiter, LoudSumsStayUnderTheCeilingWithASteadyGainThatRecovers) {
  const MixLimiter::Settings settings;
  // Twice full scale: a low drone under a mid tone, as in a fight over the level's music.
  const std::size_t loud = kRate;  // one second
  std::vector<float> samples((loud + 2 * kRate) * 2, 0.0f);
  for (std::size_t i = 0; i < loud; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float v = 1.2f * std::sin(2.0f * std::numbers::pi_v<float> * 55.0f * t) +
                    0.8f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * t);
    samples[2 * i] = v;
    samples[2 * i + 1] = -v;
  }
  MixLimiter limiter(kRate, settings);
  float peak = 0.0f;
  float lowGain = 1.0f;
  float highGain = 0.0f;
  float lastGain = 1.0f;
  for (std::size_t f = 0; f < samples.size() / 2; ++f) {
    limiter.process(&samples[2 * f], 1, 2);
    peak = std::max({peak, std::fabs(samples[2 * f]), std::fabs(samples[2 * f + 1])});
    // Once the first peak has set it, the gain holds steady through the loud second: no
    // ripple at the drone's pitch, which would be heard as distortion.
    if (f > kRate / 10 && f < loud) {
      lowGain = std::min(lowGain, limiter.gain());
      highGain = std::max(highGain, limiter.gain());
    }
    lastGain = limiter.gain();
  }
  EXPECT_LT(peak, settings.ceiling);
  EXPECT_GT(peak, settings.knee) << "the limiter squashes more than it needs";
  EXPECT_LT(highGain - lowGain, 0.02f * highGain);
  // Two seconds of silence later the gain is back at 1.
  EXPECT_EQ(lastGain, 1.0f);

  // Frames that are not numbers are silenced rather than passed on.
  float bad[4] = {std::nanf(""), 0.5f, 0.2f, -0.2f};
  limiter.process(bad, 2, 2);
  EXPECT_EQ(bad[0], 0.0f);
  EXPECT_EQ(bad[1], 0.0f);
  EXPECT_FLOAT_EQ(bad[2], 0.2f);
}

// The samples the disk driver wrote, as floats from -1 to 1 whatever the device's format.
std::vector<float> deviceSamples(const std::string& bytes, Uint16 format) {
  std::vector<float> out;
  if (format == AUDIO_F32SYS) {
    out.resize(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  } else if (format == AUDIO_S16SYS) {
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    for (std::int16_t v : s) out.push_back(v >= 32767 || v <= -32768 ? 1.0f : v / 32768.0f);
  } else {
    ADD_FAILURE() << "the device opened with an unexpected sample format " << format;
  }
  return out;
}

TEST(MixOnTheDevice, AFightsSoundsMixedTogetherNeverReachFullScale) {
  const fs::path folder = test::makeTempFolder("mirendal-mix");
  const fs::path file = folder / "mix.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "2", 1);  // faster than real time, still paced

  Engine engine;
  engine.log().setSink(nullptr);
  AudioSource& music = engine.createObject("Music").add<AudioSource>("music/level");
  music.setLoop(true);
  AudioSource& coin = engine.createObject("CoinSound").add<AudioSource>("sounds/coin");
  std::string error;
  std::unique_ptr<SdlSound> sound = SdlSound::open(SoundSwitches{}, error);
  if (!sound) GTEST_SKIP() << "no disk audio driver: " << error;
  int rate = 0;
  Uint16 format = 0;
  int channels = 0;
  ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);

  const auto bytesPerSecond =
      static_cast<std::uintmax_t>(rate * channels * (SDL_AUDIO_BITSIZE(format) / 8));
  const auto written = [&] {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    return ec ? std::uintmax_t{0} : size;
  };
  // Waits until the driver has written `seconds` more of the mix (a stuck driver fails).
  const auto render = [&](double seconds) {
    const std::uintmax_t until =
        written() + static_cast<std::uintmax_t>(seconds * static_cast<double>(bytesPerSecond));
    for (int i = 0; i < 3000 && written() < until; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(written(), until) << "the disk audio driver stopped writing";
  };

  // A fight over the level's music: the heroine swings and jumps, blows land on both sides, an
  // enemy dies and drops a coin, and a moment later the heroine falls.
  music.play();
  sound->update(engine);
  render(0.3);
  for (const char* cue :
       {"sounds/swing", "sounds/hit", "sounds/hit", "sounds/enemyDeath", "sounds/jump"})
    sound->playEffect(cue);
  coin.play();
  sound->update(engine);
  render(0.15);
  for (const char* cue : {"sounds/swing", "sounds/hit", "sounds/heroineDeath"})
    sound->playEffect(cue);
  coin.play();
  sound->update(engine);
  render(1.2);
  sound.reset();  // closes the device and its file

  std::string bytes;
  ASSERT_TRUE(readFile(file, bytes));
  const std::vector<float> samples = deviceSamples(bytes, format);
  float peak = 0.0f;
  std::size_t atFullScale = 0;
  for (float v : samples) {
    peak = std::max(peak, std::fabs(v));
    if (std::fabs(v) >= 1.0f) ++atFullScale;
  }
  EXPECT_EQ(atFullScale, 0u) << "samples at full scale in " << samples.size() << "; peak " << peak;
  EXPECT_GT(peak, 0.5f) << "the fight was not heard";
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace mir

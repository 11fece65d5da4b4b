/*
 * Builds mono clips by adding tones, sweeps, noise and drum strokes into a float buffer and then
 * scaling the sum to a fixed peak. A loose name goes through resolve to become a clip name, and
 * make picks the recipe by that exact name. A buffer must get its length before the first sound is
 * added, since the generators write only inside it. In the music loops the sounds wrap past the
 * end, so their tails ring on into the start of the next round. The noise starts from the same
 * seed in each build, so a clip does not depend on which clips were made before it.
 */
#include "platform/backend/sdl/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace mir::synth {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr float kRateF = static_cast<float>(kRate);

// Turns seconds into whole samples, rounded down; a negative time counts as 0. Half a second gives
// 22050.
std::size_t samples(float seconds) {
  return static_cast<std::size_t>(std::max(0.0f, seconds) * kRateF);
}

/// A repeatable noise source (the same sounds on every run).
struct Noise {
  // Must not be zero: the shifts and xors would keep it at zero and next would return -1 for good.
  std::uint32_t state = 0x12345678u;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// The frequency of a MIDI note: 69 is 440 Hz and 12 steps double it, so 81 is 880 Hz.
float midi(float note) {
  return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

/// Adds a tone at `at` seconds: a sine with a few harmonics, a quick attack and an exponential
/// decay. With `wrap` the tail that runs past the end comes back at the start (loops).
void tone(std::vector<float>& out, float at, float seconds, float hz, float gain, float decay,
          float bright = 0.3f, bool wrap = false) {
  const std::size_t start = samples(at);
  const std::size_t n = samples(seconds);
  float phase = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRateF;
    // The attack reaches full level after 1/400 s (2.5 ms); a jump straight to full level would be
    // heard as a click.
    const float env = std::min(1.0f, t * 400.0f) * std::exp(-t * decay);
    phase += kTau * hz / kRateF;
    const float v =
        std::sin(phase) + bright * std::sin(2.0f * phase) + bright * 0.5f * std::sin(3.0f * phase);
    std::size_t at2 = start + i;
    if (at2 >= out.size()) {
      if (!wrap) break;
      at2 %= out.size();
    }
    out[at2] += gain * env * v;
  }
}

/// A sweep from `hz0` to `hz1`, square-ish when `square`.
void sweep(std::vector<float>& out, float at, float seconds, float hz0, float hz1, float gain,
           bool square = false) {
  const std::size_t start = samples(at);
  const std::size_t n = samples(seconds);
  float phase = 0.0f;
  for (std::size_t i = 0; i < n && start + i < out.size(); ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(n);
    // Equal times give equal pitch ratios, so both ends must be above zero. From 260 to 720 Hz the
    // midpoint is about 433 Hz, not 490.
    const float hz = hz0 * std::pow(hz1 / hz0, u);
    // The phase is summed step by step because the pitch changes; a sine of the current pitch
    // times the elapsed time would sound at the wrong pitch.
    phase += kTau * hz / kRateF;
    float v = std::sin(phase);
    // Cuts the sine flat wherever it passes a third of its height, then lowers the fuller wave to
    // 0.6.
    if (square) v = std::clamp(v * 3.0f, -1.0f, 1.0f) * 0.6f;
    // Rises over the first 1/40 of the sweep, then falls in a straight line to nearly zero at its
    // end.
    const float env = std::min(1.0f, u * 40.0f) * (1.0f - u);
    out[start + i] += gain * env * v;
  }
}

/// Filtered noise: low `smooth` close to 1 gives a dull thud, close to 0 a hiss.
void noise(std::vector<float>& out, float at, float seconds, float gain, float smooth, float decay,
           Noise& rng, bool wrap = false) {
  const std::size_t start = samples(at);
  const std::size_t n = samples(seconds);
  float low = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRateF;
    // A one-pole low-pass: the higher smooth is, the more of the previous value stays and the
    // slower the result can move.
    low = low * smooth + rng.next() * (1.0f - smooth);
    const float env = std::min(1.0f, t * 800.0f) * std::exp(-t * decay);
    std::size_t at2 = start + i;
    if (at2 >= out.size()) {
      if (!wrap) break;
      at2 %= out.size();
    }
    // Strong smoothing also averages the noise down, so above 0.5 it gets four times the gain.
    out[at2] += gain * env * low * (smooth > 0.5f ? 4.0f : 1.0f);
  }
}

/// A frame drum stroke: a falling low tone with a slap of noise.
void drum(std::vector<float>& out, float at, float gain, bool deep, Noise& rng) {
  const std::size_t start = samples(at);
  const std::size_t n = samples(0.35f);
  float phase = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRateF;
    // The pitch starts at 2.5 times its resting value and drops fast: from 175 towards 70 Hz when
    // deep, from 400 towards 160 Hz otherwise.
    const float hz = (deep ? 70.0f : 160.0f) * (1.0f + 1.5f * std::exp(-t * 30.0f));
    phase += kTau * hz / kRateF;
    const float v = std::sin(phase) * std::exp(-t * (deep ? 9.0f : 18.0f));
    // A stroke wraps in any buffer, so one near the end of a loop finishes at its start.
    out[(start + i) % out.size()] += gain * v;
  }
  noise(out, at, 0.05f, gain * 0.35f, 0.2f, 60.0f, rng, true);
}

// Scales the buffer so that its largest magnitude is peak, which lets the recipes add layers
// without minding the sum. A silent buffer is left as it is, since the scale would divide by zero.
void finish(std::vector<float>& out, float peak) {
  float m = 0.0f;
  for (float v : out) m = std::max(m, std::fabs(v));
  if (m <= 0.0f) return;
  const float k = peak / m;
  for (float& v : out) v *= k;
}

// Notes of the scale on E with a raised third (E F G# A B C D), as semitones above E.
constexpr float kScale[] = {0, 1, 4, 5, 7, 8, 10, 12, 13, 16};

std::vector<float> music(bool level) {
  const float bpm = level ? 112.0f : 84.0f;
  const float beat = 60.0f / bpm;
  const int beats = 32;
  // 32 beats last about 17.1 s at 112 beats a minute and about 22.9 s at 84.
  std::vector<float> out(samples(beat * static_cast<float>(beats)), 0.0f);
  Noise rng;
  const float root = level ? 52.0f : 52.0f;  // E3
  // The drone: the root and its fifth, a long sustained pipe tone each bar.
  for (int bar = 0; bar < beats / 4; ++bar) {
    // A drone note lasts 4.2 beats in a bar of 4, so it overlaps the next one, and the last
    // overlaps the first through the wrap.
    tone(out, static_cast<float>(bar) * 4.0f * beat, 4.2f * beat, midi(root - 12.0f), 0.16f, 0.4f,
         0.5f, true);
    tone(out, static_cast<float>(bar) * 4.0f * beat, 4.2f * beat, midi(root - 5.0f), 0.08f, 0.5f,
         0.4f, true);
  }
  // The harp melody: a repeatable walk over the scale.
  const int menuSteps[] = {0, 2, 3, 4, 3, 2, 1, 0, 4, 5, 4, 3, 2, 3, 1, 0};
  const int levelSteps[] = {0, 4, 3, 4, 5, 4, 2, 3, 7, 6, 5, 4, 3, 2, 1, 2};
  const int* steps = level ? levelSteps : menuSteps;
  const float noteBeats = level ? 1.0f : 2.0f;
  const int notes = static_cast<int>(static_cast<float>(beats) / noteBeats);
  for (int i = 0; i < notes; ++i) {
    const float at = static_cast<float>(i) * noteBeats * beat;
    // The levels play the 16 steps twice, the second time one scale step higher: 7 becomes 8,
    // which is 13 semitones up. The menu plays them once.
    const int step = steps[i % 16] + (i >= notes / 2 && level ? 1 : 0);
    const float note = root + 12.0f + kScale[std::clamp(step, 0, 9)];
    tone(out, at, 1.8f, midi(note), 0.22f, 3.0f, 0.35f, true);
    if (i % 2 == 0) tone(out, at, 1.2f, midi(note - 12.0f), 0.1f, 4.0f, 0.2f, true);
  }
  // The frame drum, heavier in the levels.
  for (int b = 0; b < beats; ++b) {
    const float at = static_cast<float>(b) * beat;
    if (level) {
      drum(out, at, b % 4 == 0 ? 0.5f : 0.25f, b % 4 == 0 || b % 4 == 3, rng);
      drum(out, at + beat * 0.5f, 0.12f, false, rng);
    } else if (b % 4 == 0) {
      drum(out, at, 0.2f, true, rng);
    }
  }
  finish(out, 0.5f);
  return out;
}

}  // namespace

std::string resolve(const std::string& name) {
  // Exact names must go first: "sounds/swing" holds "win" and would otherwise become "sounds/win".
  for (const char* c : kClips)
    if (name == c) return name;
  auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
  // From here the first test that fits decides, so "windowClick" is a click and not a win.
  if (has("music") || has("Music"))
    return has("level") || has("Level") ? "music/level" : "music/menu";
  if (has("coin") || has("Coin")) return "sounds/coin";
  if (has("click") || has("Click") || has("button")) return "sounds/click";
  if (has("win") || has("Win") || has("won") || has("Won")) return "sounds/win";
  if (has("loss") || has("lose") || has("Loss") || has("Lose")) return "sounds/loss";
  if (has("jump") || has("Jump")) return "sounds/jump";
  return "";
}

bool isMusic(const std::string& clip) {
  // A backward search from position 0 can match only at the start, so this tests the prefix
  // without scanning the name.
  return clip.rfind("music/", 0) == 0;
}

std::vector<float> make(const std::string& clip) {
  Noise rng;
  std::vector<float> out;
  auto length = [&](float seconds) { out.assign(samples(seconds), 0.0f); };
  if (clip == "sounds/coin") {
    length(0.32f);
    tone(out, 0.0f, 0.1f, midi(83.0f), 0.5f, 25.0f, 0.6f);
    tone(out, 0.07f, 0.25f, midi(88.0f), 0.6f, 14.0f, 0.6f);
  } else if (clip == "sounds/jump") {
    length(0.2f);
    sweep(out, 0.0f, 0.2f, 260.0f, 720.0f, 0.6f, true);
  } else if (clip == "sounds/swing") {
    length(0.18f);
    noise(out, 0.0f, 0.18f, 0.8f, 0.6f, 12.0f, rng);
    sweep(out, 0.0f, 0.16f, 900.0f, 300.0f, 0.15f);
  } else if (clip == "sounds/hit") {
    length(0.2f);
    sweep(out, 0.0f, 0.18f, 180.0f, 55.0f, 0.9f);
    noise(out, 0.0f, 0.08f, 0.5f, 0.3f, 40.0f, rng);
  } else if (clip == "sounds/enemyDeath") {
    length(0.5f);
    sweep(out, 0.0f, 0.45f, 420.0f, 90.0f, 0.6f, true);
    noise(out, 0.05f, 0.4f, 0.3f, 0.85f, 6.0f, rng);
  } else if (clip == "sounds/heroineDeath") {
    length(1.1f);
    const float notes[] = {64.0f, 63.0f, 60.0f, 56.0f};
    for (int i = 0; i < 4; ++i)
      tone(out, static_cast<float>(i) * 0.22f, 0.5f, midi(notes[i]), 0.4f, 4.0f, 0.4f);
  } else if (clip == "sounds/revive") {
    length(0.8f);
    // Takes scale entries 2 to 7, so the notes climb from 76 to 84. The last one ends at 5 * 0.07
    // + 0.45 = 0.8 s, the length of the clip.
    for (int i = 0; i < 6; ++i)
      tone(out, static_cast<float>(i) * 0.07f, 0.45f, midi(72.0f + kScale[i + 2]), 0.3f, 6.0f,
           0.2f);
  } else if (clip == "sounds/win") {
    length(1.6f);
    const float notes[] = {64.0f, 68.0f, 71.0f, 76.0f};
    for (int i = 0; i < 4; ++i)
      tone(out, static_cast<float>(i) * 0.14f, 0.6f, midi(notes[i]), 0.4f, 5.0f, 0.4f);
    // The notes of the run again, now together as a chord that lasts to the end of the clip.
    for (float n : {64.0f, 68.0f, 71.0f, 76.0f}) tone(out, 0.6f, 1.0f, midi(n), 0.25f, 2.5f, 0.3f);
    drum(out, 0.6f, 0.4f, true, rng);
  } else if (clip == "sounds/loss") {
    length(1.7f);
    const float notes[] = {71.0f, 68.0f, 65.0f, 64.0f};
    for (int i = 0; i < 4; ++i)
      tone(out, static_cast<float>(i) * 0.3f, 0.7f, midi(notes[i]), 0.4f, 3.0f, 0.3f);
    tone(out, 0.9f, 0.8f, midi(40.0f), 0.3f, 2.0f, 0.5f);
  } else if (clip == "sounds/click") {
    length(0.05f);
    tone(out, 0.0f, 0.05f, 1800.0f, 0.4f, 90.0f, 0.1f);
    noise(out, 0.0f, 0.01f, 0.2f, 0.1f, 200.0f, rng);
  } else if (clip == "music/menu") {
    // Returns past the scaling below, as music has already brought the loop to a peak of 0.5.
    return music(false);
  } else if (clip == "music/level") {
    return music(true);
  } else {
    return {};
  }
  finish(out, 0.8f);
  return out;
}

}  // namespace mir::synth

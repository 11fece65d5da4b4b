#pragma once
// The game's sounds and music, made by code: short effects from tones, sweeps and noise, and two
// music loops (menus and levels) on a harp, a reed pipe and a frame drum in a scale with the
// augmented second of the music of the Nile. Samples are mono floats from -1 to 1.

#include <string>
#include <vector>

namespace mir::synth {

/// The sample rate of every clip.
inline constexpr int kRate = 44100;

/// The names of the clips: the coin, jump, attack swing, hit, enemy death, heroine death, revive,
/// win and loss jingles, button click and the two music loops.
inline constexpr const char* kClips[] = {
    "sounds/coin",       "sounds/jump",         "sounds/swing",  "sounds/hit",
    "sounds/enemyDeath", "sounds/heroineDeath", "sounds/revive", "sounds/win",
    "sounds/loss",       "sounds/click",        "music/menu",    "music/level"};

/// The clip that plays for `name`: the name itself when known, otherwise by what it holds
/// ("coin", "music" with or without "level", ...); "" when nothing fits.
[[nodiscard]] std::string resolve(const std::string& name);
/// True for music clips (they loop and obey the music switch).
[[nodiscard]] bool isMusic(const std::string& clip);
/// The samples of a known clip (empty for an unknown one).
[[nodiscard]] std::vector<float> make(const std::string& clip);

}  // namespace mir::synth

#pragma once
// The player's options as a service on the engine: volumes, the frame counter, the on-screen
// controls' size and opacity (settings.json in the data folder) and the controls
// (controls.json, see bindings.h). The options screen changes them; the backends read them
// every frame, so a change is heard and seen at once.
//
// Both files are read once, when the service is first asked for (a backend asks when it opens,
// so at start). A missing file gives the defaults. A file that cannot be read or does not hold
// options gives the defaults and one warning in the engine's log, and is left as it is: a file
// is written only when the player changes something on the options screen.
//
// The window's size and full-screen state are not kept here: the window remembers them itself
// in window.json. The options screen asks the window for a change through `askWindow`, and the
// window tells what it is through `reportWindow`.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/backend/bindings.h"

namespace mir {

class DebugLog;
class Engine;

/// Limits of the options.
inline constexpr int kVolumeMax = 100;
inline constexpr int kTouchSizeMin = 60;
inline constexpr int kTouchSizeMax = 150;
inline constexpr int kTouchOpacityMin = 20;
inline constexpr int kTouchOpacityMax = 100;

/// The options of settings.json.
struct PlayerSettings {
  /// Music and sound effects, 0 (silent) to 100.
  int musicVolume = kVolumeMax;
  int effectsVolume = kVolumeMax;
  /// The frame counter in the bottom left corner.
  bool showFps = false;
  /// The on-screen controls' size and opacity, in percent of the authored ones.
  int touchSize = 100;
  int touchOpacity = 100;

  /// The text of settings.json.
  [[nodiscard]] std::string toJson() const;
  /// Reads settings.json's text; false with `why` set when it does not hold options (not JSON,
  /// not an object, a member of the wrong type). Values out of range are brought into range;
  /// members the text leaves out keep their defaults.
  static bool fromJson(std::string_view text, PlayerSettings& out, std::string& why);

  friend bool operator==(const PlayerSettings&, const PlayerSettings&) = default;
};

/// The window's size and full-screen state.
struct WindowState {
  bool fullScreen = false;
  /// The size in a window (not full screen), in window units.
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

/// A change the options screen asks of the window.
struct WindowWish {
  std::optional<bool> fullScreen;
  /// A new size in a window, width and height.
  std::optional<std::pair<int, int>> size;
};

/// The player's options of a run.
class Settings {
 public:
  /// Reads settings.json and controls.json of `folder`; problems go to `log` (may be null).
  Settings(std::filesystem::path folder, DebugLog* log);

  /// The engine's options, read from its data folder on first use.
  static Settings& of(Engine& engine);

  [[nodiscard]] const PlayerSettings& values() const noexcept { return values_; }
  /// The player changed the options: keeps them and writes settings.json.
  void change(const PlayerSettings& values);
  [[nodiscard]] const Bindings& bindings() const noexcept { return bindings_; }
  /// The player changed the controls: keeps them and writes controls.json.
  void changeBindings(const Bindings& bindings);
  /// Takes `values` and `bindings` for the run without writing them (a replay's playback).
  void adopt(const PlayerSettings& values, const Bindings& bindings) {
    values_ = values;
    bindings_ = bindings;
  }

  [[nodiscard]] const std::filesystem::path& settingsFile() const noexcept { return settingsFile_; }
  [[nodiscard]] const std::filesystem::path& controlsFile() const noexcept { return controlsFile_; }

  /// The window as it is now (the window reports it each frame); nothing without a window.
  [[nodiscard]] const std::optional<WindowState>& window() const noexcept { return window_; }
  void reportWindow(const WindowState& state) { window_ = state; }
  /// Asks the window for a change (the window takes it with `takeWindowWish`).
  void askWindow(const WindowWish& wish);
  [[nodiscard]] WindowWish takeWindowWish();

  /// The next key or controller button the player presses goes to `done` instead of the game
  /// (the options screen binding a control). The backend delivers it with `deliver`.
  using Catch = std::function<void(Device device, const std::string& name)>;
  void catchNext(Catch done) { catch_ = std::move(done); }
  void stopCatching() { catch_ = nullptr; }
  [[nodiscard]] bool catching() const noexcept { return static_cast<bool>(catch_); }
  /// Hands a caught key or button to the waiting catcher (once); nothing when none waits.
  void deliver(Device device, const std::string& name);

 private:
  void write(const std::filesystem::path& file, const std::string& text, const char* what);

  DebugLog* log_;
  std::filesystem::path settingsFile_;
  std::filesystem::path controlsFile_;
  PlayerSettings values_;
  Bindings bindings_ = Bindings::defaults();
  std::optional<WindowState> window_;
  WindowWish wish_;
  Catch catch_;
};

}  // namespace mir

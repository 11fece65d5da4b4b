#pragma once
// The SDL2 backend: a resizable window that shows the engine's frame in the game's pictures (see
// art.h), plays its sound (see sdl_sound.h), takes the keyboard, game controllers, the mouse and
// multi-touch into the Input service and the buttons, and follows window resizes with the
// engine's screen size (in drawable pixels, so high-density screens stay sharp). It can also draw
// one frame offscreen (a software renderer on a memory surface) with no display at all.
//
// Keyboard and controller buttons do what the player's bindings say (see bindings.h and
// settings.h; by default arrows or A/D = left/right, space/W/up = jump, J/X = attack, Escape/P =
// pause; on a controller the d-pad, the south button = jump, the west button = attack, Start =
// pause). On menus (no on-screen controls, or the game paused) the menu actions move a focus
// among the buttons and press the focused one (by default the arrows and Enter or space, the
// d-pad and the south button); a dialog that takes the focus gives it back, when it closes, to
// the control that had it. The left stick walks; F11 turns full screen on and off.
// Controllers may come and go while the game runs. The options screen's volumes, frame counter
// and window wishes apply from the next frame.
// Mouse and touch: a press on a button presses it; the release releases it and, when the pointer
// is still on that button, clicks it. Each finger holds its own button, so walking and jumping
// work together. The on-screen controls hide after keyboard or controller input and come back
// on the next touch or click.
// Losing the window's focus lets go of every key and held button and tells the game (it pauses).
//
// This header includes no SDL header; only the files of this folder do.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/draw_list.h"
#include "platform/engine/colour.h"

namespace mir {

class Button;

/// The font used for every text.
inline const std::filesystem::path kDefaultFontPath =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// How the window opens.
enum class WindowMode { Remembered, Window, FullScreen };

/// Settings of the window.
struct SdlWindowConfig {
  /// Window title.
  std::string title = "Mirendal";
  /// Size in window units when no remembered size applies (the engine's screen size follows
  /// the drawable size).
  int width = 1280;
  int height = 720;
  /// True when the size was asked for (`--geometry`): it wins over the remembered one.
  bool sizeGiven = false;
  /// Full screen, a window, or as the last run left it.
  WindowMode mode = WindowMode::Remembered;
  /// Where the window remembers its size and full-screen state ("" for nowhere).
  std::filesystem::path settingsFile;
  /// TrueType font for texts; when it cannot be opened, texts are left out with one warning.
  std::filesystem::path fontPath = kDefaultFontPath;
  /// Frame pacing when the display does not synchronise presents, in seconds.
  double targetFrameSeconds = 1.0 / 60.0;
  /// Shows frames per second and the frame time in the bottom left corner.
  bool showFps = false;

  /// Sound: off for the run, and the player's switches asked each frame (empty: on).
  bool sound = true;
  bool music = true;
  std::function<bool()> soundOn;
  std::function<bool()> musicOn;
  /// Sound cues of animation triggers: a trigger `trigger` fired by an object tagged `tag`
  /// ("" for any) plays `clip`; the first matching cue wins.
  struct Cue {
    std::string trigger;
    std::string tag;
    std::string clip;
  };
  std::vector<Cue> cues;
  /// The clip a clicked button plays ("" for none).
  std::string clickClip = "sounds/click";
};

/// The window backend.
class SdlBackend final : public Backend {
 public:
  /// Opens the window for `engine`; null with `error` set when SDL cannot (no display, ...).
  /// Without an audio device the window opens silent and says so once on stderr.
  [[nodiscard]] static std::unique_ptr<SdlBackend> open(Engine& engine,
                                                        const SdlWindowConfig& config,
                                                        std::string& error);
  /// Remembers the window's size and closes it.
  ~SdlBackend() override;

  /// Turns the window's events into input events; false once the window is closed.
  bool pollInput() override;
  /// Real time since the last frame, waiting first to pace frames when presents do not.
  double nextFrameSeconds() override;
  /// Paints the engine's frame, presents it, and brings the sound up to date.
  void draw() override;
  /// With `on`, the window only shows frames: keyboard and mouse are ignored and the screen size
  /// is left to the caller (a replay plays back); closing the window still stops the run.
  void showOnly(bool on) noexcept;

  /// True while the on-screen touch controls are shown.
  [[nodiscard]] bool touchControlsShown() const noexcept;
  /// True when sound plays (an audio device was opened).
  [[nodiscard]] bool hasSound() const noexcept;
  /// The clips started so far (for tests).
  [[nodiscard]] std::vector<std::string> startedClips() const;
  /// True while the window is full screen.
  [[nodiscard]] bool fullScreen() const;
  /// The window's size in window coordinates (on an X server: as the server has it), and the
  /// size in pixels its frames are drawn at.
  [[nodiscard]] Vec2 windowSize() const;
  /// Where the window's top left corner is on the screen (on an X server: as the server has it).
  [[nodiscard]] Vec2 windowPlace() const;
  [[nodiscard]] Vec2 drawableSize() const;
  /// The mixer's volume (0 to 128) of the channel playing `clip`, or -1 when none plays it.
  [[nodiscard]] int mixerVolume(const std::string& clip) const;
  /// The mixer's volume `clip` last started at, or -1 when it never started.
  [[nodiscard]] int startVolume(const std::string& clip) const;
  /// The button that has the keyboard focus on a menu, or null.
  [[nodiscard]] const Button* focusedButton() const;

  /// The window's SDL state (defined with the backend).
  struct Impl;

 private:
  SdlBackend(Engine& engine, std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// Pixels of a frame drawn offscreen, rows from the top, four bytes (R, G, B, A) per pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  /// The colour of pixel (x, y), y downward; transparent black outside the picture.
  [[nodiscard]] Colour pixel(int x, int y) const;
};

/// Draws the engine's current frame at its screen size with a software renderer, no display
/// needed. False with `error` set when SDL cannot.
bool renderOffscreen(const Engine& engine, Picture& out, std::string& error,
                     const std::filesystem::path& fontPath = kDefaultFontPath,
                     const DrawOptions& options = {});
/// Writes `picture` as a PNG file at `png`; false with `error` set when it cannot.
bool savePng(const Picture& picture, const std::filesystem::path& png, std::string& error);
/// Draws the engine's current frame offscreen into a PNG file at `png`. False with `error` set
/// when the frame cannot be drawn or the file cannot be written.
bool saveScreenshot(const Engine& engine, const std::filesystem::path& png, std::string& error,
                    const std::filesystem::path& fontPath = kDefaultFontPath,
                    const DrawOptions& options = {});
/// Paints a draw list (at its `screen` size) offscreen into a PNG file at `png`: charts and
/// other pictures of the tools. False with `error` set when SDL cannot.
bool saveDrawListPng(const DrawList& list, const std::filesystem::path& png, std::string& error,
                     const std::filesystem::path& fontPath = kDefaultFontPath);

}  // namespace mir

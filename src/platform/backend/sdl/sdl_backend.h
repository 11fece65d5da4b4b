#pragma once
// The SDL2 backend: a resizable window that shows the engine's frame (sprites as coloured
// rectangles through the main camera, texts with SDL2_ttf, buttons as outlined rectangles with
// their labels), takes the keyboard into the Input service and mouse clicks to buttons, and
// follows window resizes with the engine's screen size. It can also draw one frame offscreen
// (a software renderer on a memory surface) with no display at all.
//
// Keyboard: arrows or A/D = left/right, space/W/up = jump, J/X = attack, Escape/P = pause.
// Mouse: a press on a button presses it; the release releases it and, when the pointer is still
// on that button, clicks it. Buttons are hit by their screen rectangle (see ui/widget.h). A
// click on a text input gives it the keyboard until Return, Escape or a click elsewhere.
//
// This header includes no SDL header; only the files of this folder do.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/engine/colour.h"

namespace mir {

/// The font used for every text.
inline const std::filesystem::path kDefaultFontPath =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// Settings of the window.
struct SdlWindowConfig {
  /// Window title.
  std::string title = "Mirendal";
  /// Initial size in window units (the engine's screen size follows the drawable size).
  int width = 1280;
  int height = 720;
  /// TrueType font for texts; when it cannot be opened, texts are left out with one warning.
  std::filesystem::path fontPath = kDefaultFontPath;
  /// Frame pacing when the display does not synchronise presents, in seconds.
  double targetFrameSeconds = 1.0 / 60.0;
};

/// The window backend.
class SdlBackend final : public Backend {
 public:
  /// Opens the window for `engine`; null with `error` set when SDL cannot (no display, ...).
  [[nodiscard]] static std::unique_ptr<SdlBackend> open(Engine& engine,
                                                        const SdlWindowConfig& config,
                                                        std::string& error);
  /// Closes the window.
  ~SdlBackend() override;

  /// Turns the window's events into input events; false once the window is closed.
  bool pollInput() override;
  /// Real time since the last frame, waiting first to pace frames when presents do not.
  double nextFrameSeconds() override;
  /// Paints the engine's frame and presents it.
  void draw() override;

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
                     const std::filesystem::path& fontPath = kDefaultFontPath);
/// Draws the engine's current frame offscreen into a PNG file at `png`. False with `error` set
/// when the frame cannot be drawn or the file cannot be written.
bool saveScreenshot(const Engine& engine, const std::filesystem::path& png, std::string& error,
                    const std::filesystem::path& fontPath = kDefaultFontPath);

}  // namespace mir

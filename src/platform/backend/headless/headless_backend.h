#pragma once
// The headless backend: no window, frames of a fixed real length (1/60 s unless set), so the
// same inputs give the same frames on every run. Tests and tools inject input by name; the
// frame it would show is available as a draw list. The player's options and controls are read
// when it is made, as the window reads them.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/backend/backend.h"
#include "platform/backend/bindings.h"
#include "platform/backend/draw_list.h"
#include "platform/engine/math.h"

namespace mir {

class Button;
class Input;

/// A backend without a window.
class HeadlessBackend final : public Backend {
 public:
  /// A backend for `engine` whose frames last `frameSeconds` real seconds. Installs the
  /// engine's Input service when missing.
  explicit HeadlessBackend(Engine& engine, double frameSeconds = 1.0 / 60.0);

  /// Injected input is posted as it is injected; true until the engine quits.
  bool pollInput() override;
  /// The fixed frame length.
  double nextFrameSeconds() override { return frameSeconds_; }
  /// Nothing to show unless a drawer is set; `drawList` builds the frame on demand.
  void draw() override {
    if (drawer_) drawer_();
  }
  /// Runs `drawer` after every frame, where a window draws (a benchmark drawing offscreen);
  /// an empty one draws nothing again.
  void setDrawer(std::function<void()> drawer) { drawer_ = std::move(drawer); }

  /// Real length of every frame in seconds.
  [[nodiscard]] double frameSeconds() const noexcept { return frameSeconds_; }
  /// Sets the real length of the following frames (values that are not positive are ignored).
  void setFrameSeconds(double seconds) noexcept {
    if (seconds > 0.0) frameSeconds_ = seconds;
  }
  /// Sets the engine's screen size in pixels (camera conversions, widget layout).
  void setScreenSize(Vec2 pixels);

  /// Presses the button of the first active object named `name` that has one: the press runs
  /// in the input phase of the next frame (if the button still reacts then). False when no
  /// such button exists now.
  bool pressButton(std::string_view name);
  /// Releases that button in the next frame's input phase; false when there is none.
  bool releaseButton(std::string_view name);
  /// Clicks that button in the next frame's input phase; false when there is none.
  bool clickButton(std::string_view name);
  /// Types `text` at the end of the text input of the first active object named `name`, in
  /// the next frame's input phase, as a keyboard would; false when there is none.
  bool typeText(std::string_view name, std::string text);

  /// Puts the key named `name` ("left", "right", "jump", "attack", "pause") down in the next
  /// frame's input phase; false for an unknown name.
  bool pressKey(std::string_view name);
  /// Lets the key named `name` up in the next frame's input phase; false for an unknown name.
  bool releaseKey(std::string_view name);
  /// A physical key or controller button (as the bindings name it, "K", "Space", "a") goes down
  /// or up: the play actions bound to it reach the game as their logical keys, as in the window;
  /// while the options screen waits for a binding, a press goes there. False when nothing is
  /// bound to it and nothing waits.
  bool pressPhysical(Device device, const std::string& name);
  bool releasePhysical(Device device, const std::string& name);

  /// The frame the engine's current state shows.
  [[nodiscard]] DrawList drawList() const { return buildDrawList(engine_); }
  /// A text description of every live object (path, activity, pose, widget and media state)
  /// and of the clock, for comparing runs.
  [[nodiscard]] std::string stateText() const;

 private:
  [[nodiscard]] Button* findButton(std::string_view name) const;
  bool postKey(std::string_view name, bool down);
  bool physical(Device device, const std::string& name, bool down);

  double frameSeconds_;
  Input& input_;
  std::function<void()> drawer_;
};

}  // namespace mir

#pragma once
// Playing the game headless: from the first scene through the menu into a level, with a script
// of control presses, and a summary of the attempt at the end. `mirendal play --headless` and
// the scenario tests drive the game through it.
//
// Input script: plain text, one action per line, "<time in seconds> <control> <action>", where
// the control is left, right, jump, attack or pause (the on-screen controls of the level) or
// the name of any button in the scene, or "key:NAME" or "pad:NAME" for a keyboard key or a
// controller button as the player's bindings name them ("key:Space", "key:K", "pad:a"; a "_"
// stands for a space, "key:Keypad_Enter"), and the action is press, release or click; "#"
// starts a comment. Times count real frame time from the first frame of the level scene, or of the
// menu scene "UI" in a run that stays in the menus. A click is a pointer's press, release and click
// on the button in one frame, as a window delivers it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/engine/math.h"

namespace mir {
class Engine;
class HeadlessBackend;
}  // namespace mir

namespace content {

/// One line of an input script.
struct InputAction {
  enum class Kind { Press, Release, Click, Type };
  /// Seconds of real frame time after the level scene started.
  double time = 0.0;
  /// A control name or a button's object name.
  std::string control;
  Kind kind = Kind::Click;
  /// Type: what is typed into the text input named `control`.
  std::string text = {};
};

/// Reads an input script; false with `error` naming the line when a line does not read. Actions
/// are returned in time order (lines with the same time keep their order).
bool parseInputScript(std::string_view text, std::vector<InputAction>& out, std::string& error);

/// The button of a control name ("left" is "LeftButton", ...); other names are button names.
[[nodiscard]] std::string_view controlButton(std::string_view control);

/// The demo without a script: the heroine walks right from the start and attacks once a
/// second, for `seconds` seconds.
[[nodiscard]] std::vector<InputAction> demoScript(double seconds);

/// A button shown on the screen, as the summary reports it.
struct ShownButton {
  /// The button's object name.
  std::string name;
  /// Its visible text: the first shown text on it or under it, "" when it has none.
  std::string label;
  bool interactable = false;
};

/// What the summary reports about the current attempt.
struct AttemptSummary {
  std::string scene;
  int level = 0;
  /// "playing", "paused", "won", "revive offer", "lost", or "none" outside a level.
  std::string state = "none";
  /// The like or rating prompt of a win when one is shown ("like", "rate"), else "".
  std::string prompt;
  int current_kills = 0;
  int killsneeded = 0;
  int current_coins = 0;
  int bonus = 0;
  bool hasHeroine = false;
  mir::Vec2 heroinePosition;
  float heroineHealth = 0.0f;
  /// The main camera's visible rectangle in world units (left, bottom, right, top), when the
  /// scene has a camera: whether the heroine is on screen is whether she lies inside it.
  bool hasView = false;
  mir::Vec2 viewMin;
  mir::Vec2 viewMax;
  int TotalCoins = 0;
  int totalLifeKeys = 0;
  int maxLevelReached = 0;
  /// Frames run since the level scene started (since the menu came up in a menu run).
  std::int64_t frames = 0;
  /// Every button shown, in scene order.
  std::vector<ShownButton> buttons;
  /// The names of the panels and dialogs shown, in scene order.
  std::vector<std::string> panels;
};

/// The attempt as the running scene shows it.
[[nodiscard]] AttemptSummary summarize(const mir::Engine& engine, std::int64_t frames = 0);
/// The summary as one JSON object, members in the order of `AttemptSummary`.
[[nodiscard]] std::string summaryJson(const AttemptSummary& summary);

/// Drives an engine with the game's scenes registered through a headless backend.
class PlaySession {
 public:
  PlaySession(mir::Engine& engine, mir::HeadlessBackend& backend)
      : engine_(engine), backend_(backend) {}

  /// Starts the first scene and runs until the loader has brought up "UI"; false when it did
  /// not within `maxFrames`. Frames and seconds count from there (the first frame of "UI").
  bool reachMenu(int maxFrames = 600);
  /// Starts level `levelNumber` the way a level button does and runs until the scene that stood
  /// has been replaced by "Levels" (or, for a level without a layout, by the map scene); false
  /// when none came within `maxFrames`. A level's win screen is a "Levels" scene too, so the
  /// name alone does not tell the next level from the one just played.
  bool enterLevel(int levelNumber, int maxFrames = 600);
  /// Runs frames until a limit is spent, applying every scripted action before the first frame
  /// that starts at or after its time. Returns the frames run. Actions whose button is missing
  /// at their time are reported in `missed`.
  std::int64_t play(const std::vector<InputAction>& script, mir::RunLimits limits);
  /// Applies one action in the next frame; false when no active button has that name.
  bool apply(const InputAction& action);
  /// Runs frames until `done` holds or `maxFrames` passed; true when it holds.
  template <class Condition>
  bool runUntil(Condition done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      if (!step()) return false;
    }
    return done();
  }
  /// One frame; false once the engine has quit.
  bool step();

  /// Frames run since the level scene started.
  [[nodiscard]] std::int64_t levelFrames() const noexcept { return levelFrames_; }
  /// Real seconds run since the level scene started.
  [[nodiscard]] double levelSeconds() const noexcept;
  /// Scripted actions that found no button, as "'<control>' at <time> s".
  [[nodiscard]] const std::vector<std::string>& missed() const noexcept { return missed_; }

 private:
  mir::Engine& engine_;
  mir::HeadlessBackend& backend_;
  std::int64_t levelFrames_ = 0;
  std::int64_t levelNs_ = 0;
  std::vector<std::string> missed_;
};

}  // namespace content

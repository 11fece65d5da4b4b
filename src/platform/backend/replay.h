#pragma once
// Replays: a run written down as the program's version, the seed, the level asked for, the
// record the run started from, the real length of every frame and every input event with the
// frame it ran in. Played back on the same version it gives the same frames, the same log and
// the same saved record.
//
// A backend with a `ReplayRecorder` attached reports each frame and each input it posts (keys,
// button presses, releases and clicks, typed text, the window's lost focus, screen sizes); the
// command adds the calls it makes between frames (starting a level). A `ReplayPlayer` feeds a
// replay's frames and events to an engine through a backend, which then only shows the frames.
//
// The file is JSON:
//   {"format": "mirendal replay", "version": "...", "seed": 11, "level": 1, "window": false,
//    "screen": [1280, 720], "record": "<hex of the save the run started from>" | null,
//    "attemptStart": 131, "controls": {...}, "options": {...}, "frames": [[count, seconds], ...],
//    "events": [[frame, "key", "left", true], [frame, "press", "Canvas/JumpButton"],
//               [frame, "release", path], [frame, "click", path], [frame, "text", path, "ab"],
//               [frame, "erase", path], [frame, "focusLost"], [frame, "screen", w, h],
//               [frame, "level", 25], [frame, "caught", "key" | "pad", "K"], ...]}
// A "caught" event is a key or controller button the options screen took for a binding; every
// other key reaches the game as its logical key, so a replay does not depend on the bindings.
// "controls" and "options" (as controls.json and settings.json hold them) are the player's
// options the run started with; a playback takes them for its run, so the options screen shows
// and decides what it did (a replay without them plays with the defaults).
// Frames count from the engine's first frame; an event with frame F runs in the input phase of
// frame F (frames 0, 1, ...). Buttons and text inputs are named by their object's path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/backend/bindings.h"
#include "platform/backend/input.h"
#include "platform/backend/settings.h"
#include "platform/engine/files.h"
#include "platform/engine/math.h"

namespace mir {

class Backend;
class Engine;
class Object;

/// The version of this program, the one replays are written with and must match.
[[nodiscard]] std::string_view programVersion() noexcept;

/// The largest replay file read (a replay of hours of play in the window is a few megabytes).
inline constexpr std::size_t kMaxReplayBytes = 64u * 1024u * 1024u;

/// One input event of a replay.
struct ReplayEvent {
  enum class Kind { Key, Press, Release, Click, Text, Erase, FocusLost, Screen, Level, Caught };
  /// The frame whose input phase it runs in.
  std::uint64_t frame = 0;
  Kind kind = Kind::Key;
  /// Key: the key's name; Press, Release, Click, Text, Erase: the object's path; Caught: "key"
  /// or "pad".
  std::string name;
  /// Text: the typed text; Caught: the key's or button's name.
  std::string text;
  /// Key: down (true) or up.
  bool down = false;
  /// Screen: the new screen size in pixels.
  Vec2 size;
  /// Level: the level started.
  int level = 0;

  friend bool operator==(const ReplayEvent&, const ReplayEvent&) = default;
};

/// A whole replay.
struct Replay {
  std::string version;
  std::uint64_t seed = 0;
  /// The level the command was asked to start, or -1.
  int level = -1;
  /// Recorded in the window (true) or headless.
  bool window = false;
  /// The screen size when the run started.
  Vec2 screen;
  /// The bytes of the save the run started from; nothing when there was none.
  std::optional<std::string> record;
  /// The frame at which the attempt's frame count started (the summary counts from it), or -1.
  std::int64_t attemptStart = -1;
  /// The player's controls and options when the run started, when they were known.
  std::optional<Bindings> controls;
  std::optional<PlayerSettings> options;
  /// The real length of each frame, as runs of (frames, seconds).
  std::vector<std::pair<std::uint64_t, double>> frameSeconds;
  std::vector<ReplayEvent> events;

  /// Frames the replay holds.
  [[nodiscard]] std::uint64_t frameCount() const noexcept;

  friend bool operator==(const Replay&, const Replay&) = default;
};

/// The replay as the text of a replay file.
[[nodiscard]] std::string encodeReplay(const Replay& replay);
/// Reads a replay file's text; false with `error` saying why when it is not one. The version is
/// read but not compared (see `checkReplayVersion`).
bool decodeReplay(std::string_view text, Replay& out, std::string& error);
/// False with `error` saying so when `replay` was written by another version of the program.
bool checkReplayVersion(const Replay& replay, std::string& error);

/// Reads a replay file (regular files up to kMaxReplayBytes); false with `error` naming it.
bool readReplayFile(const std::filesystem::path& file, Replay& out, std::string& error);
/// Writes `replay` to `file`, replacing it atomically (with the mode `access` gives it); false
/// with `error` naming it.
bool writeReplayFile(const std::filesystem::path& file, const Replay& replay, std::string& error,
                     FileAccess access = FileAccess::Kept);

/// Where the game keeps the replay of the last attempt in a data folder.
[[nodiscard]] std::filesystem::path lastAttemptReplayPath(const std::filesystem::path& dataFolder);
/// The bytes of the last attempt's replay in `dataFolder`; nothing when there is none (or it
/// cannot be read, or is larger than `maxBytes`).
[[nodiscard]] std::optional<std::string> lastAttemptReplay(const std::filesystem::path& dataFolder,
                                                           std::size_t maxBytes = kMaxReplayBytes);

/// The path of an object as replays name it: its parents' names and its own, joined by '/'.
[[nodiscard]] std::string replayPath(const Object& object);

/// Writes down a run: attach it to the backend (`Backend::record`) before the first frame.
class ReplayRecorder {
 public:
  /// Starts a replay of `engine`'s run: version, seed (from the engine), `level`, `window`, the
  /// screen size now, the player's options (when the engine has them) and the save the run
  /// starts from (`record`).
  ReplayRecorder(const Engine& engine, int level, bool window, std::optional<std::string> record);

  /// A frame of `seconds` ran (backends call this).
  void frame(double seconds);
  void key(Key key, bool down);
  void button(ReplayEvent::Kind kind, const Object& object);
  void text(const Object& input, std::string typed);
  void erase(const Object& input);
  /// The options screen took `name` of `device` for a binding.
  void caught(Device device, const std::string& name);
  void focusLost();
  void screen(Vec2 size);
  /// The command started level `level` before the next frame.
  void level(int level);
  /// The attempt's frame count starts now.
  void markAttemptStart();

  /// Called after each frame is written down (the command keeps the last attempt's replay).
  std::function<void()> afterFrame;

  /// The replay so far.
  [[nodiscard]] const Replay& replay() const noexcept { return replay_; }

 private:
  void add(ReplayEvent event);

  const Engine& engine_;
  Replay replay_;
};

/// Plays a replay's frames through a backend.
class ReplayPlayer {
 public:
  /// `startLevel` starts a level the way the command started it when the replay was recorded.
  ReplayPlayer(Backend& backend, const Replay& replay, std::function<void(int)> startLevel);

  /// Puts the engine at the replay's start: the screen size and the player's options (call
  /// before the first scene).
  void prepare();
  /// Runs the replay's remaining frames; stops early when the backend says so (the window was
  /// closed). With `pace`, waits for the backend's frame pace between frames (a window).
  /// Returns the frames run.
  std::int64_t run(bool pace);
  /// True once every frame of the replay ran.
  [[nodiscard]] bool finished() const noexcept;
  /// Frames run since the attempt's frame count started (0 before).
  [[nodiscard]] std::int64_t attemptFrames() const noexcept;

 private:
  void apply(const ReplayEvent& event);

  Backend& backend_;
  const Replay& replay_;
  std::function<void(int)> startLevel_;
  std::vector<double> seconds_;  // per frame
  std::size_t nextEvent_ = 0;
};

}  // namespace mir

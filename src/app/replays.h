#pragma once
// Replays in `mirendal play`: `--record-demo FILE` writes the run down, `--play-demo FILE` plays
// one back, and every run keeps the replay of its last attempt in the data folder (the
// problem-report screen offers to attach it).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend/replay.h"

namespace mir {
class Backend;
class Engine;
class SdlBackend;
}  // namespace mir

namespace mir::app {

/// The bytes of the save in `dataFolder`, or nothing when there is none that can be read.
[[nodiscard]] std::optional<std::string> savedRecordBytes(const std::filesystem::path& dataFolder);

/// Writes down a run from its first frame: attached to the backend for its lifetime. Each time
/// an attempt ends (the level scene gives way to another) and when the run ends in a level, the
/// replay so far becomes the data folder's last attempt's replay; `finish` writes the demo file
/// asked for.
class RunRecording {
 public:
  /// Starts recording `backend`'s run; `level` is the level the command was asked for (or -1),
  /// `demoFile` the replay file asked for (empty: none). Construct before the first frame.
  RunRecording(Engine& engine, Backend& backend, int level, bool window,
               std::filesystem::path demoFile);
  RunRecording(const RunRecording&) = delete;
  RunRecording& operator=(const RunRecording&) = delete;
  ~RunRecording();

  /// The recorder the command reports its own calls to (starting a level).
  [[nodiscard]] ReplayRecorder& recorder() noexcept { return recorder_; }
  /// The run is over: keeps the last attempt and writes the demo file. False with `error` when
  /// the demo file could not be written.
  bool finish(std::string& error);

 private:
  void afterFrame();
  void keepLastAttempt();

  Engine& engine_;
  Backend& backend_;
  ReplayRecorder recorder_;
  std::filesystem::path demoFile_;
  std::string previousScene_;
  bool inAttempt_ = false;
  bool keptOnce_ = false;
};

/// False with `error` when `file` cannot be created for a replay (checked before a run starts).
bool canWriteReplay(const std::filesystem::path& file, std::string& error);

/// What `--play-demo` needs from the command line.
struct DemoPlayback {
  std::filesystem::path file;
  /// The data folder the replay plays in; empty: a scratch folder, removed afterwards.
  std::filesystem::path dataDir;
  /// Show it in a window (else headless).
  bool window = false;
  /// End with the attempt's summary on stdout.
  bool json = false;
  /// Makes the engine the game's the way the recorded run did (services, scenes).
  std::function<void(Engine&)> prepare;
  /// Opens the window to show the replay in; null with the reason when it cannot.
  std::function<std::unique_ptr<SdlBackend>(Engine&, std::string&)> openWindow;
};

/// Plays a replay back; the process exit code (2 for a file that is not a replay of this
/// version or a data folder that already holds a save).
int playDemo(const DemoPlayback& playback);

}  // namespace mir::app

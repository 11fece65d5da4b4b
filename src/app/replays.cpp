/*
 * Records runs of the game as replay files and plays such files back. While a run goes on, the
 * backend drives the recorder, whose per-frame callback watches for scene changes and rewrites the
 * last attempt's replay whenever the level scene is left. The recording must be set up before the
 * first frame and closed with `finish`, which also writes the demo file asked for. Playback checks
 * the file first, then puts the save it carries into a data folder, builds an engine on that
 * folder and feeds the events through a window or headless backend.
 */
#include "app/replays.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

#include "app/data_folder.h"
#include "content/game_scenes.h"
#include "content/level_templates.h"
#include "content/play_session.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"

namespace mir::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSaveName = "playerData.data";

// A fresh folder under the temporary folder, removed when this goes.
class ScratchFolder {
 public:
  // `mkdtemp` fills in the X's within the string's own buffer, so `pattern` holds the real name
  // afterwards. On failure `path_` stays empty, which callers must test before using the folder.
  ScratchFolder() {
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "mirendal-replay-XXXXXX").string();
    if (!ec && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // A copy would name the same folder, and the first of the two to go would remove it under the
  // other.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  [[nodiscard]] const fs::path& path() const noexcept { return path_; }

 private:
  fs::path path_;
};

int refuse(const std::string& message) {
  std::cerr << "mirendal play: " << message << "\n";
  return 2;
}

}  // namespace

// An existing but empty save gives an empty string, not nullopt, so the two cases stay distinct
// for the recorder.
std::optional<std::string> savedRecordBytes(const fs::path& dataFolder) {
  const fs::path file = dataFolder / kSaveName;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The save is read here, while it still holds the state the run starts from; later play may change
// it. The callback captures `this`, so the object must stay where it was built, and the engine and
// backend must outlive it.
RunRecording::RunRecording(Engine& engine, Backend& backend, int level, bool window,
                           fs::path demoFile)
    : engine_(engine),
      backend_(backend),
      recorder_(engine, level, window, savedRecordBytes(engine.dataFolder())),
      demoFile_(std::move(demoFile)) {
  recorder_.afterFrame = [this] { afterFrame(); };
  backend_.record(&recorder_);
}

RunRecording::~RunRecording() {
  // Detaches before `recorder_` is destroyed, so the backend is not left pointing at a dead
  // recorder.
  backend_.record(nullptr);
}

// Acts only when the scene name differs from the last frame's. Going from a menu to the level sets
// `inAttempt_`; going from the level to a map writes the replay. `inAttempt_` is never cleared, so
// it means that a level has been seen in this run.
void RunRecording::afterFrame() {
  const std::string& scene = engine_.activeSceneName();
  if (scene == previousScene_) return;
  if (previousScene_ == content::kLevelScene) keepLastAttempt();
  inAttempt_ = inAttempt_ || scene == content::kLevelScene;
  previousScene_ = scene;
}

// Writes everything recorded since the first frame, not just the latest attempt, to one fixed
// path, so each call replaces the replay before it.
void RunRecording::keepLastAttempt() {
  const fs::path file = lastAttemptReplayPath(engine_.dataFolder());
  std::error_code ec;
  makeOwnerOnlyFolders(file.parent_path(), ec);
  std::string error;
  // Keeping the last attempt is a help for problem reports, never a reason to stop playing:
  // a data folder that cannot take it is said once.
  if (!writeReplayFile(file, recorder_.replay(), error, FileAccess::OwnerOnly) && !keptOnce_)
    std::cerr << "mirendal play: the last attempt's replay is not kept: " << error << "\n";
  keptOnce_ = true;
}

// Leaving a level already wrote its replay, so only a run that stops inside one needs the extra
// write here. The result speaks for the demo file alone: trouble keeping the last attempt does not
// make it false.
bool RunRecording::finish(std::string& error) {
  if (inAttempt_ && engine_.activeSceneName() == content::kLevelScene) keepLastAttempt();
  if (demoFile_.empty()) return true;
  return writeReplayFile(demoFile_, recorder_.replay(), error);
}

bool canWriteReplay(const fs::path& file, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) {
    error = file.string() + ": is a folder, not a file to write a replay to";
    return false;
  }
  // A bare name such as `run.replay` has no parent path, so the current folder is checked instead.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) {
    error = file.string() + ": no folder " + folder.string() + " to write the replay in";
    return false;
  }
  return true;
}

int playDemo(const DemoPlayback& playback) {
  Replay replay;
  std::string error;
  if (!readReplayFile(playback.file, replay, error)) return refuse(error);
  if (!checkReplayVersion(replay, error)) return refuse(playback.file.string() + ": " + error);
  // The codec reads any whole number; only the game's levels are played.
  const auto levelOk = [](int level) { return level >= 1 && level <= content::kLevelCount; };
  // -1 passes as a replay that names no starting level; other values must lie within the game's
  // range.
  if (replay.level != -1 && !levelOk(replay.level))
    return refuse(playback.file.string() + ": \"level\" " + std::to_string(replay.level) +
                  " is not a level of the game (1 to " + std::to_string(content::kLevelCount) +
                  ") nor -1");
  for (const ReplayEvent& e : replay.events)
    if (e.kind == ReplayEvent::Kind::Level && !levelOk(e.level))
      return refuse(playback.file.string() + ": the level event of frame " +
                    std::to_string(e.frame) + " starts level " + std::to_string(e.level) +
                    ", not a level of the game (1 to " + std::to_string(content::kLevelCount) +
                    ")");

  // Declared before the lock and the engine, so it is destroyed after them and the folder is
  // removed only once nothing here uses it.
  ScratchFolder scratch;
  fs::path folder = playback.dataDir;
  if (folder.empty()) {
    if (scratch.path().empty()) return refuse("no temporary folder to play the replay in");
    folder = scratch.path();
  }
  std::error_code ec;
  // A data folder given is the player's: no other game may use it while the replay plays.
  std::unique_ptr<DataFolderLock> lock;
  // Only a folder given by the player is locked; the scratch folder has a unique name made for
  // this playback.
  if (!playback.dataDir.empty() && !(lock = DataFolderLock::take(folder, error)))
    return refuse(error);
  // The replay brings the save it started from; a folder that holds a save is refused rather
  // than replaced, so a player's progress is never lost to a playback.
  if (fs::exists(folder / kSaveName, ec))
    return refuse(folder.string() + " already holds a save; a replay plays back in a data " +
                  "folder without one");
  makeOwnerOnlyFolders(folder, ec);
  // Without a record the folder stays without a save, and the engine starts as the recorded run
  // did.
  if (replay.record) {
    std::FILE* out = openOwnerOnlyFile(folder / kSaveName, false);
    const bool written =
        out != nullptr &&
        std::fwrite(replay.record->data(), 1, replay.record->size(), out) == replay.record->size();
    // The order matters: `fclose` runs before `written` is looked at, so the file is closed even
    // after a short write, and its own result catches data that fails to reach the disk on the
    // final flush.
    if (out == nullptr || std::fclose(out) != 0 || !written)
      return refuse((folder / kSaveName).string() + ": cannot be written");
  }

  EngineConfig config;
  config.seed = replay.seed;
  config.dataFolder = folder;
  Engine engine(config);
  if (playback.prepare) playback.prepare(engine);

  std::unique_ptr<SdlBackend> window;
  if (playback.window && playback.openWindow) {
    window = playback.openWindow(engine, error);
    if (!window)
      std::cerr << "mirendal play: cannot open the window (" << error
                << "): playing the replay headless\n";
  }
  HeadlessBackend headless(engine);
  if (window) window->showOnly(true);
  // Both backends sit behind one reference, so the player code below is the same either way. The
  // headless one also serves when a window was asked for but could not be opened.
  Backend& backend = window ? static_cast<Backend&>(*window) : headless;

  // Level events in the replay are carried out through this callback; their numbers were checked
  // above.
  ReplayPlayer player(backend, replay, [](int level) { content::startLevelFromMap(level); });
  player.prepare();
  engine.loadScene(0);
  player.run(window != nullptr);
  const std::int64_t frames = player.attemptFrames();
  // The summary reads the engine, so it comes before `quit`. It is the only thing this function
  // prints to stdout, while messages go to stderr, so the JSON can be piped.
  if (playback.json) std::cout << content::summaryJson(content::summarize(engine, frames)) << "\n";
  engine.quit();
  if (!window) std::cerr << "mirendal play: ran " << frames << " frames headless\n";
  return 0;
}

}  // namespace mir::app

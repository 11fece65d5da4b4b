// `mirendal play`: runs the game in a window, or headless without one.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "content/game_scenes.h"
#include "content/play_session.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"

namespace mir::app {

namespace {

constexpr const char* kPlayUsage =
    "usage: mirendal play [--headless] [--level N] [--inputs FILE] [--frames N | --seconds S]\n"
    "                     [--json] [--data-dir DIR] [--seed N] [--screenshot FILE.png]\n"
    "\n"
    "Plays the game in a window, from the first scene through the menu. Without a display\n"
    "(neither DISPLAY nor WAYLAND_DISPLAY set) it says so and runs the headless demo instead.\n"
    "\n"
    "options:\n"
    "  --headless            run without a window: frames of 1/60 s, the same on every run.\n"
    "                        The loader brings up the menu, then level N starts the way a\n"
    "                        level button starts it (level 1 unless --level says otherwise)\n"
    "  --level N             start level N once the menu is up (also in the window)\n"
    "  --inputs FILE         the input script of a headless run: one action a line,\n"
    "                        '<seconds> <control> <press|release|click>', the control being\n"
    "                        left, right, jump, attack, pause or the name of a button in the\n"
    "                        scene; '#' starts a comment; seconds count from the level's start.\n"
    "                        Without it the heroine walks right and attacks once a second\n"
    "  --frames N            stop after N frames of the level (headless default: 300)\n"
    "  --seconds S           stop after S seconds of real frame time in the level\n"
    "  --json                end a headless run with a summary of the attempt on stdout\n"
    "  --data-dir DIR        the persistent data folder (default: ~/.local/share/mirendal)\n"
    "  --seed N              seed of the random source (default 0)\n"
    "  --screenshot FILE.png draw one frame (after --frames N frames, default 1) into a PNG,\n"
    "                        offscreen, no display needed, then exit\n"
    "  --help                this text\n"
    "\n"
    "Exit codes: 0 success, 1 the game did not reach the level or the screenshot could not be\n"
    "written, 2 bad usage or an unreadable input script.\n";

constexpr std::int64_t kHeadlessDemoFrames = 300;
constexpr int kDemoLevel = 1;

struct PlayOptions {
  bool headless = false;
  bool json = false;
  int level = -1;  // none given
  std::string inputs;
  std::int64_t frames = -1;
  double seconds = -1.0;
  std::string dataDir;
  std::uint64_t seed = 0;
  std::string screenshot;
};

int usageError(const std::string& message) {
  std::cerr << "mirendal play: " << message << "\n"
            << "run 'mirendal play --help' for the options\n";
  return 2;
}

bool parseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), last, out);
  return ec == std::errc() && ptr == last && std::isfinite(out);
}

// Reads the options into `options`; on bad usage returns false with `error` set.
bool parseOptions(const Args& args, PlayOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--headless") {
      options.headless = true;
      continue;
    }
    if (flag == "--json") {
      options.json = true;
      continue;
    }
    const bool takesValue = flag == "--frames" || flag == "--seconds" || flag == "--data-dir" ||
                            flag == "--seed" || flag == "--screenshot" || flag == "--level" ||
                            flag == "--inputs";
    if (!takesValue) {
      error = "unknown option '" + flag + "'";
      return false;
    }
    if (i + 1 >= args.size()) {
      error = flag + " needs a value";
      return false;
    }
    const std::string& value = args[++i];
    long long number = 0;
    if (flag == "--frames") {
      if (!parseInt(value, number) || number < 0) {
        error = "--frames wants a whole number of 0 or more, not '" + value + "'";
        return false;
      }
      options.frames = number;
    } else if (flag == "--seed") {
      if (!parseInt(value, number) || number < 0) {
        error = "--seed wants a whole number of 0 or more, not '" + value + "'";
        return false;
      }
      options.seed = static_cast<std::uint64_t>(number);
    } else if (flag == "--level") {
      if (!parseInt(value, number) || number < 0 || number > 1000000) {
        error = "--level wants a level number of 0 or more, not '" + value + "'";
        return false;
      }
      options.level = static_cast<int>(number);
    } else if (flag == "--seconds") {
      if (!parseSeconds(value, options.seconds) || options.seconds <= 0.0) {
        error = "--seconds wants a number of seconds above 0, not '" + value + "'";
        return false;
      }
    } else if (flag == "--data-dir" || flag == "--inputs" || flag == "--screenshot") {
      if (value.empty()) {
        error = flag + " wants a file or folder name";
        return false;
      }
      if (flag == "--data-dir")
        options.dataDir = value;
      else if (flag == "--inputs")
        options.inputs = value;
      else
        options.screenshot = value;
    }
  }
  if (options.frames >= 0 && options.seconds > 0.0) {
    error = "give --frames or --seconds, not both";
    return false;
  }
  return true;
}

bool hasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The script of a headless run: the file's, or the demo for the run's length.
bool loadScript(const PlayOptions& options, const RunLimits& limits,
                std::vector<content::InputAction>& script, std::string& error) {
  if (options.inputs.empty()) {
    const double seconds =
        limits.realSeconds >= 0.0 ? limits.realSeconds : static_cast<double>(limits.frames) / 60.0;
    script = content::demoScript(seconds);
    return true;
  }
  std::string text;
  if (!readFile(options.inputs, text)) {
    error = options.inputs + ": cannot be read";
    return false;
  }
  if (!content::parseInputScript(text, script, error)) {
    error = options.inputs + ": " + error;
    return false;
  }
  return true;
}

int runHeadless(Engine& engine, const PlayOptions& options) {
  RunLimits limits{options.frames, options.seconds};
  if (limits.frames < 0 && limits.realSeconds < 0.0) limits.frames = kHeadlessDemoFrames;
  std::vector<content::InputAction> script;
  std::string error;
  if (!loadScript(options, limits, script, error)) return usageError(error);

  HeadlessBackend backend(engine);
  content::PlaySession session(engine, backend);
  if (!session.reachMenu()) {
    std::cerr << "mirendal play: the menu scene did not come up\n";
    return 1;
  }
  const int level = options.level >= 0 ? options.level : kDemoLevel;
  if (!session.enterLevel(level)) {
    std::cerr << "mirendal play: level " << level << " did not start\n";
    return 1;
  }
  const std::int64_t frames = session.play(script, limits);
  for (const std::string& miss : session.missed())
    std::cerr << "mirendal play: no button for the scripted action " << miss << "\n";
  if (options.json) std::cout << content::summaryJson(content::summarize(engine, frames)) << "\n";
  engine.quit();
  std::cerr << "mirendal play: ran " << frames << " frames headless\n";
  return 0;
}

// Activates scene 0 in a start-up frame of zero length, so the first frame of play runs with
// the scene in place (its create and enable steps done, its start steps due).
void startFirstScene(Engine& engine) {
  engine.loadScene(0);
  engine.frame(0.0);
}

// In a window or for a screenshot: once the menu is up, starts the level asked for.
void enterLevelIfAsked(Backend& backend, const PlayOptions& options) {
  if (options.level < 0) return;
  Engine& engine = backend.engine();
  for (int i = 0; i < 600 && engine.activeSceneName() != content::kMenuScene; ++i)
    if (!backend.step()) return;
  content::startLevelFromMap(options.level);
}

int runScreenshot(Engine& engine, const PlayOptions& options) {
  HeadlessBackend backend(engine);
  startFirstScene(engine);
  enterLevelIfAsked(backend, options);
  backend.run({options.frames < 0 ? 1 : options.frames, options.seconds});
  std::string error;
  const bool written = saveScreenshot(engine, options.screenshot, error);
  engine.quit();
  if (!written) {
    std::cerr << "mirendal play: " << error << "\n";
    return 1;
  }
  std::cerr << "mirendal play: wrote " << options.screenshot << "\n";
  return 0;
}

}  // namespace

int runPlay(const Args& args) {
  if (hasFlag(args, "--help") || hasFlag(args, "-h")) {
    std::cout << kPlayUsage;
    return 0;
  }
  PlayOptions options;
  std::string error;
  if (!parseOptions(args, options, error)) return usageError(error);

  EngineConfig config;
  config.seed = options.seed;
  config.dataFolder =
      options.dataDir.empty() ? defaultDataFolder() : std::filesystem::path(options.dataDir);
  Engine engine(config);
  content::registerGameScenes(engine);

  if (!options.screenshot.empty()) return runScreenshot(engine, options);
  if (options.headless) return runHeadless(engine, options);
  if (!hasDisplay()) {
    std::cerr << "mirendal play: no display: running the headless demo\n";
    return runHeadless(engine, options);
  }
  std::unique_ptr<SdlBackend> window = SdlBackend::open(engine, SdlWindowConfig{}, error);
  if (!window) {
    std::cerr << "mirendal play: cannot open the window (" << error
              << "): running the headless demo\n";
    return runHeadless(engine, options);
  }
  startFirstScene(engine);
  enterLevelIfAsked(*window, options);
  window->run({options.frames, options.seconds});
  engine.quit();
  return 0;
}

}  // namespace mir::app

// `mirendal play`: runs the game in a window, or headless without one.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/commands.h"
#include "content/game_layers.h"
#include "content/placeholder_scenes.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"

namespace mir::app {

namespace {

constexpr const char* kPlayUsage =
    "usage: mirendal play [--headless] [--frames N] [--seconds S] [--data-dir DIR] [--seed N]\n"
    "                     [--screenshot FILE.png]\n"
    "\n"
    "Plays the game in a window. Without a display (neither DISPLAY nor WAYLAND_DISPLAY set)\n"
    "it says so and runs the headless demo instead.\n"
    "\n"
    "options:\n"
    "  --headless            run without a window: frames of 1/60 s, the same on every run\n"
    "  --frames N            stop after N frames (headless default: 300)\n"
    "  --seconds S           stop after S seconds of real frame time\n"
    "  --data-dir DIR        the persistent data folder (default: ~/.local/share/mirendal)\n"
    "  --seed N              seed of the random source (default 0)\n"
    "  --screenshot FILE.png draw one frame (after --frames N frames, default 1) into a PNG,\n"
    "                        offscreen, no display needed, then exit\n"
    "  --help                this text\n"
    "\n"
    "Exit codes: 0 success, 1 the screenshot could not be written, 2 bad usage.\n";

constexpr std::int64_t kHeadlessDemoFrames = 300;

struct PlayOptions {
  bool headless = false;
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
    const bool takesValue = flag == "--frames" || flag == "--seconds" || flag == "--data-dir" ||
                            flag == "--seed" || flag == "--screenshot";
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
    } else if (flag == "--seconds") {
      if (!parseSeconds(value, options.seconds) || options.seconds <= 0.0) {
        error = "--seconds wants a number of seconds above 0, not '" + value + "'";
        return false;
      }
    } else if (flag == "--data-dir") {
      if (value.empty()) {
        error = "--data-dir wants a folder";
        return false;
      }
      options.dataDir = value;
    } else {
      if (value.empty()) {
        error = "--screenshot wants a file name";
        return false;
      }
      options.screenshot = value;
    }
  }
  return true;
}

bool hasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Activates scene 0 in a start-up frame of zero length, so the first frame of play runs with
// the scene in place (its create and enable steps done, its start steps due).
void startFirstScene(Engine& engine) {
  engine.loadScene(0);
  engine.frame(0.0);
}

int runHeadless(Engine& engine, const PlayOptions& options) {
  HeadlessBackend backend(engine);
  RunLimits limits{options.frames, options.seconds};
  if (limits.frames < 0 && limits.realSeconds < 0.0) limits.frames = kHeadlessDemoFrames;
  const std::int64_t frames = backend.run(limits);
  engine.quit();
  std::cerr << "mirendal play: ran " << frames << " frames headless\n";
  return 0;
}

int runScreenshot(Engine& engine, const PlayOptions& options) {
  HeadlessBackend backend(engine);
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
  content::registerGameLayers(engine.layers());
  content::registerPlaceholderScenes(engine);
  startFirstScene(engine);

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
  window->run({options.frames, options.seconds});
  engine.quit();
  return 0;
}

}  // namespace mir::app

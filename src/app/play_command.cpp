// `mirendal play`: runs the game in a window, or headless without one.

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/data_folder.h"
#include "app/options.h"
#include "app/replays.h"
#include "content/game_scenes.h"
#include "content/level_templates.h"
#include "content/play_session.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/pose_memory.h"
#include "platform/backend/quit_signals.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/clients/link_handover.h"
#include "platform/clients/local_push.h"
#include "platform/clients/service_clients.h"
#include "platform/clients/services_setting.h"
#include "platform/codec/utf8.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "platform/engine/log_file.h"
#include "progress/save_data.h"

namespace mir::app {

namespace {

constexpr const char* kPlayAbout =
    "Plays the game in a window, from the first scene through the menu. Without a display\n"
    "(neither DISPLAY nor WAYLAND_DISPLAY set) it says so and runs the headless demo instead.";

constexpr const char* kPlayFooter =
    "The input script of a headless run (--inputs) has one action a line,\n"
    "'<seconds> <control> <press|release|click>', the control being left, right, jump,\n"
    "attack, pause, the name of a button in the scene, or key:NAME or pad:NAME for a key or a\n"
    "controller button through the data folder's controls (controls.json: key:K, pad:a,\n"
    "key:Keypad_Enter); '<seconds> <name> type <text>' types the rest of the line into the\n"
    "text input of that name; '#' starts a comment; seconds count from the level's start (from\n"
    "the menu's first frame with --menu). Without it the heroine\n"
    "walks right and attacks once a second (with --menu nothing is clicked).\n"
    "\n"
    "A replay (--record-demo) holds the version, the seed, the level, the save the run started\n"
    "from, every frame's length and every input with its frame; --play-demo plays it back in\n"
    "the window or headless to the same summary, log and saved record, in a data folder\n"
    "without a save (--data-dir, else a scratch folder). Only the version that wrote a replay\n"
    "plays it. Every run also keeps its last attempt's replay in the data folder\n"
    "(replays/last_attempt.replay) for problem reports.\n"
    "\n"
    "Exit codes: 0 success, 1 the game did not reach the level or the screenshot could not be\n"
    "written, 2 bad usage or an unreadable input script.";

// The longest run asked for: a day of frames, or a day of seconds.
constexpr long long kMaxFrames = 24LL * 60 * 60 * 60;
constexpr double kMaxSeconds = 24.0 * 60 * 60;

// An input script is typed or recorded by hand: a few megabytes is far more than any run needs.
constexpr std::size_t kInputScriptMaxBytes = 4 * 1024 * 1024;

constexpr std::int64_t kHeadlessDemoFrames = 300;
constexpr int kDemoLevel = 1;

struct PlayOptions {
  bool headless = false;
  bool json = false;
  bool menu = false;
  int level = -1;  // none given
  std::string inputs;
  std::int64_t frames = -1;
  double seconds = -1.0;
  std::string dataDir;
  std::uint64_t seed = 0;
  std::string screenshot;
  std::string services;  // none given: the settings file decides
  std::string openLink;  // the deep link the game was started with (mirendal open)
  // The window.
  bool fullScreen = false;
  bool window = false;
  std::string geometry;  // WIDTHxHEIGHT
  bool disableSound = false;
  bool disableMusic = false;
  bool showFps = false;
  bool verbose = false;
  std::string recordDemo;
  std::string playDemo;
};

// "1280x720" as a width and a height of at least 320 x 200.
bool parseGeometry(const std::string& text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  long long w = 0;
  long long h = 0;
  if (!parseWhole(text.substr(0, x), w) || !parseWhole(text.substr(x + 1), h)) return false;
  if (w < 320 || h < 200 || w > 16384 || h > 16384) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

CLI::Validator geometryChoice() {
  return CLI::Validator(
      [](std::string& value) {
        int w = 0;
        int h = 0;
        return parseGeometry(value, w, h)
                   ? std::string()
                   : "wants WIDTHxHEIGHT from 320x200 to 16384x16384, not '" + value + "'";
      },
      "WIDTHxHEIGHT");
}

int usageError(const std::string& message) {
  std::cerr << "mirendal play: " << message << " (see mirendal play --help)\n";
  return 2;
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
    if (options.menu) return true;  // the menus wait for clicks
    const double seconds =
        limits.realSeconds >= 0.0 ? limits.realSeconds : static_cast<double>(limits.frames) / 60.0;
    script = content::demoScript(seconds);
    return true;
  }
  std::string text;
  std::string why;
  if (!readFile(options.inputs, text, kInputScriptMaxBytes, why)) {
    error = options.inputs + ": " + why;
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
  RunRecording recording(engine, backend, options.level, false, options.recordDemo);
  content::PlaySession session(engine, backend);
  // A quit signal before the level is reached ends the run the way a closed window does.
  const auto stopped = [&engine] {
    engine.quit();
    std::cerr << "mirendal play: stopped by signal " << quitSignal() << "\n";
    return 0;
  };
  if (!session.reachMenu()) {
    if (quitSignalled()) return stopped();
    std::cerr << "mirendal play: the menu scene did not come up\n";
    return 1;
  }
  // A menu run stays in the menus; only its script's clicks start a level.
  const int level = options.level >= 0 ? options.level : kDemoLevel;
  if (!options.menu && !session.enterLevel(level)) {
    std::cerr << "mirendal play: level " << level << " did not start\n";
    return 1;
  }
  const std::int64_t frames = session.play(script, limits);
  for (const std::string& miss : session.missed())
    std::cerr << "mirendal play: no button for the scripted action " << miss << "\n";
  if (options.json) std::cout << content::summaryJson(content::summarize(engine, frames)) << "\n";
  const bool kept = recording.finish(error);
  engine.quit();
  if (quitSignalled()) std::cerr << "mirendal play: stopped by signal " << quitSignal() << "\n";
  std::cerr << "mirendal play: ran " << frames << " frames headless\n";
  if (!kept) {
    std::cerr << "mirendal play: " << error << "\n";
    return 1;
  }
  return 0;
}

// Activates scene 0 in a start-up frame of zero length, so the first frame of play runs with
// the scene in place (its create and enable steps done, its start steps due).
void startFirstScene(Backend& backend) {
  backend.engine().loadScene(0);
  backend.runFrame(0.0);
}

// In a window or for a screenshot: once the menu is up, starts the level asked for.
void enterLevelIfAsked(Backend& backend, const PlayOptions& options) {
  if (options.level < 0) return;
  Engine& engine = backend.engine();
  for (int i = 0; i < 600 && engine.activeSceneName() != content::kMenuScene; ++i)
    if (!backend.step()) return;
  if (ReplayRecorder* recorder = backend.recorder()) recorder->level(options.level);
  content::startLevelFromMap(options.level);
}

// The window's settings: its remembered size in the data folder, the player's sound switch,
// and the sounds of the heroine's and the enemies' animation triggers.
SdlWindowConfig windowConfig(const Engine& engine, const PlayOptions& options) {
  SdlWindowConfig config;
  config.settingsFile = engine.dataFolder() / "window.json";
  if (options.fullScreen) config.mode = WindowMode::FullScreen;
  if (options.window) config.mode = WindowMode::Window;
  config.sizeGiven = parseGeometry(options.geometry, config.width, config.height);
  config.sound = !options.disableSound;
  config.music = !options.disableMusic;
  config.showFps = options.showFps;
  config.soundOn = [] { return !saveData::Instance || saveData::Instance->mData.sound; };
  config.cues = {{"jump", "Player", "sounds/jump"},  {"attack", "Player", "sounds/swing"},
                 {"hurt", "", "sounds/hit"},         {"death", "Player", "sounds/heroineDeath"},
                 {"death", "", "sounds/enemyDeath"}, {"respawn", "Player", "sounds/revive"}};
  return config;
}

// A screenshot is drawn at the size --geometry gives (1280x720 without it).
void screenshotSize(HeadlessBackend& backend, const PlayOptions& options) {
  int w = 0;
  int h = 0;
  if (parseGeometry(options.geometry, w, h))
    backend.setScreenSize({static_cast<float>(w), static_cast<float>(h)});
}

// Writes the picture of the engine's frame; 0, or 1 when it cannot be written.
int writeScreenshot(Engine& engine, const PlayOptions& options, const DrawOptions& draw) {
  std::string error;
  const bool written = saveScreenshot(engine, options.screenshot, error, kDefaultFontPath, draw);
  engine.quit();
  if (!written) {
    std::cerr << "mirendal play: " << error << "\n";
    return 1;
  }
  std::cerr << "mirendal play: wrote " << options.screenshot << "\n";
  return 0;
}

// A picture of the menus after the script's clicks (the map, the shop, ...).
int runMenuScreenshot(Engine& engine, const PlayOptions& options) {
  RunLimits limits{options.frames < 0 ? 1 : options.frames, options.seconds};
  std::vector<content::InputAction> script;
  std::string error;
  if (!loadScript(options, limits, script, error)) return usageError(error);
  HeadlessBackend backend(engine);
  screenshotSize(backend, options);
  content::PlaySession session(engine, backend);
  if (!session.reachMenu()) {
    std::cerr << "mirendal play: the menu scene did not come up\n";
    return 1;
  }
  session.play(script, limits);
  for (const std::string& miss : session.missed())
    std::cerr << "mirendal play: no button for the scripted action " << miss << "\n";
  return writeScreenshot(engine, options, DrawOptions{});
}

// A picture of a level after its script's actions (seconds from the level's start), the poses
// following every frame.
int runScriptedLevelScreenshot(Engine& engine, const PlayOptions& options) {
  RunLimits limits{options.frames < 0 ? 1 : options.frames, options.seconds};
  std::vector<content::InputAction> script;
  std::string error;
  if (!loadScript(options, limits, script, error)) return usageError(error);
  HeadlessBackend backend(engine);
  screenshotSize(backend, options);
  content::PlaySession session(engine, backend);
  const int level = options.level >= 0 ? options.level : kDemoLevel;
  if (!session.reachMenu() || !session.enterLevel(level)) {
    std::cerr << "mirendal play: level " << level << " did not start\n";
    return 1;
  }
  PoseMemory poses;
  std::size_t next = 0;
  for (std::int64_t frame = 0; limits.frames < 0 || frame < limits.frames; ++frame) {
    if (limits.realSeconds >= 0.0 && session.levelSeconds() >= limits.realSeconds) break;
    while (next < script.size() && script[next].time <= session.levelSeconds() + 1e-9)
      if (!session.apply(script[next++]))
        std::cerr << "mirendal play: no button for the scripted action '"
                  << printableExcerpt(script[next - 1].control) << "'\n";
    const bool goOn = session.step();
    poses.observe(engine);
    if (!goOn) break;
  }
  DrawOptions draw;
  draw.poses = &poses;
  draw.hideTouchControls = true;
  return writeScreenshot(engine, options, draw);
}

int runScreenshot(Engine& engine, const PlayOptions& options) {
  if (options.menu) return runMenuScreenshot(engine, options);
  if (!options.inputs.empty()) return runScriptedLevelScreenshot(engine, options);
  HeadlessBackend backend(engine);
  screenshotSize(backend, options);
  startFirstScene(backend);
  enterLevelIfAsked(backend, options);
  // The poses of the pictures follow the triggers of every frame, as in the window.
  PoseMemory poses;
  const RunLimits limits{options.frames < 0 ? 1 : options.frames, options.seconds};
  const std::int64_t limitNs = std::llround(limits.realSeconds * 1e9);
  const double startSeconds = backend.realSecondsRun();
  for (std::int64_t frames = 0; limits.frames < 0 || frames < limits.frames; ++frames) {
    if (limits.realSeconds >= 0.0 &&
        std::llround((backend.realSecondsRun() - startSeconds) * 1e9) >= limitNs)
      break;
    const bool goOn = backend.step();
    poses.observe(engine);
    if (!goOn) break;
  }
  DrawOptions draw;
  draw.poses = &poses;
  draw.hideTouchControls = true;
  return writeScreenshot(engine, options, draw);
}

// The game's log in the data folder; on stderr its warnings and errors, or all with --verbose.
void keepLog(Engine& engine, const PlayOptions& options) {
  LogRoute route;
  route.folder = engine.dataFolder();
  route.verbose = options.verbose;
  routeLog(engine.log(), route);
}

// The online-service clients of the run: the settings file's choice, or --services.
void installServices(Engine& engine, const PlayOptions& options) {
  std::string warning;
  ServicesSetting setting = ServicesSetting::read(ServicesSetting::settingsFile(), warning);
  if (!warning.empty()) std::cerr << "mirendal play: " << warning << "\n";
  std::string error;
  if (!options.services.empty()) setting.choose(options.services, error);  // checked by CLI11
  ServiceClients& clients =
      ServiceClients::install(engine, ServiceClients::make(setting, engine.dataFolder()));
  // Quitting waits a moment for the server, so the quit's cloud write and an achievement
  // unlocked at the end reach it before the clients stop.
  ServiceClients::settleOnQuit(engine);
  // The link the game was started with waits for the deep-link listener of the menu.
  if (!options.openLink.empty())
    if (auto* links = dynamic_cast<LocalDeepLinks*>(clients.deepLinks.get()))
      links->receive(options.openLink);
}

// While a window runs, `mirendal open URL` hands its links to this game.
std::unique_ptr<LinkHandover> listenForLinks(Engine& engine) {
  auto* links = dynamic_cast<LocalDeepLinks*>(ServiceClients::of(engine).deepLinks.get());
  if (links == nullptr || engine.dataFolder().empty()) return nullptr;
  return std::make_unique<LinkHandover>(
      LinkHandover::socketPath(engine.dataFolder()), "mirendal",
      [links](const std::string& url) { links->receive(url); },
      [&log = engine.log()](const std::string& line) { log.write(line); });
}

// "local" or an http(s) server address.
CLI::Validator servicesChoice() {
  return CLI::Validator(
      [](std::string& value) {
        ServicesSetting check;
        std::string error;
        return check.choose(value, error) ? std::string() : error;
      },
      "local|URL");
}

// The run itself, in the way the options ask: a screenshot, headless, or in a window.
int runGame(Engine& engine, const PlayOptions& options) {
  std::string error;
  if (!options.screenshot.empty()) return runScreenshot(engine, options);
  if (options.headless) return runHeadless(engine, options);
  if (!hasDisplay()) {
    std::cerr << "mirendal play: no display: running the headless demo\n";
    return runHeadless(engine, options);
  }
  std::unique_ptr<SdlBackend> window =
      SdlBackend::open(engine, windowConfig(engine, options), error);
  if (!window) {
    std::cerr << "mirendal play: cannot open the window (" << error
              << "): running the headless demo\n";
    return runHeadless(engine, options);
  }
  const std::unique_ptr<LinkHandover> handover = listenForLinks(engine);
  RunRecording recording(engine, *window, options.level, true, options.recordDemo);
  startFirstScene(*window);
  enterLevelIfAsked(*window, options);
  window->run({options.frames, options.seconds});
  const bool kept = recording.finish(error);
  engine.quit();
  if (!kept) {
    std::cerr << "mirendal play: " << error << "\n";
    return 1;
  }
  return 0;
}

int runPlay(const PlayOptions& options) {
  if (options.frames >= 0 && options.seconds > 0.0)
    return usageError("give --frames or --seconds, not both");
  if (options.menu && !options.headless && options.screenshot.empty())
    return usageError("--menu runs headless: add --headless");
  std::string error;
  if (!options.recordDemo.empty() && !canWriteReplay(options.recordDemo, error))
    return usageError(error);
  if (!options.playDemo.empty()) {
    DemoPlayback playback;
    playback.file = options.playDemo;
    playback.dataDir = options.dataDir;
    playback.window = !options.headless && hasDisplay();
    playback.json = options.json;
    playback.prepare = [&options](Engine& engine) {
      keepLog(engine, options);
      installServices(engine, options);
      content::registerGameScenes(engine);
    };
    playback.openWindow = [&options](Engine& engine, std::string& why) {
      return SdlBackend::open(engine, windowConfig(engine, options), why);
    };
    installQuitSignalHandlers();
    return playDemo(playback);
  }
  EngineConfig config;
  config.seed = options.seed;
  config.dataFolder =
      options.dataDir.empty() ? defaultDataFolder() : std::filesystem::path(options.dataDir);
  if (!checkDataFolder(config.dataFolder, error) || !checkContentFolder(error))
    return usageError(error);
  // Held to the end of the run: a second game on this folder is refused.
  const std::unique_ptr<DataFolderLock> lock = DataFolderLock::take(config.dataFolder, error);
  if (!lock) return usageError(error);
  installQuitSignalHandlers();
  Engine engine(config);
  keepLog(engine, options);
  installServices(engine, options);
  content::registerGameScenes(engine);

  const int code = runGame(engine, options);
  // A run whose progress did not reach the save file does not end as a success.
  if (const std::string unsaved = unsavedProgressLine(engine); !unsaved.empty()) {
    std::cerr << "mirendal play: " << unsaved << "\n";
    return code == 0 ? 1 : code;
  }
  return code;
}

}  // namespace

Command addPlayCommand(CLI::App& app) {
  auto options = std::make_shared<PlayOptions>();
  PlayOptions& o = *options;
  CLI::App* play = app.add_subcommand("play", kPlayAbout);
  play->footer(kPlayFooter);
  play->add_flag("--headless", o.headless,
                 "run without a window: frames of 1/60 s, the same on every run. The loader "
                 "brings up the menu, then the level starts the way a level button starts it");
  CLI::Option* level =
      play->add_option("--level", o.level, "start level N once the menu is up (default 1)")
          ->check(wholeNumber(1, content::kLevelCount, "a level number"));
  play->add_flag("--menu", o.menu,
                 "headless: stay in the menus from the first scene on; no level is started "
                 "but by the script's clicks (\"L7\" on \"Maps\" starts level 7)")
      ->excludes(level);
  play->add_option("--inputs", o.inputs, "the input script of a headless run (see below)")
      ->check(pathName());
  play->add_option("--frames", o.frames, "stop after N frames of the level (headless: 300)")
      ->check(wholeNumber(0, kMaxFrames));
  play->add_option("--seconds", o.seconds, "stop after S seconds of real frame time in the level")
      ->check(secondsUpTo(kMaxSeconds));
  play->add_flag("--json", o.json, "end a headless run with a summary of the attempt on stdout");
  play->add_option("--data-dir", o.dataDir,
                   "the persistent data folder (default: ~/.local/share/mirendal)")
      ->check(pathName());
  play->add_option("--seed", o.seed, "seed of the random source (default 0)")->check(seedNumber());
  play->add_option("--screenshot", o.screenshot,
                   "draw one frame (after --frames N frames, default 1) into a PNG, offscreen, "
                   "no display needed, then exit; --inputs plays a script first (with --menu "
                   "in the menus, otherwise in the level)")
      ->check(outputFile());
  play->add_option("--services", o.services,
                   "the online services: \"local\" (in-process stand-ins, no network; analytics "
                   "events wait in the data folder) or the game server's address, "
                   "http://host:port (default: data/settings/services.json)")
      ->check(servicesChoice());
  play->add_option("--open-link", o.openLink,
                   "a deep link the game was opened with (mirendal open URL passes it); the game "
                   "logs it and starts no action");
  CLI::Option* full =
      play->add_flag("--fullscreen", o.fullScreen, "open the window full screen (F11 toggles)");
  play->add_flag("--window", o.window, "open a window, not full screen")->excludes(full);
  play->add_option("--geometry", o.geometry,
                   "the window's size, WIDTHxHEIGHT (default: the size it had last time, "
                   "kept in the data folder, or 1280x720); with --screenshot the picture's")
      ->check(geometryChoice());
  play->add_flag("--disable-sound", o.disableSound,
                 "no sound effects in this run (the saved sound switch stays as it is)");
  play->add_flag("--disable-music", o.disableMusic,
                 "no music in this run (the saved music switch stays as it is)");
  play->add_flag("--show-fps", o.showFps, "show frames per second and the frame time");
  play->add_flag("--verbose", o.verbose,
                 "show every line of the game's log on stderr, not only its warnings and errors "
                 "(every line is kept in mirendal.log in the data folder, with the last runs' "
                 "in mirendal.1.log to mirendal.4.log)");
  play->add_option("--record-demo", o.recordDemo,
                   "write the run to FILE as a replay (window or headless; see below)")
      ->check(outputFile());
  CLI::Option* playDemo =
      play->add_option("--play-demo", o.playDemo,
                       "play the replay in FILE back, in the window or --headless")
          ->check(pathName());
  for (const char* own : {"--level", "--inputs", "--frames", "--seconds", "--seed", "--screenshot",
                          "--record-demo", "--menu"})
    playDemo->excludes(play->get_option(own));
  return {play, [options] { return runPlay(*options); }};
}

}  // namespace mir::app

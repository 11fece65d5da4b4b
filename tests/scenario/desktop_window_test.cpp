// The real window under a virtual X server (Xvfb, started by the test): keys sent through SDL's
// event queue walk the heroine, a game controller plugged in while the game runs pauses and
// resumes it, fingers hold two on-screen controls at once, the on-screen controls hide after
// keyboard input, and losing the focus pauses the game.

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "content/game_scenes.h"
#include "flow/level_manager.h"
#include "platform/backend/sdl/mix_limiter.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/backend/settings.h"
#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "play/completed_level_trigger.h"
#include "play/enemy.h"
#include "play/player.h"
#include "progress/save_data.h"
#include "support/game_instances.h"

namespace {

/// A private X server for the test on a display number of its own: tests of several programs
/// start theirs side by side, so each tries numbers spread by its process id until one is
/// free, and Xvfb tells through a pipe when it listens.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt)
      start(100 + static_cast<int>((static_cast<unsigned>(getpid()) * 7u +
                                    static_cast<unsigned>(attempt) * 37u) %
                                   800u));
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  [[nodiscard]] const std::string& display() const { return display_; }
  /// Points this process's SDL at the display, with its X11 driver and no sound device.
  void useInThisProcess() const {
    setenv("DISPLAY", display_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }

 private:
  // Starts Xvfb on display `number`; keeps it when it came up.
  void start(int number) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const std::string display = ":" + std::to_string(number);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
             "1280x800x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string got;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') got += c;
    close(fds[0]);
    if (got.empty()) {  // the number was taken (or Xvfb is missing): that server has ended
      if (pid > 0) waitpid(pid, nullptr, 0);
      return;
    }
    pid_ = pid;
    display_ = ":" + got;
  }

  pid_t pid_ = -1;
  std::string display_;
};

void push(const SDL_Event& e) {
  SDL_Event copy = e;
  ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
}

SDL_Event key(bool down, SDL_Keycode code) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = code;
  return e;
}

SDL_Event finger(bool down, SDL_FingerID id, mir::Vec2 at, mir::Vec2 screen) {
  SDL_Event e{};
  e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
  e.tfinger.fingerId = id;
  e.tfinger.x = at.x / screen.x;
  e.tfinger.y = at.y / screen.y;
  return e;
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display.display().empty())
        << "Xvfb did not start: scripts/setup installs it (package xvfb)";
    display.useInThisProcess();
    test::resetGameInstances();
    folder = test::makeTempFolder("mirendal-window");
    engine = test::makeQuietEngine(folder);
    content::registerGameScenes(*engine);
    mir::SdlWindowConfig config;
    config.width = 960;
    config.height = 540;
    config.sizeGiven = true;
    config.mode = mir::WindowMode::Window;
    config.settingsFile = folder / "window.json";
    std::string error;
    window = mir::SdlBackend::open(*engine, config, error);
    ASSERT_TRUE(window) << error;
    engine->loadScene(0);
    engine->frame(0.0);
  }
  void TearDown() override {
    if (engine) engine->quit();
    window.reset();
  }

  // Runs frames until `done` holds; false when it did not within `frames`.
  template <class Condition>
  bool runUntil(Condition done, int frames) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      if (!window->step()) return false;
    }
    return done();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(window->step());
  }
  [[nodiscard]] float heroineX() const {
    const Player* p = Player::Instance.get();
    return p != nullptr ? p->object().position().x : 0.0f;
  }
  [[nodiscard]] bool paused() const { return engine->clock().timeScale() == 0.0f; }
  [[nodiscard]] mir::Vec2 centreOf(const char* button) const {
    const mir::Object* o = engine->find(button);
    const mir::Button* b = o != nullptr ? o->get<mir::Button>() : nullptr;
    return b != nullptr ? b->screenRect().centre() : mir::Vec2{};
  }
  void enterLevel() {
    ASSERT_TRUE(runUntil([&] { return engine->activeSceneName() == content::kMenuScene; }, 600));
    content::startLevelFromMap(1);
    ASSERT_TRUE(runUntil([&] { return Player::Instance && LevelManager::Instance; }, 600));
    // Alone in the level, so nothing but the test's input changes the attempt.
    for (Enemy* e : engine->findComponents<Enemy>()) engine->remove(e->object());
    for (CompletedLevelTrigger* t : engine->findComponents<CompletedLevelTrigger>())
      engine->remove(t->object());
    frames(40);  // she lands
  }

  VirtualDisplay display;
  std::filesystem::path folder;
  std::unique_ptr<mir::Engine> engine;
  std::unique_ptr<mir::SdlBackend> window;
};

TEST_F(DesktopWindow, KeysWalkHerAndAControllerPlugsInPausesAndResumes) {
  enterLevel();
  // The engine's screen is the window's drawable size.
  EXPECT_EQ(engine->screenSize().x, 960.0f);
  EXPECT_TRUE(window->touchControlsShown());

  const float start = heroineX();
  push(key(true, SDLK_RIGHT));
  frames(30);
  const float walked = heroineX();
  EXPECT_GT(walked, start + 0.5f);
  EXPECT_FALSE(window->touchControlsShown()) << "keyboard input hides the on-screen controls";
  push(key(false, SDLK_RIGHT));
  frames(10);
  const float stopped = heroineX();
  frames(20);
  EXPECT_NEAR(heroineX(), stopped, 0.05f);

  // A controller plugged in now: Start pauses, Start again resumes, the stick walks.
  const int index = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  frames(3);
  SDL_Joystick* pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(pad, nullptr) << "the plugged controller was not opened";
  auto startButton = [&](bool down) {
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, down ? 1 : 0);
    frames(3);
  };
  startButton(true);
  startButton(false);
  EXPECT_TRUE(paused());
  ASSERT_TRUE(LevelManager::Instance->PausePanel);
  EXPECT_TRUE(LevelManager::Instance->PausePanel->activeSelf());
  startButton(true);
  startButton(false);
  EXPECT_FALSE(paused());
  const float beforeStick = heroineX();
  // Back over the ground she came along.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -30000);
  frames(30);
  EXPECT_LT(heroineX(), beforeStick - 0.5f);
  // Pulled out while walking: the walk ends.
  SDL_JoystickDetachVirtual(index);
  frames(10);
  const float unplugged = heroineX();
  frames(20);
  EXPECT_NEAR(heroineX(), unplugged, 0.05f);

  // A controller event straight through SDL's queue works the same.
  ASSERT_FALSE(paused());
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.which = 4242;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_START;
  push(e);
  frames(2);
  EXPECT_TRUE(paused());
  e.type = SDL_CONTROLLERBUTTONUP;
  push(e);
  frames(2);
  e.type = SDL_CONTROLLERBUTTONDOWN;
  push(e);
  frames(2);
  EXPECT_FALSE(paused());
}

TEST_F(DesktopWindow, TwoFingersWalkAndJumpAndLosingTheFocusPauses) {
  enterLevel();
  const mir::Vec2 screen = engine->screenSize();
  push(key(true, SDLK_LEFT));
  push(key(false, SDLK_LEFT));
  frames(2);
  EXPECT_FALSE(window->touchControlsShown());

  const float start = heroineX();
  const float ground = Player::Instance->object().position().y;
  push(finger(true, 1, centreOf("RightButton"), screen));
  frames(2);
  EXPECT_TRUE(window->touchControlsShown()) << "a touch brings the on-screen controls back";
  push(finger(true, 2, centreOf("JumpButton"), screen));
  float highest = ground;
  for (int i = 0; i < 30; ++i) {
    frames(1);
    highest = std::max(highest, Player::Instance->object().position().y);
  }
  EXPECT_GT(heroineX(), start + 0.5f);
  EXPECT_GT(highest, ground + 0.5f) << "the second finger jumped while the first walked";
  push(finger(false, 2, centreOf("JumpButton"), screen));

  // The window loses the focus while the walk button is held: she stops and the game pauses.
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  push(lost);
  frames(3);
  EXPECT_TRUE(paused());
  EXPECT_TRUE(LevelManager::Instance->PausePanel->activeSelf());
  LevelManager::Instance->ResumeGame();
  frames(5);
  const float resumed = heroineX();
  frames(20);
  EXPECT_NEAR(heroineX(), resumed, 0.05f) << "no walk is left held after the focus came back";

  // The window remembers its size in the data folder.
  window.reset();
  std::ifstream kept(folder / "window.json");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"width\": 960"), std::string::npos) << text;
}

TEST_F(DesktopWindow, ArrowsMoveTheMenuFocusAndEnterClicksIt) {
  ASSERT_TRUE(saveData::Instance);
  saveData::Instance->mData.finishedBasicTutorial = true;  // no tutorial over the menu
  ASSERT_TRUE(runUntil([&] { return engine->activeSceneName() == content::kMenuScene; }, 600));
  frames(5);
  const mir::Object* play = engine->find("PlayButton");
  ASSERT_NE(play, nullptr);
  push(key(true, SDLK_DOWN));  // the first arrow puts the focus on a button
  push(key(false, SDLK_DOWN));
  frames(2);
  ASSERT_NE(window->focusedButton(), nullptr);
  // Walk the focus around until it is on "Play".
  const SDL_Keycode arrows[] = {SDLK_UP, SDLK_RIGHT, SDLK_DOWN, SDLK_LEFT};
  for (int i = 0; i < 24 && window->focusedButton() != play->get<mir::Button>(); ++i) {
    push(key(true, arrows[(i / 3) % 4]));
    push(key(false, arrows[(i / 3) % 4]));
    frames(1);
  }
  ASSERT_EQ(window->focusedButton(), play->get<mir::Button>());
  push(key(true, SDLK_RETURN));
  push(key(false, SDLK_RETURN));
  EXPECT_TRUE(runUntil([&] { return engine->activeSceneName() == content::kMapScene; }, 600));

  // F11 turns full screen on and off, also on this X server without a window manager: the
  // window covers the whole screen, and the frames are drawn at the window's size each time.
  push(key(true, SDLK_F11));
  push(key(false, SDLK_F11));
  frames(5);
  EXPECT_TRUE(window->fullScreen());
  EXPECT_EQ(window->windowSize(), (mir::Vec2{1280.0f, 800.0f})) << "the screen is 1280x800";
  EXPECT_EQ(window->drawableSize(), window->windowSize());
  EXPECT_EQ(engine->screenSize(), window->windowSize());
  push(key(true, SDLK_F11));
  push(key(false, SDLK_F11));
  frames(5);
  EXPECT_FALSE(window->fullScreen());
  EXPECT_EQ(window->windowSize(), (mir::Vec2{960.0f, 540.0f}));
  EXPECT_EQ(window->drawableSize(), (mir::Vec2{960.0f, 540.0f}));
  EXPECT_EQ(engine->screenSize(), (mir::Vec2{960.0f, 540.0f}));
}

// A controller alone: the d-pad walks the focus to the options and their controls, the south
// button presses, and the jump takes a new controller button; Back leaves a wait unchanged; a
// closed dialog gives the focus back to the control that opened it.
TEST_F(DesktopWindow, AControllerAloneReachesTheOptionsAndBindsAButton) {
  ASSERT_TRUE(saveData::Instance);
  saveData::Instance->mData.finishedBasicTutorial = true;
  ASSERT_TRUE(runUntil([&] { return engine->activeSceneName() == content::kMenuScene; }, 600));
  frames(5);
  const auto pad = [&](SDL_GameControllerButton button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = 4242;
    e.cbutton.button = static_cast<Uint8>(button);
    push(e);
    e.type = SDL_CONTROLLERBUTTONUP;
    push(e);
    frames(2);
  };
  // Moves the focus to `name` along the d-pad, then presses it: from each button the directions
  // towards the target first, then the others, as a player looking for it would.
  const auto reach = [&](const char* name) {
    const mir::Object* target = engine->find(name);
    ASSERT_NE(target, nullptr) << name;
    std::map<const mir::Button*, std::size_t> turns;
    for (int i = 0; i < 80 && window->focusedButton() != target->get<mir::Button>(); ++i) {
      const mir::Button* at = window->focusedButton();
      if (at == nullptr) {
        pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        continue;
      }
      const mir::Vec2 d = centreOf(name) - at->screenRect().centre();
      const SDL_GameControllerButton vertical =
          d.y < 0 ? SDL_CONTROLLER_BUTTON_DPAD_UP : SDL_CONTROLLER_BUTTON_DPAD_DOWN;
      const SDL_GameControllerButton horizontal =
          d.x < 0 ? SDL_CONTROLLER_BUTTON_DPAD_LEFT : SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
      std::vector<SDL_GameControllerButton> order = std::fabs(d.y) >= std::fabs(d.x)
                                                        ? std::vector{vertical, horizontal}
                                                        : std::vector{horizontal, vertical};
      for (SDL_GameControllerButton b :
           {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
            SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT})
        if (b != vertical && b != horizontal) order.push_back(b);
      // The next direction not yet taken from here (all taken: round again).
      const std::size_t taken = turns[at]++;
      pad(order[taken % order.size()]);
    }
    ASSERT_EQ(window->focusedButton(), target->get<mir::Button>()) << name << " not reached";
    pad(SDL_CONTROLLER_BUTTON_A);
  };
  reach("OptionsButton");
  ASSERT_NE(engine->find("OptionsPanel"), nullptr);
  reach("ControlsButton");
  ASSERT_NE(engine->find("ControlsPanel"), nullptr);
  reach("JumpPad");
  ASSERT_NE(engine->find("PressKeyDialog"), nullptr);
  pad(SDL_CONTROLLER_BUTTON_BACK);
  EXPECT_EQ(engine->find("PressKeyDialog"), nullptr) << "Back cancels";
  EXPECT_EQ(mir::Settings::of(*engine).bindings().pads[2], "a");
  pad(SDL_CONTROLLER_BUTTON_A);  // the focus came back to the jump's slot
  ASSERT_NE(engine->find("PressKeyDialog"), nullptr);
  pad(SDL_CONTROLLER_BUTTON_Y);
  EXPECT_EQ(engine->find("PressKeyDialog"), nullptr);
  const mir::Bindings& b = mir::Settings::of(*engine).bindings();
  EXPECT_EQ(b.actionsOf(mir::Device::Controller, "y"), std::vector{mir::Action::Jump});
  reach("CloseControlsButton");
  reach("CloseOptionsButton");
  EXPECT_EQ(engine->find("OptionsPanel"), nullptr);
  frames(1);
  EXPECT_EQ(window->focusedButton(), engine->find("OptionsButton")->get<mir::Button>())
      << "the focus is back where the options were opened";
}

// Without an audio device the game plays on, silent, and says so once.
// A window settings file that is broken, of the wrong types, or not a file at all gives the
// defaults and one line naming it; the window's next size replaces only a regular file.
TEST(DesktopWindowSettings, ABrokenSettingsFileGivesTheDefaultsAndOneLine) {
  VirtualDisplay display;
  ASSERT_FALSE(display.display().empty()) << "Xvfb did not start";
  display.useInThisProcess();
  const std::filesystem::path folder = test::makeTempFolder("mirendal-window-settings");
  const std::filesystem::path file = folder / "window.json";
  const struct {
    const char* name;
    const char* text;  // null: made below
    bool replaced;
  } cases[] = {
      {"a width as text", R"({"width":"800","height":600})", true},
      {"a fraction", R"({"width":800.5,"height":600})", true},
      {"fullScreen as a number", R"({"width":800,"height":600,"fullScreen":1})", true},
      {"an array", "[800, 600]", true},
      {"not JSON", "{\"width\": 8", true},
      {"a folder", nullptr, false},
      {"a pipe", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file);
    if (c.text != nullptr)
      std::ofstream(file) << c.text;
    else if (std::string(c.name) == "a folder")
      std::filesystem::create_directory(file);
    else
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    test::resetGameInstances();
    std::unique_ptr<mir::Engine> engine = test::makeQuietEngine(folder);
    mir::SdlWindowConfig config;
    config.settingsFile = file;
    config.mode = mir::WindowMode::Window;
    std::string error;
    std::unique_ptr<mir::SdlBackend> window = mir::SdlBackend::open(*engine, config, error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(engine->screenSize().x, 1280.0f);  // the default size
    const auto lines = engine->log().captured();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                              return l.starts_with("window settings " + file.string() + " ") &&
                                     l.ends_with("; using the defaults");
                            }),
              1);
    window.reset();
    engine.reset();
    if (c.replaced) {
      std::ifstream kept(file);
      std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
      EXPECT_NE(text.find("\"width\": 1280"), std::string::npos) << text;
    } else {
      EXPECT_FALSE(std::filesystem::is_regular_file(file));
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(DesktopWindowCommand, WithoutAnAudioDeviceTheGamePlaysSilentlyAndSaysSoOnce) {
  VirtualDisplay display;
  ASSERT_FALSE(display.display().empty()) << "Xvfb did not start";
  const char* given = std::getenv("MIRENDAL_BIN");
  const std::string bin = given != nullptr ? given : std::string(MIR_TEST_BINARY_DIR) + "/mirendal";
  const auto folder = test::makeTempFolder("mirendal-silent");
  const std::string err = (folder / "stderr.txt").string();
  const std::string line = "DISPLAY=" + display.display() +
                           " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=no-such-driver '" + bin +
                           "' play --frames 90 --data-dir '" + (folder / "data").string() +
                           "' >/dev/null 2>'" + err + "'";
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(err);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string said = "playing without sound";
  const auto first = text.find(said);
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(said, first + 1), std::string::npos) << "said more than once: " << text;
  EXPECT_EQ(text.find("running the headless demo"), std::string::npos) << "the window opened";
}

// A run recorded in the window (real frame lengths, whatever the machine gives) plays back
// headless to the same saved record.
TEST(DesktopWindowReplay, AWindowRunPlaysBackHeadlessToTheSameRecord) {
  const char* given = std::getenv("MIRENDAL_BIN");
  const std::string bin = given != nullptr ? given : std::string(MIR_TEST_BINARY_DIR) + "/mirendal";
  VirtualDisplay display;
  ASSERT_FALSE(display.display().empty()) << "Xvfb did not start";
  const std::filesystem::path folder = test::makeTempFolder("mirendal-window-replay");
  const std::string demo = (folder / "window.replay").string();
  const std::string record =
      "DISPLAY=" + display.display() + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy '" + bin +
      "' play --window --level 1 --frames 150 --data-dir '" + (folder / "window").string() +
      "' --record-demo '" + demo + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(record.c_str()), 0);
  const std::string play = "'" + bin + "' play --headless --play-demo '" + demo + "' --data-dir '" +
                           (folder / "headless").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(play.c_str()), 0);
  const auto slurp = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string saved = slurp(folder / "window" / "playerData.data");
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(saved, slurp(folder / "headless" / "playerData.data"));
  EXPECT_NE(slurp(demo).find("\"window\":true"), std::string::npos);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace

// The options screen in the window: the music volume is heard at once (the mixer's channel of
// the music), a window size and full screen reach the window at once, and the next start opens
// the window as the options left it, with both volumes in the mixer (the music's channel, a
// button's click).
TEST(DesktopWindowOptions, VolumesReachTheMixerAndTheNextStartOpensAsTheOptionsLeftIt) {
  VirtualDisplay display;
  ASSERT_FALSE(display.display().empty()) << "Xvfb did not start";
  display.useInThisProcess();
  const std::filesystem::path folder = test::makeTempFolder("mirendal-window-options");
  std::unique_ptr<mir::Engine> engine;
  std::unique_ptr<mir::SdlBackend> window;
  const auto start = [&] {
    test::resetGameInstances();
    engine = test::makeQuietEngine(folder);
    content::registerGameScenes(*engine);
    mir::SdlWindowConfig config;  // the remembered size and state
    config.settingsFile = folder / "window.json";
    std::string error;
    window = mir::SdlBackend::open(*engine, config, error);
    ASSERT_TRUE(window) << error;
    engine->loadScene(0);
    engine->frame(0.0);
    ASSERT_TRUE(saveData::Instance);
    saveData::Instance->mData.finishedBasicTutorial = true;
    for (int i = 0; i < 600 && engine->activeSceneName() != content::kMenuScene; ++i)
      ASSERT_TRUE(window->step());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(window->step());
  };
  const auto click = [&](const std::string& name) {
    mir::Object* o = engine->find(name);
    ASSERT_NE(o, nullptr) << name << " is not shown";
    const mir::Ref<mir::Button> button = o->get<mir::Button>();
    engine->postInput([button] {
      if (mir::Button* b = button.get()) b->click();
    });
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(window->step());
  };

  start();
  const int full = window->mixerVolume("music/menu");
  ASSERT_GT(full, 0) << "the menu's music plays";
  click("OptionsButton");
  for (int i = 0; i < 5; ++i) click("MusicVolumeDown");
  EXPECT_NEAR(window->mixerVolume("music/menu"), full / 2, 1) << "heard at once";
  for (int i = 0; i < 8; ++i) click("EffectsVolumeDown");
  click("Size960x540");
  EXPECT_EQ(window->windowSize(), (mir::Vec2{960.0f, 540.0f}));
  EXPECT_EQ(engine->screenSize(), (mir::Vec2{960.0f, 540.0f}));
  click("FullScreenButton");
  EXPECT_TRUE(window->fullScreen());
  EXPECT_EQ(window->windowSize(), (mir::Vec2{1280.0f, 800.0f})) << "the screen is 1280x800";
  window.reset();
  engine.reset();

  start();
  EXPECT_TRUE(window->fullScreen());
  EXPECT_EQ(window->windowSize(), (mir::Vec2{1280.0f, 800.0f}));
  EXPECT_EQ(window->windowPlace(), (mir::Vec2{0.0f, 0.0f})) << "it covers the screen";
  EXPECT_NEAR(window->mixerVolume("music/menu"), full / 2, 1);
  click("OptionsButton");
  click("FullScreenButton");
  EXPECT_FALSE(window->fullScreen());
  EXPECT_EQ(window->windowSize(), (mir::Vec2{960.0f, 540.0f})) << "the size the options chose";
  // A button pressed from the keyboard clicks at the effects volume.
  for (const SDL_Keycode code : {SDLK_DOWN, SDLK_RETURN}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = code;
    SDL_PushEvent(&e);
    ASSERT_TRUE(window->step());
  }
  EXPECT_EQ(window->startVolume("sounds/click"),
            static_cast<int>(std::lround(mir::mix::kCueVolume * 0.2f * MIX_MAX_VOLUME)));
  window.reset();
  engine.reset();
  std::filesystem::remove_all(folder);
}

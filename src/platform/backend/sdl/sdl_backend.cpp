#include "platform/backend/sdl/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "platform/backend/draw_list.h"
#include "platform/backend/input.h"
#include "platform/backend/pose_memory.h"
#include "platform/backend/replay.h"
#include "platform/backend/sdl/sdl_painter.h"
#include "platform/backend/sdl/sdl_sound.h"
#include "platform/backend/sdl/x11_window.h"
#include "platform/backend/settings.h"
#include "platform/engine/clipboard.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "platform/ui/button.h"
#include "platform/ui/text_input.h"

namespace mir {

namespace {

/// The desktop's clipboard through SDL (while SDL's video is up; afterwards it only refuses).
class SdlClipboard final : public Clipboard {
 public:
  bool setText(const std::string& text) override {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0;
  }
  [[nodiscard]] std::string text() const override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return {};
    char* raw = SDL_GetClipboardText();
    std::string out = raw != nullptr ? raw : "";
    SDL_free(raw);
    return out;
  }
};
/// Stick travel that walks, and the smaller travel under which the walk ends again.
constexpr Sint16 kStickOn = 16000;
constexpr Sint16 kStickOff = 9000;
/// The pointer id of the mouse (fingers use their own ids).
constexpr long long kMouse = -1;

// The name a key has in the bindings (SDL's own name; "" for a key without one).
std::string keyName(SDL_Keycode code) {
  const char* name = SDL_GetKeyName(code);
  return name != nullptr ? name : "";
}

// The name a controller button has in the bindings.
std::string padName(SDL_GameControllerButton button) {
  const char* name = SDL_GameControllerGetStringForButton(button);
  return name != nullptr ? name : "";
}

// A holder of a logical key: a keyboard key, or a controller's button or stick direction.
long long controllerHolder(SDL_JoystickID id, int part) {
  return (1LL << 40) + static_cast<long long>(id) * 512 + part;
}

}  // namespace

struct SdlBackend::Impl {
  SdlWindowConfig config;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlPainter> painter;
  std::unique_ptr<SdlSound> sound;
  Input* input = nullptr;
  Settings* settings = nullptr;
  bool vsync = false;
  // Writes down what is posted to the engine (set for each poll); null when nothing records.
  ReplayRecorder* recorder = nullptr;
  // Only shows frames: a replay plays back.
  bool showOnly = false;
  Uint64 lastFrame = 0;
  // What holds each logical key down, so two keys or pads of one meaning release together.
  std::array<std::set<long long>, kKeyCount> holders;
  // The button each pointer (the mouse, every finger) holds.
  std::map<long long, Ref<Button>> pointers;
  Ref<TextInput> focused;
  Ref<Button> focusButton;
  // The focus that dialogs took over, the latest last: each is given back when what covered it
  // closes, so a player on a controller is back on the control that opened the dialog.
  std::vector<Ref<Button>> focusBehind;
  bool touchShown = true;
  std::map<SDL_JoystickID, SDL_GameController*> controllers;
  PoseMemory poses;
  DrawCache drawCache;  // the sprites and widget objects found for the last frames
  bool fullScreen = false;
  bool coveredByHand = false;  // full screen as a borderless window over the screen
  int windowedW = 0;
  int windowedH = 0;
  double frameSecondsAverage = 0.0;
  double drawSecondsAverage = 0.0;
  bool videoUp = false;

  ~Impl() {
    painter.reset();
    sound.reset();
    for (auto& [id, pad] : controllers) SDL_GameControllerClose(pad);
    if (focused) SDL_StopTextInput();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Window coordinates to drawable pixels (they differ on high-density displays).
  [[nodiscard]] Vec2 toPixels(float x, float y) const {
    int ww = 0;
    int wh = 0;
    int pw = 0;
    int ph = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &pw, &ph);
    const float sx = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(ph) / static_cast<float>(wh) : 1.0f;
    return {x * sx, y * sy};
  }
  // A finger's place (0..1 across the window) in drawable pixels.
  [[nodiscard]] Vec2 fingerPixels(float fx, float fy) const {
    int pw = 0;
    int ph = 0;
    SDL_GetRendererOutputSize(renderer, &pw, &ph);
    return {fx * static_cast<float>(pw), fy * static_cast<float>(ph)};
  }

  void updateScreenSize(Engine& engine) {
    int w = 0;
    int h = 0;
    if (!showOnly && SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w > 0 && h > 0) {
      const Vec2 size{static_cast<float>(w), static_cast<float>(h)};
      if (recorder != nullptr) recorder->screen(size);
      engine.setScreenSize(size);
    }
    if (!fullScreen) SDL_GetWindowSize(window, &windowedW, &windowedH);
  }

  // The frame is drawn at the window's drawable size. A window's size can change without a
  // size event reaching SDL in time (full screen and back on an X server without a window
  // manager, where the server resizes the window after SDL has asked for the size): each frame
  // compares the drawable size with the engine's screen, and a difference resets the renderer's
  // viewport to the whole window and the engine's screen to its size.
  void followDrawableSize(Engine& engine) {
    if (showOnly) return;
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
    const Vec2 size{static_cast<float>(w), static_cast<float>(h)};
    SDL_Rect viewport{};
    SDL_RenderGetViewport(renderer, &viewport);
    if (viewport.w != w || viewport.h != h) SDL_RenderSetViewport(renderer, nullptr);
    if (engine.screenSize() != size) updateScreenSize(engine);
  }

  void focus(const Ref<TextInput>& target) {
    if (focused == target) return;
    if (focused && !target) SDL_StopTextInput();
    if (!focused && target) SDL_StartTextInput();
    focused = target;
  }

  void setHeld(Engine& engine, Key key, long long holder, bool down) {
    auto& held = holders[static_cast<std::size_t>(key)];
    const bool was = !held.empty();
    if (down)
      held.insert(holder);
    else
      held.erase(holder);
    const bool now = !held.empty();
    if (was == now) return;
    Input* in = input;
    if (recorder != nullptr) recorder->key(key, now);
    engine.postInput([in, key, now] { in->setKey(key, now); });
  }

  // Lets go of the button a pointer holds; `click` when it was let go on the button.
  void releasePointer(Engine& engine, long long pointer, bool click) {
    auto it = pointers.find(pointer);
    if (it == pointers.end()) return;
    Ref<Button> target = it->second;
    pointers.erase(it);
    if (!target) return;
    if (click && target->reacts()) clickSound();
    if (recorder != nullptr) {
      recorder->button(ReplayEvent::Kind::Release, target->object());
      if (click) recorder->button(ReplayEvent::Kind::Click, target->object());
    }
    engine.postInput([target, click] {
      if (Button* b = target.get()) {
        b->release();
        if (click) b->click();
      }
    });
  }

  void pressPointer(Engine& engine, long long pointer, Vec2 at) {
    releasePointer(engine, pointer, false);
    Widget* hit = interactiveWidgetAt(engine, at, !touchShown);
    if (pointer == kMouse) focus(dynamic_cast<TextInput*>(hit));
    auto* button = dynamic_cast<Button*>(hit);
    if (button == nullptr) return;
    Ref<Button> target = button;
    pointers[pointer] = target;
    if (recorder != nullptr) recorder->button(ReplayEvent::Kind::Press, button->object());
    engine.postInput([target] {
      if (Button* b = target.get()) b->press();
    });
  }

  void liftPointer(Engine& engine, long long pointer, Vec2 at) {
    auto it = pointers.find(pointer);
    if (it == pointers.end()) return;
    const bool inside =
        it->second && interactiveWidgetAt(engine, at, !touchShown) == it->second.get();
    releasePointer(engine, pointer, inside);
  }

  // Keyboard or controller input hides the on-screen controls; a touch or click shows them.
  void showTouch(Engine& engine, bool shown) {
    if (touchShown == shown) return;
    touchShown = shown;
    if (shown) return;
    std::vector<long long> held;
    for (const auto& [pointer, button] : pointers)
      if (button && isTouchControl(button->object())) held.push_back(pointer);
    for (long long p : held) releasePointer(engine, p, false);
  }

  void loseFocus(Engine& engine) {
    for (auto& keys : holders) keys.clear();
    std::vector<long long> held;
    for (const auto& [pointer, button] : pointers) held.push_back(pointer);
    for (long long p : held) releasePointer(engine, p, false);
    Input* in = input;
    if (recorder != nullptr) recorder->focusLost();
    engine.postInput([in] { in->loseFocus(); });
  }

  // Menus take the arrows: no on-screen controls are up, or the game is paused.
  [[nodiscard]] bool menuMode(const Engine& engine) const {
    if (engine.clock().timeScale() == 0.0f) return true;
    for (const Button* b : engine.findComponents<Button>())
      if (isTouchControl(b->object())) return false;
    return true;
  }

  void moveFocus(const Engine& engine, float dx, float dy) {
    const std::vector<Button*> buttons = focusableButtons(engine);
    if (buttons.empty()) return;
    Button* current = focusButton.get();
    if (current == nullptr || std::find(buttons.begin(), buttons.end(), current) == buttons.end()) {
      if (current != nullptr && focusBehind.size() < 8) focusBehind.push_back(focusButton);
      focusButton = buttons.front();
      return;
    }
    const Vec2 from = current->screenRect().centre();
    Button* best = nullptr;
    float bestScore = 0.0f;
    for (Button* b : buttons) {
      if (b == current) continue;
      const Vec2 to = b->screenRect().centre();
      const float along = (to.x - from.x) * dx + (to.y - from.y) * dy;
      if (along <= 1.0f) continue;
      const float across = std::fabs((to.x - from.x) * dy - (to.y - from.y) * dx);
      const float score = along + 2.0f * across;
      if (best == nullptr || score < bestScore) {
        best = b;
        bestScore = score;
      }
    }
    if (best != nullptr) focusButton = best;
  }

  void activateFocus(Engine& engine) {
    Button* b = focusButton.get();
    const std::vector<Button*> buttons = focusableButtons(engine);
    if (b == nullptr || std::find(buttons.begin(), buttons.end(), b) == buttons.end()) {
      moveFocus(engine, 0.0f, 0.0f);
      return;
    }
    clickSound();
    Ref<Button> target = b;
    if (recorder != nullptr)
      for (const auto kind :
           {ReplayEvent::Kind::Press, ReplayEvent::Kind::Release, ReplayEvent::Kind::Click})
        recorder->button(kind, b->object());
    engine.postInput([target] {
      if (Button* t = target.get()) {
        t->press();
        t->release();
        t->click();
      }
    });
  }

  // A key or controller button went down or up. While the options screen waits for one, the
  // first press goes there; on menus a menu action moves the focus or presses; the play actions
  // reach the game as its logical keys (what replays write down, whatever the bindings).
  void physical(Engine& engine, Device device, const std::string& name, long long holder,
                bool down) {
    if (down && settings->catching()) {
      if (recorder != nullptr) recorder->caught(device, name);
      Settings* st = settings;
      engine.postInput([st, device, name] { st->deliver(device, name); });
      return;
    }
    const std::vector<Action> actions = settings->bindings().actionsOf(device, name);
    if (down && !actions.empty()) showTouch(engine, false);
    if (down && menuMode(engine)) {
      for (Action a : actions) {
        float dx = 0.0f;
        float dy = 0.0f;
        if (a == Action::MenuLeft) dx = -1.0f;
        if (a == Action::MenuRight) dx = 1.0f;
        if (a == Action::MenuUp) dy = -1.0f;
        if (a == Action::MenuDown) dy = 1.0f;
        if (dx != 0.0f || dy != 0.0f) {
          moveFocus(engine, dx, dy);
          return;
        }
        if (a == Action::Press) {
          activateFocus(engine);
          return;
        }
      }
    }
    for (Action a : actions)
      if (const std::optional<Key> key = gameKey(a)) setHeld(engine, *key, holder, down);
  }

  // What the options screen asked of the window: a size, full screen on or off. The window
  // remembers the result at once.
  void followWish(Engine& engine) {
    if (showOnly) return;
    const WindowWish wish = settings->takeWindowWish();
    bool changed = false;
    if (wish.size) {
      const auto [w, h] = *wish.size;
      if (w >= 320 && h >= 200 && w <= 16384 && h <= 16384) {
        windowedW = w;
        windowedH = h;
        if (!fullScreen) {
          SDL_SetWindowSize(window, w, h);
          SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        changed = true;
      }
    }
    if (wish.fullScreen && *wish.fullScreen != fullScreen) {
      toggleFullScreen(engine);
      changed = true;
    }
    if (changed) {
      if (!fullScreen) updateScreenSize(engine);
      remember();
    }
    settings->reportWindow({fullScreen, windowedW, windowedH});
  }

  void clickSound() {
    if (sound && !config.clickClip.empty()) sound->playEffect(config.clickClip);
  }

  void toggleFullScreen(Engine& engine) {
    fullScreen = !fullScreen;
    const int w = windowedW;
    const int h = windowedH;
    if (fullScreen) {
      coverScreen();
    } else if (coveredByHand) {
      coveredByHand = false;
      SDL_SetWindowBordered(window, SDL_TRUE);
    } else {
      SDL_SetWindowFullscreen(window, 0);
    }
    // Back in a window: the size it had before, whatever the screen's size was meanwhile.
    if (!fullScreen && w > 0 && h > 0) {
      SDL_SetWindowSize(window, w, h);
      SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    updateScreenSize(engine);
  }

  // Full screen. On an X server without a window manager nobody honours SDL's request, and SDL
  // would take the screen's size for a window that keeps its own: a borderless window over the
  // whole screen is full screen there.
  void coverScreen() {
    if (x11HasWindowManager(window)) {
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) != 0) {
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    coveredByHand = true;
  }

  void remember() const {
    if (config.settingsFile.empty()) return;
    nlohmann::json j;
    j["width"] = windowedW > 0 ? windowedW : config.width;
    j["height"] = windowedH > 0 ? windowedH : config.height;
    j["fullScreen"] = fullScreen;
    std::error_code ec;
    makeOwnerOnlyFolders(config.settingsFile.parent_path(), ec);
    // Only over a regular file (a broken one included) or a new name: a pipe never blocks it.
    std::string error;
    writeOutputFile(config.settingsFile, j.dump(2) + "\n", error, FileAccess::OwnerOnly);
  }
};

namespace {

// Most bytes read of the window's settings file (it holds three values).
constexpr std::size_t kWindowSettingsMaxBytes = 64 * 1024;

// The size and full-screen state the last run left, when they were kept. A file that cannot be
// read or holds something else (the wrong types, no object) gives the defaults and one line;
// it is replaced when the window next remembers its size.
void recall(Engine& engine, SdlWindowConfig& config, bool& fullScreen) {
  if (config.settingsFile.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(config.settingsFile, ec))) return;
  const auto ignored = [&](const std::string& why) {
    engine.log().write("window settings " + config.settingsFile.string() + " " + why +
                       "; using the defaults");
  };
  std::string text;
  std::string why;
  if (!readFile(config.settingsFile, text, kWindowSettingsMaxBytes, why)) return ignored(why);
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  const auto member = [&j](const char* name, bool (nlohmann::json::*is)() const noexcept) {
    return !j.contains(name) || (j[name].*is)();
  };
  if (!j.is_object() || !member("width", &nlohmann::json::is_number_integer) ||
      !member("height", &nlohmann::json::is_number_integer) ||
      !member("fullScreen", &nlohmann::json::is_boolean))
    return ignored("is not an object of a whole width and height and a true or false fullScreen");
  const auto w = j.value("width", 0LL);
  const auto h = j.value("height", 0LL);
  if (!config.sizeGiven && w >= 320 && h >= 200 && w <= 16384 && h <= 16384) {
    config.width = static_cast<int>(w);
    config.height = static_cast<int>(h);
  }
  if (config.mode == WindowMode::Remembered) fullScreen = j.value("fullScreen", false);
}

}  // namespace

SdlBackend::SdlBackend(Engine& engine, std::unique_ptr<Impl> impl)
    : Backend(engine), impl_(std::move(impl)) {
  engine.installService<Clipboard>(std::make_unique<SdlClipboard>());
}

SdlBackend::~SdlBackend() {
  if (impl_) impl_->remember();
}

std::unique_ptr<SdlBackend> SdlBackend::open(Engine& engine, const SdlWindowConfig& config,
                                             std::string& error) {
  // Fingers are handled as fingers: no mouse events made from touches, nor touches from mice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->videoUp = true;
  impl->config = config;
  bool fullScreen = config.mode == WindowMode::FullScreen;
  recall(engine, impl->config, fullScreen);
  impl->fullScreen = fullScreen;
  // A window opening full screen opens hidden at the screen's corner and is shown once it
  // covers the screen. Without a window manager it covers the screen itself (see coverScreen),
  // and there a window made at the centre keeps its place whatever SDL is asked before it is
  // first shown.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  int x = static_cast<int>(SDL_WINDOWPOS_CENTERED);
  int y = static_cast<int>(SDL_WINDOWPOS_CENTERED);
  SDL_Rect screen{};
  if (fullScreen) {
    flags |= SDL_WINDOW_HIDDEN;
    if (SDL_GetDisplayBounds(0, &screen) == 0) {
      x = screen.x;
      y = screen.y;
    }
  }
  impl->window =
      SDL_CreateWindow(config.title.c_str(), x, y, impl->config.width, impl->config.height, flags);
  if (impl->window == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(impl->window, 320, 200);
  if (fullScreen) {
    impl->coverScreen();
    SDL_ShowWindow(impl->window);
  }
  impl->windowedW = impl->config.width;
  impl->windowedH = impl->config.height;
  impl->renderer =
      SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (impl->renderer == nullptr)
    impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (impl->renderer == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(impl->renderer, &info) == 0)
    impl->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  SDL_StopTextInput();  // the keyboard goes to the game until a text input is clicked
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    std::fprintf(stderr, "mirendal: game controllers unavailable (%s)\n", SDL_GetError());
  impl->painter = std::make_unique<SdlPainter>(impl->renderer, config.fontPath);
  SoundSwitches switches;
  switches.effects = config.sound;
  switches.music = config.music;
  switches.effectsOn = config.soundOn;
  switches.musicOn = config.musicOn;
  Settings* settings = &Settings::of(engine);
  impl->settings = settings;
  switches.effectsVolume = [settings] {
    return static_cast<float>(settings->values().effectsVolume) / static_cast<float>(kVolumeMax);
  };
  switches.musicVolume = [settings] {
    return static_cast<float>(settings->values().musicVolume) / static_cast<float>(kVolumeMax);
  };
  std::string soundError;
  impl->sound = SdlSound::open(std::move(switches), soundError);
  if (!impl->sound)
    std::fprintf(stderr, "mirendal: no audio device (%s): playing without sound\n",
                 soundError.c_str());
  impl->input = &Input::of(engine);
  impl->updateScreenSize(engine);
  return std::unique_ptr<SdlBackend>(new SdlBackend(engine, std::move(impl)));
}

bool SdlBackend::pollInput() {
  Impl& s = *impl_;
  Engine& engine = engine_;
  bool open = true;
  s.recorder = recorder();
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    // A closed window, or a phone's system ending the app: quit, with the quit save.
    if (e.type == SDL_QUIT || e.type == SDL_APP_TERMINATING) {
      open = false;
      continue;
    }
    if (s.showOnly) continue;  // a replay plays: only closing the window counts
    switch (e.type) {
      case SDL_APP_WILLENTERBACKGROUND:  // a phone's app leaves the screen: as a focus loss
        s.loseFocus(engine);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) s.updateScreenSize(engine);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) s.loseFocus(engine);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Keycode code = e.key.keysym.sym;
        if (down && s.focused) {
          // A focused text input takes the keyboard; Return or Escape give it back.
          if (code == SDLK_BACKSPACE) {
            Ref<TextInput> target = s.focused;
            if (s.recorder != nullptr) s.recorder->erase(target->object());
            engine.postInput([target] {
              if (TextInput* t = target.get()) {
                std::string text = t->text();
                eraseLastCharacter(text);
                t->setText(std::move(text));
              }
            });
          } else if (code == SDLK_RETURN || code == SDLK_KP_ENTER || code == SDLK_ESCAPE) {
            s.focus(nullptr);
          }
          break;
        }
        if (e.key.repeat != 0) break;
        if (down && code == SDLK_F11) {
          s.toggleFullScreen(engine);
          break;
        }
        s.physical(engine, Device::Keyboard, keyName(code), static_cast<long long>(code), down);
        break;
      }
      case SDL_TEXTINPUT:
        if (s.focused) {
          Ref<TextInput> target = s.focused;
          std::string typed = e.text.text;
          if (s.recorder != nullptr) s.recorder->text(target->object(), typed);
          engine.postInput([target, typed] {
            if (TextInput* t = target.get()) t->setText(t->text() + typed);
          });
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
          s.showTouch(engine, true);
          s.pressPointer(
              engine, kMouse,
              s.toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
          s.liftPointer(engine, kMouse,
                        s.toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
      case SDL_FINGERDOWN:
        s.showTouch(engine, true);
        s.pressPointer(engine, static_cast<long long>(e.tfinger.fingerId),
                       s.fingerPixels(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERUP:
        s.liftPointer(engine, static_cast<long long>(e.tfinger.fingerId),
                      s.fingerPixels(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERMOTION: {
        // A finger sliding off its button lets go of it.
        const auto id = static_cast<long long>(e.tfinger.fingerId);
        auto it = s.pointers.find(id);
        if (it != s.pointers.end() && it->second &&
            !it->second->screenRect().contains(s.fingerPixels(e.tfinger.x, e.tfinger.y)))
          s.releasePointer(engine, id, false);
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
          const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
          if (s.controllers.contains(id))
            SDL_GameControllerClose(pad);
          else
            s.controllers[id] = pad;
        }
        break;
      case SDL_CONTROLLERDEVICEREMOVED: {
        const SDL_JoystickID id = e.cdevice.which;
        if (auto it = s.controllers.find(id); it != s.controllers.end()) {
          SDL_GameControllerClose(it->second);
          s.controllers.erase(it);
        }
        // What the pad held is let go.
        for (std::size_t k = 0; k < kKeyCount; ++k)
          for (int part = 0; part < 512; part += 1)
            if (s.holders[k].contains(controllerHolder(id, part)))
              s.setHeld(engine, static_cast<Key>(k), controllerHolder(id, part), false);
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        const SDL_JoystickID id = e.cbutton.which;
        const auto button = static_cast<SDL_GameControllerButton>(e.cbutton.button);
        if (down) s.showTouch(engine, false);
        s.physical(engine, Device::Controller, padName(button),
                   controllerHolder(id, e.cbutton.button), down);
        break;
      }
      case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
          const SDL_JoystickID id = e.caxis.which;
          const Sint16 v = e.caxis.value;
          const long long left = controllerHolder(id, 400);
          const long long right = controllerHolder(id, 401);
          const bool heldLeft = s.holders[static_cast<std::size_t>(Key::Left)].contains(left);
          const bool heldRight = s.holders[static_cast<std::size_t>(Key::Right)].contains(right);
          const bool wantLeft = heldLeft ? v < -kStickOff : v < -kStickOn;
          const bool wantRight = heldRight ? v > kStickOff : v > kStickOn;
          if ((wantLeft && !heldLeft) || (wantRight && !heldRight)) s.showTouch(engine, false);
          s.setHeld(engine, Key::Left, left, wantLeft);
          s.setHeld(engine, Key::Right, right, wantRight);
        }
        break;
      default:
        break;
    }
  }
  // A held button that was hidden or stopped reacting is let go (its release cannot run, but
  // the pointer no longer holds it).
  std::vector<long long> gone;
  for (const auto& [pointer, button] : s.pointers)
    if (!button || !button->reacts()) gone.push_back(pointer);
  for (long long p : gone) s.pointers.erase(p);
  return open;
}

double SdlBackend::nextFrameSeconds() {
  Impl& s = *impl_;
  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  const double target = s.config.targetFrameSeconds;
  Uint64 now = SDL_GetPerformanceCounter();
  if (s.lastFrame == 0) {
    s.lastFrame = now;
    return target;
  }
  double elapsed = static_cast<double>(now - s.lastFrame) / frequency;
  if (!s.vsync && elapsed < target) {
    SDL_Delay(static_cast<Uint32>((target - elapsed) * 1000.0));
    now = SDL_GetPerformanceCounter();
    elapsed = static_cast<double>(now - s.lastFrame) / frequency;
  }
  s.lastFrame = now;
  s.frameSecondsAverage =
      s.frameSecondsAverage <= 0.0 ? elapsed : s.frameSecondsAverage * 0.9 + elapsed * 0.1;
  return elapsed;
}

void SdlBackend::showOnly(bool on) noexcept {
  impl_->showOnly = on;
}

void SdlBackend::draw() {
  Impl& s = *impl_;
  const Uint64 start = SDL_GetPerformanceCounter();
  s.followWish(engine_);
  s.followDrawableSize(engine_);
  SdlSound* sound = s.sound.get();
  const auto& cues = s.config.cues;
  s.poses.observe(engine_, [sound, &cues](const Object& o, const std::string& trigger) {
    if (sound == nullptr) return;
    for (const SdlWindowConfig::Cue& cue : cues) {
      if (cue.trigger != trigger || (!cue.tag.empty() && !o.compareTag(cue.tag))) continue;
      sound->playEffect(cue.clip);
      return;
    }
  });
  if (sound != nullptr) sound->update(engine_);
  DrawOptions options;
  options.poses = &s.poses;
  options.cache = &s.drawCache;
  options.hideTouchControls = !s.touchShown;
  const std::vector<Button*> focusable = focusableButtons(engine_);
  const auto canFocus = [&focusable](const Button* b) {
    return b != nullptr && std::find(focusable.begin(), focusable.end(), b) != focusable.end();
  };
  // The focus is out of reach (under a dialog, or on one that closed): it stays where it is
  // until a dialog that took it over closes and gives it back.
  if (s.focusButton && !canFocus(s.focusButton.get())) {
    while (!s.focusBehind.empty() && !s.focusBehind.back()) s.focusBehind.pop_back();
    if (!s.focusBehind.empty() && canFocus(s.focusBehind.back().get())) {
      s.focusButton = s.focusBehind.back();
      s.focusBehind.pop_back();
    }
  }
  if (s.menuMode(engine_) && canFocus(s.focusButton.get())) options.focused = s.focusButton.get();
  std::string overlay;
  if ((s.config.showFps || s.settings->values().showFps) && s.frameSecondsAverage > 0.0) {
    char line[64];
    std::snprintf(line, sizeof line, "%.0f fps  %.1f ms  draw %.1f ms", 1.0 / s.frameSecondsAverage,
                  s.frameSecondsAverage * 1000.0, s.drawSecondsAverage * 1000.0);
    overlay = line;
  }
  s.painter->paint(buildDrawList(engine_, options), overlay);
  SDL_RenderPresent(s.renderer);
  const double seconds = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                         static_cast<double>(SDL_GetPerformanceFrequency());
  s.drawSecondsAverage =
      s.drawSecondsAverage <= 0.0 ? seconds : s.drawSecondsAverage * 0.9 + seconds * 0.1;
}

bool SdlBackend::touchControlsShown() const noexcept {
  return impl_->touchShown;
}

bool SdlBackend::hasSound() const noexcept {
  return impl_->sound != nullptr;
}

std::vector<std::string> SdlBackend::startedClips() const {
  return impl_->sound ? impl_->sound->started() : std::vector<std::string>{};
}

bool SdlBackend::fullScreen() const {
  return impl_->fullScreen;
}

Vec2 SdlBackend::windowSize() const {
  int w = 0;
  int h = 0;
  if (!x11WindowSize(impl_->window, w, h)) SDL_GetWindowSize(impl_->window, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 SdlBackend::windowPlace() const {
  int x = 0;
  int y = 0;
  if (!x11WindowPlace(impl_->window, x, y)) SDL_GetWindowPosition(impl_->window, &x, &y);
  return {static_cast<float>(x), static_cast<float>(y)};
}

Vec2 SdlBackend::drawableSize() const {
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(impl_->renderer, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

int SdlBackend::mixerVolume(const std::string& clip) const {
  return impl_->sound ? impl_->sound->mixerVolume(clip) : -1;
}

int SdlBackend::startVolume(const std::string& clip) const {
  return impl_->sound ? impl_->sound->startVolume(clip) : -1;
}

const Button* SdlBackend::focusedButton() const {
  return impl_->focusButton.get();
}

}  // namespace mir

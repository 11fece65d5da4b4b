#include "platform/backend/sdl/sdl_backend.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <optional>
#include <set>

#include "platform/backend/draw_list.h"
#include "platform/backend/input.h"
#include "platform/backend/sdl/sdl_painter.h"
#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/text_input.h"

namespace mir {

namespace {

std::optional<Key> keyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_LEFT:
    case SDLK_a:
      return Key::Left;
    case SDLK_RIGHT:
    case SDLK_d:
      return Key::Right;
    case SDLK_SPACE:
    case SDLK_w:
    case SDLK_UP:
      return Key::Jump;
    case SDLK_j:
    case SDLK_x:
      return Key::Attack;
    case SDLK_ESCAPE:
    case SDLK_p:
      return Key::Pause;
    default:
      return std::nullopt;
  }
}

// Removes the last UTF-8 character of `text`.
void popCharacter(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((byte & 0xC0u) != 0x80u) break;  // not a continuation byte: the character's start
  }
}

}  // namespace

struct SdlBackend::Impl {
  SdlWindowConfig config;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<SdlPainter> painter;
  Input* input = nullptr;
  bool vsync = false;
  Uint64 lastFrame = 0;
  // Physical keys held for each logical key, so two keys of one meaning release together.
  std::array<std::set<SDL_Keycode>, kKeyCount> physical;
  Ref<Button> pressed;
  Ref<TextInput> focused;

  ~Impl() {
    painter.reset();
    if (focused) SDL_StopTextInput();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Window coordinates to drawable pixels (they differ on high-density displays).
  [[nodiscard]] Vec2 toPixels(int x, int y) const {
    int ww = 0;
    int wh = 0;
    int pw = 0;
    int ph = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetRendererOutputSize(renderer, &pw, &ph);
    const float sx = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? static_cast<float>(ph) / static_cast<float>(wh) : 1.0f;
    return {static_cast<float>(x) * sx, static_cast<float>(y) * sy};
  }

  void updateScreenSize(Engine& engine) const {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) == 0 && w > 0 && h > 0)
      engine.setScreenSize({static_cast<float>(w), static_cast<float>(h)});
  }

  void focus(const Ref<TextInput>& target) {
    if (focused == target) return;
    if (focused && !target) SDL_StopTextInput();
    if (!focused && target) SDL_StartTextInput();
    focused = target;
  }
};

SdlBackend::SdlBackend(Engine& engine, std::unique_ptr<Impl> impl)
    : Backend(engine), impl_(std::move(impl)) {}

SdlBackend::~SdlBackend() = default;

std::unique_ptr<SdlBackend> SdlBackend::open(Engine& engine, const SdlWindowConfig& config,
                                             std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->config = config;
  impl->window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, config.width, config.height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (impl->window == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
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
  impl->painter = std::make_unique<SdlPainter>(impl->renderer, config.fontPath);
  impl->input = &Input::of(engine);
  impl->updateScreenSize(engine);
  return std::unique_ptr<SdlBackend>(new SdlBackend(engine, std::move(impl)));
}

bool SdlBackend::pollInput() {
  Impl& s = *impl_;
  Engine& engine = engine_;
  Input* input = s.input;
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) s.updateScreenSize(engine);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          for (auto& keys : s.physical) keys.clear();
          engine.postInput([input] { input->releaseAll(); });
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        const SDL_Keycode code = e.key.keysym.sym;
        if (down && s.focused) {
          // A focused text input takes the keyboard; Return or Escape give it back.
          if (code == SDLK_BACKSPACE) {
            Ref<TextInput> target = s.focused;
            engine.postInput([target] {
              if (TextInput* t = target.get()) {
                std::string text = t->text();
                popCharacter(text);
                t->setText(std::move(text));
              }
            });
          } else if (code == SDLK_RETURN || code == SDLK_KP_ENTER || code == SDLK_ESCAPE) {
            s.focus(nullptr);
          }
          break;
        }
        if (e.key.repeat != 0) break;
        const std::optional<Key> key = keyOf(code);
        if (!key) break;
        auto& held = s.physical[static_cast<std::size_t>(*key)];
        const bool wasHeld = !held.empty();
        if (down) {
          held.insert(code);
        } else {
          held.erase(code);
        }
        if (wasHeld != !held.empty()) {
          const Key k = *key;
          const bool nowDown = !held.empty();
          engine.postInput([input, k, nowDown] { input->setKey(k, nowDown); });
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (s.focused) {
          Ref<TextInput> target = s.focused;
          std::string typed = e.text.text;
          engine.postInput([target, typed] {
            if (TextInput* t = target.get()) t->setText(t->text() + typed);
          });
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
          Widget* hit = interactiveWidgetAt(engine, s.toPixels(e.button.x, e.button.y));
          auto* button = dynamic_cast<Button*>(hit);
          s.focus(dynamic_cast<TextInput*>(hit));
          s.pressed = button;
          if (button != nullptr) {
            Ref<Button> target = button;
            engine.postInput([target] {
              if (Button* b = target.get()) b->press();
            });
          }
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && s.pressed) {
          Ref<Button> target = s.pressed;
          const bool inside =
              interactiveWidgetAt(engine, s.toPixels(e.button.x, e.button.y)) == target.get();
          s.pressed = nullptr;
          engine.postInput([target, inside] {
            if (Button* b = target.get()) {
              b->release();
              if (inside) b->click();
            }
          });
        }
        break;
      default:
        break;
    }
  }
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
  return elapsed;
}

void SdlBackend::draw() {
  impl_->painter->paint(buildDrawList(engine_));
  SDL_RenderPresent(impl_->renderer);
}

}  // namespace mir

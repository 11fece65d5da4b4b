/*
 * Registers one scene builder, which runs later, when the engine sets the scene up, and fills it
 * with a camera, ground, a walking figure, texts and a button. The walker polls the input service
 * each frame and moves its own object. The button's click handler reaches the hidden note through
 * a Ref, and that is the one link between the objects beyond parent and child.
 */
#include "content/placeholder_scenes.h"

#include <algorithm>

#include "platform/backend/input.h"
#include "platform/engine/engine.h"
#include "platform/media/sprite.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/text.h"

namespace content {

namespace {

constexpr mir::Colour kSand{0.86f, 0.75f, 0.52f};
constexpr mir::Colour kSky{0.42f, 0.66f, 0.88f};
constexpr mir::Colour kHeroine{0.55f, 0.22f, 0.62f};

/// Walks its object left and right while the left or right key is held.
class PlaceholderWalker : public mir::Component {
  MIR_COMPONENT(PlaceholderWalker)
 public:
  // Left and right held together cancel to 0, and the early return then leaves both the position
  // and the last facing as they were.
  void onFrame() override {
    const auto* input = engine().service<mir::Input>();
    if (input == nullptr) return;
    float direction = 0.0f;
    if (input->held(mir::Key::Left)) direction -= 1.0f;
    if (input->held(mir::Key::Right)) direction += 1.0f;
    if (direction == 0.0f) return;
    mir::Object& self = object();
    self.setRotationY(direction < 0.0f ? 180.0f : 0.0f);
    mir::Vec3 p = self.position();
    // At 4 units a second a frame of 0.02 s moves 0.08 units. The clamp at 8 keeps the 0.8 wide
    // figure on the sand, which is 18 wide and so ends at 9.
    p.x = std::clamp(p.x + direction * kSpeed * deltaTime(), -kRange, kRange);
    self.setPosition(p);
  }

 private:
  static constexpr float kSpeed = 4.0f;  // world units per second
  static constexpr float kRange = 8.0f;  // how far from the middle the ground reaches
};

mir::Text& addText(mir::Object& o, const char* text, int fontSize, mir::ScreenRect rect) {
  auto& t = o.add<mir::Text>(text);
  t.setFontSize(fontSize);
  t.setRect(rect);
  return t;
}

void buildPlaceholder(mir::Engine& engine) {
  mir::Object& camera = engine.createObject("Main Camera");
  camera.setPosition({0.0f, 0.0f, -10.0f});
  camera.setTag("MainCamera");
  camera.add<mir::Camera>(5.0f).setBackground(kSky);

  mir::Object& ground = engine.createObject("Ground");
  ground.setPosition({0.0f, -4.0f, 0.0f});
  ground.setTag("Ground");
  ground.add<mir::Sprite>(kSand, mir::Vec2{18.0f, 2.0f});

  mir::Object& heroine = engine.createObject("Heroine");
  // The feet rest on the sand: -2.2 - 0.8 is -3, and the ground's top is -4 + 1, also -3.
  heroine.setPosition({-5.0f, -2.2f, 0.0f});
  heroine.add<mir::Sprite>(kHeroine, mir::Vec2{0.8f, 1.6f}).setSortingOrder(1);
  heroine.add<PlaceholderWalker>();

  mir::Object& title = engine.createObject("Title");
  addText(title, "Mirendal", 96, {{0.5f, 0.78f}, {0.0f, 0.0f}, {800.0f, 140.0f}});

  mir::Object& note = engine.createObject("Note");
  addText(note, "The levels are on their way", 36, {{0.5f, 0.3f}, {0.0f, 0.0f}, {800.0f, 60.0f}});
  note.setActive(false);

  mir::Object& play = engine.createObject("Play");
  auto& button = play.add<mir::Button>();
  button.setRect({{0.5f, 0.5f}, {0.0f, 0.0f}, {260.0f, 84.0f}});
  mir::Object& label = engine.createObject("Label", &play);
  label.add<mir::Text>("Play").setFontSize(44);
  mir::Ref<mir::Object> shown = &note;
  button.onClick().add([shown] { mir::setActive(shown, true); });
}

}  // namespace

void registerPlaceholderScenes(mir::Engine& engine) {
  engine.registerScene("Placeholder", buildPlaceholder);
}

}  // namespace content

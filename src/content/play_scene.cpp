/*
 * Assembles the objects a level is played with and wires every control to one PlayerInputManager.
 * Physics and templates are set up first, because the controller, the weapons and the kill zone
 * built afterwards rely on them. On-screen buttons call the input manager from their press and
 * release events, while a per-frame component does the same for the keyboard and also watches the
 * walk buttons. Another per-frame component resizes and fades the buttons from the player's
 * settings. The caller gets plain pointers to what was built, and the level manager, if given,
 * gets the kill-goal panel.
 */
#include "content/play_scene.h"

#include "content/play_templates.h"
#include "content/ui_kit.h"
#include "flow/level_manager.h"
#include "platform/backend/draw_list.h"
#include "platform/backend/input.h"
#include "platform/backend/settings.h"
#include "platform/physics/box_collider.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "play/camera_track.h"
#include "play/health_bar.h"
#include "play/killer.h"
#include "play/player_controller.h"
#include "play/player_input_manager.h"
#include "play/weapon_controller.h"
#include "progress/game_manager.h"

namespace content {
namespace {

/// The keyboard side of the on-screen controls.
class PlayKeys : public mir::Component {
  MIR_COMPONENT(PlayKeys)
 public:
  mir::Ref<PlayerInputManager> input;

  // Walking is driven by key edges, not by the held state, so a direction lasts until another call
  // changes it. Presses are handled before releases, and the later call has the last word within a
  // frame.
  void onFrame() override {
    const mir::Input* keys = engine().service<mir::Input>();
    PlayerInputManager* manager = input.get();
    if (keys == nullptr || manager == nullptr) return;
    using mir::Key;
    if (keys->pressedThisFrame(Key::Left)) manager->MoveLeft();
    if (keys->pressedThisFrame(Key::Right)) manager->MoveRight();
    // Letting go of one key falls back to the other if it is still down. With Left held, pressing
    // Right turns the heroine right, and releasing Right calls MoveLeft again instead of stopping
    // her.
    if (keys->releasedThisFrame(Key::Left) || keys->releasedThisFrame(Key::Right)) {
      if (keys->held(Key::Left)) {
        manager->MoveLeft();
      } else if (keys->held(Key::Right)) {
        manager->MoveRight();
      } else {
        manager->MoveReleased();
      }
    }
    if (keys->pressedThisFrame(Key::Jump)) manager->Jump();
    if (keys->pressedThisFrame(Key::Attack)) manager->Attack();
    // A walk button let go without its release (hidden or disabled while held) must not leave
    // the heroine walking.
    const bool buttonsHeld = held(leftButton) || held(rightButton);
    // This compares with the previous frame, so it runs once when the last held walk button is let
    // go. A walk key still down keeps her moving.
    if (buttonsWereHeld && !buttonsHeld && !keys->held(Key::Left) && !keys->held(Key::Right))
      manager->MoveReleased();
    buttonsWereHeld = buttonsHeld;
  }

  mir::Ref<mir::Button> leftButton;
  mir::Ref<mir::Button> rightButton;

 private:
  // A button that is gone counts as not held, so destroying one mid-press also ends the walk.
  static bool held(const mir::Ref<mir::Button>& button) {
    const mir::Button* b = button.get();
    return b != nullptr && b->held();
  }
  bool buttonsWereHeld = false;
};

/// The on-screen controls at the player's size and opacity (the options screen's), each frame:
/// a control grows from its corner of the screen, so a larger one stays on the screen.
class TouchLook : public mir::Component {
  MIR_COMPONENT(TouchLook)
 public:
  struct Control {
    mir::Ref<mir::Button> button;
    mir::Ref<mir::Text> label;
    // The rectangle at 100 percent. Scaling starts from it each frame; scaling the button's
    // current rectangle instead would compound frame after frame.
    mir::ScreenRect authored;
  };
  std::vector<Control> controls;

  void onFrame() override {
    const mir::PlayerSettings& v = mir::Settings::of(engine()).values();
    const float scale = static_cast<float>(v.touchSize) / 100.0f;
    const float alpha = static_cast<float>(v.touchOpacity) / 100.0f;
    for (const Control& c : controls) {
      mir::Button* b = c.button.get();
      if (b == nullptr) continue;
      mir::ScreenRect r = c.authored;
      // Offset and size share one factor, so the layout keeps its proportions. At a touchSize of
      // 150 the jump button's offset of (-100, 90) becomes (-150, 135) and its size of 140 by 110
      // becomes 210 by 165.
      r.offset = r.offset * scale;
      r.size = r.size * scale;
      b->setRect(r);
      // Only the alpha is replaced, so the button keeps its own hue. The label below is optional
      // and is skipped when there is none.
      b->setColour(b->colour().withAlpha(alpha));
      if (mir::Text* t = c.label.get()) t->setColour(t->colour().withAlpha(alpha));
    }
  }
};

mir::Button& addButton(mir::Engine& engine, const char* name, const char* label,
                       mir::ScreenRect rect, mir::Object* parent = nullptr) {
  mir::Object& o = engine.createObject(name, parent);
  mir::Button& button = o.add<mir::Button>();
  button.setRect(rect);
  engine.createObject("Label", &o).add<mir::Text>(label).setFontSize(36);
  return button;
}

void addControls(mir::Engine& engine, PlayerInputManager& input) {
  // The handlers capture this Ref by value and test it on every call, so a press after the input
  // manager is gone does nothing.
  mir::Ref<PlayerInputManager> in = &input;
  // The on-screen controls hide after keyboard or gamepad input and come back on a touch.
  mir::Object& touch = engine.createObject("TouchControls");
  touch.setTag(mir::kTouchControlTag);
  const mir::Vec2 size{140.0f, 110.0f};
  mir::Button& left =
      addButton(engine, "LeftButton", "<", {{0.0f, 0.0f}, {100.0f, 90.0f}, size}, &touch);
  // Walking needs both events, press to start and release to stop. Jump and attack below act on
  // the press alone.
  left.onPress().add([in] {
    if (in) in->MoveLeft();
  });
  left.onRelease().add([in] {
    if (in) in->MoveReleased();
  });
  mir::Button& right =
      addButton(engine, "RightButton", ">", {{0.0f, 0.0f}, {260.0f, 90.0f}, size}, &touch);
  right.onPress().add([in] {
    if (in) in->MoveRight();
  });
  right.onRelease().add([in] {
    if (in) in->MoveReleased();
  });
  addButton(engine, "JumpButton", "Jump", {{1.0f, 0.0f}, {-100.0f, 90.0f}, size}, &touch)
      .onPress()
      .add([in] {
        if (in) in->Jump();
      });
  addButton(engine, "AttackButton", "Attack", {{1.0f, 0.0f}, {-260.0f, 90.0f}, size}, &touch)
      .onPress()
      .add([in] {
        if (in) in->Attack();
      });
  TouchLook& look = touch.add<TouchLook>();
  // The names must match those passed to addButton above, because what findChild returns is used
  // without a null check. Each rectangle is stored here before TouchLook has scaled it.
  for (mir::Button* b : {&left, &right, touch.findChild("JumpButton")->get<mir::Button>(),
                         touch.findChild("AttackButton")->get<mir::Button>()})
    look.controls.push_back({b, b->object().getInChildren<mir::Text>(), b->rect()});
  // The keyboard component lives on its own object, outside TouchControls, so switching that
  // object off does not switch the keys off with it.
  PlayKeys& keys = engine.createObject("Keys").add<PlayKeys>();
  keys.input = in;
  keys.leftButton = &left;
  keys.rightButton = &right;
}

mir::Object& addKillGoalPanel(mir::Engine& engine) {
  mir::Object& panel = engine.createObject("KillAllEnemyPanel");
  // The mark is what lets summarize in play_session.cpp list this panel by name.
  panel.add<ui::PanelMark>();
  mir::Image& backdrop = panel.add<mir::Image>();
  backdrop.setRect({{0.5f, 0.5f}, {0.0f, 10.0f}, {1000.0f, 300.0f}});
  backdrop.setColour(ui::kDialogBody);
  backdrop.setModal(true);
  // The text and the button are placed from the panel's centre, so they stay on the panel in
  // a window of any shape (a tall phone screen too).
  panel.add<mir::Text>("Defeat more enemies to finish the level")
      .setRect({{0.5f, 0.5f}, {0.0f, 72.0f}, {900.0f, 80.0f}});
  mir::Ref<mir::Object> shown = &panel;
  addButton(engine, "KillAllEnemyPanelClose", "OK", {{0.5f, 0.5f}, {0.0f, -72.0f}, {200.0f, 90.0f}},
            &panel)
      .onClick()
      .add([shown] {
        // The panel is hidden first and the game resumed second. Without a GameManager the button
        // still closes the panel.
        mir::setActive(shown, false);
        if (GameManager::Instance) GameManager::Instance->ResumeGame();
      });
  panel.setActive(false);
  return panel;
}

}  // namespace

PlaySide buildPlaySide(mir::Engine& engine, LevelManager* manager) {
  // Both calls come before any object is made: the template lists fetched below depend on the
  // registration, and the kill zone's collider on the physics setup.
  configurePlayPhysics(engine);
  registerPlayTemplates(engine);
  PlaySide side;

  mir::Object& bar = engine.createObject("HealthBar");
  mir::Slider& slider = bar.add<mir::Slider>();
  slider.setRect({{0.0f, 1.0f}, {180.0f, -40.0f}, {300.0f, 28.0f}});
  side.healthBar = &bar.add<HealthBar>();

  mir::Object& cam = engine.createObject("Main Camera");
  cam.setTag("MainCamera");
  // The camera starts at -12 + 3 = -9, the same 3 units ahead of the heroine that Offset asks for
  // below.
  cam.setPosition({kHeroineStart.x + 3.0f, 0.0f, -10.0f});
  cam.add<mir::Camera>(5.0f);
  side.camera = &cam.add<CameraTrack>();
  // The first number is the lower bound of the follow. The upper bound of 100000 is far beyond the
  // kill zone's end, so in practice it does not limit a level.
  side.camera->levelXMax = {kHeroineStart.x, 100000.0f};
  side.camera->CamYMax = {-1.0f, 100000.0f};
  side.camera->Offset = {3.0f, 0.0f};

  mir::Object& control = engine.createObject("PlayerController");
  control.setPosition(kHeroineStart);
  side.controller = &control.add<PlayerController>();
  side.controller->charactersList = heroineTemplates(engine);
  side.input = &control.add<PlayerInputManager>();

  side.weapons = &engine.createObject("WeaponController").add<WeaponController>();
  side.weapons->allWeapons = weaponTemplates(engine);

  mir::Object& zone = engine.createObject("KillZone");
  // The box spans x from 300 - 1000 = -700 to 1300, and its top is at -10 + 2 = -8. A level that
  // reaches further right or lower needs a larger or deeper zone.
  zone.setPosition({300.0f, -10.0f, 0.0f});
  zone.add<mir::BoxCollider>(mir::Vec2{2000.0f, 4.0f}).setTrigger(true);
  side.killZone = &zone.add<Killer>();

  addControls(engine, *side.input);
  side.killAllEnemyPanel = &addKillGoalPanel(engine);
  if (manager != nullptr) manager->KillAllEnemyPanel = side.killAllEnemyPanel;
  return side;
}

}  // namespace content

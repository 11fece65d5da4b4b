/*
 * Builds the options panel and, nested in it, the controls panel, and keeps both in step with
 * mir::Settings. On the options panel a click changes the settings, the window or the audio
 * switches and leaves the captions alone; OptionsView reads the state again each frame and
 * rewrites captions, bars and highlights. On the controls panel a click on a slot stores it as
 * pending and asks Settings for the next key or button. What arrives then cancels, clears, waits
 * again, asks about a swap, or is bound. Both panels are built hidden, and hiding the controls
 * panel ends a wait.
 */
#include "content/options_screen.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <vector>

#include "content/ui_kit.h"
#include "platform/backend/bindings.h"
#include "platform/backend/settings.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "progress/save_data.h"
#include "sound/audio_manager.h"

namespace content {
namespace {

using ObjectRef = mir::Ref<mir::Object>;
using TextRef = mir::Ref<mir::Text>;

/// A step of the volumes and of the touch controls' size and opacity.
constexpr int kStep = 10;
/// The two columns of the options panel, and its rows from the top.
constexpr float kLeftColumn = -310.0f;
constexpr float kRightColumn = 310.0f;
// Rows are 110 apart. A row's caption is centred 28 above these values and its controls 22 below,
// so with heights of 40 and 56 a row reaches from +48 to -50 and leaves 12 before the next one.
constexpr std::array<float, 4> kRows = {165.0f, 55.0f, -55.0f, -165.0f};

constexpr std::array<mir::Action, 5> kPlayActions = {mir::Action::Left, mir::Action::Right,
                                                     mir::Action::Jump, mir::Action::Attack,
                                                     mir::Action::Pause};
constexpr std::array<mir::Action, 5> kMenuActions = {mir::Action::MenuUp, mir::Action::MenuDown,
                                                     mir::Action::MenuLeft, mir::Action::MenuRight,
                                                     mir::Action::Press};

// Offsets count from the middle of the screen with y upwards. The panels are centred there too, so
// the same numbers serve as positions within a panel.
mir::ScreenRect centred(float dx, float dy, float w, float h) {
  return ui::at(0.5f, 0.5f, dx, dy, w, h);
}

std::string onOff(bool on) {
  return on ? "on" : "off";
}

/// An action's name in object names: "Jump", "FocusUp", "Press".
std::string objectName(mir::Action action) {
  // Each word capitalised, the spaces left out ("Focus up" is "FocusUp").
  const std::string label(mir::actionLabel(action));
  std::string out;
  bool upper = true;
  for (char c : label) {
    if (c == ' ') {
      upper = true;
      continue;
    }
    // The cast to unsigned char is required: std::toupper is undefined for negative values, which
    // a plain char may hold.
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return out;
}

/// What a slot shows: the key's or button's name, or a dash for an empty slot.
std::string slotCaption(mir::Device device, const std::string& name) {
  if (name.empty()) return "-";
  return device == mir::Device::Keyboard ? name : mir::padLabel(name);
}

/// Keeps the options panel's captions, bars and marks equal to the options, each frame.
class OptionsView : public mir::Component {
  MIR_COMPONENT(OptionsView)
 public:
  // One stepper row: `value` reads the option out of the settings, and `low` and `high` are the
  // limits between which the bar fills. `percent` only adds the sign to the caption.
  struct Line {
    TextRef caption;
    mir::Ref<mir::Slider> bar;
    std::string title;
    std::function<int(const mir::PlayerSettings&)> value;
    int low = 0;
    int high = 100;
    bool percent = false;
  };
  std::vector<Line> lines;
  TextRef soundCaption;
  TextRef musicCaption;
  TextRef fpsCaption;
  TextRef fullScreenCaption;
  std::vector<std::pair<TextRef, WindowSizePreset>> sizes;

  // Refreshing on enable as well means the panel opens with current values instead of those from
  // when it was last shown.
  void onEnable() override { refresh(); }
  void onFrame() override { refresh(); }

  void refresh() {
    const mir::Settings& settings = mir::Settings::of(engine());
    const mir::PlayerSettings& v = settings.values();
    for (const Line& line : lines) {
      const int value = line.value(v);
      mir::setText(line.caption,
                   line.title + " " + std::to_string(value) + (line.percent ? "%" : ""));
      // The bar shows the value's share of its range: with low 0 and high 100, a value of 30 gives
      // 0.3. The casts keep this from being an integer division, and std::max guards against
      // dividing by zero when low equals high.
      mir::setValue(line.bar, static_cast<float>(value - line.low) /
                                  static_cast<float>(std::max(1, line.high - line.low)));
    }
    // These two switches live in the save record, not in PlayerSettings. Without a record both are
    // shown as on.
    const bool sound = !saveData::Instance || saveData::Instance->mData.sound;
    const bool music = !saveData::Instance || saveData::Instance->mData.music;
    mir::setText(soundCaption, "Sound: " + onOff(sound));
    mir::setText(musicCaption, "Music: " + onOff(music));
    mir::setText(fpsCaption, "Show FPS: " + onOff(v.showFps));
    // The window state can be absent; full screen then reads "off" and no size is highlighted.
    const std::optional<mir::WindowState>& window = settings.window();
    mir::setText(fullScreenCaption, "Full screen: " + onOff(window && window->fullScreen));
    for (const auto& [caption, preset] : sizes) {
      // Width and height must both match exactly, so a window of some other size leaves all the
      // presets white.
      const bool current =
          window && window->width == preset.width && window->height == preset.height;
      mir::setColour(caption, current ? ui::kGold : mir::Colour::white());
    }
  }
};

/// The controls screen: shows the bindings and takes new ones.
class ControlsView : public mir::Component {
  MIR_COMPONENT(ControlsView)
 public:
  // One binding on the screen. `index` picks among an action's key slots; a controller has a
  // single button per action, so there it stays 0.
  struct Slot {
    mir::Action action = mir::Action::Left;
    mir::Device device = mir::Device::Keyboard;
    std::size_t index = 0;
    TextRef caption;
  };
  std::vector<Slot> slots;
  // `pages` and `tabCaptions` share an index: 0 is play, 1 is the menus.
  std::array<ObjectRef, 2> pages;
  std::array<TextRef, 2> tabCaptions;
  ObjectRef catchDialog;
  TextRef catchText;
  TextRef catchHint;
  ObjectRef conflictDialog;
  TextRef conflictText;

  void onEnable() override { refresh(); }
  void onFrame() override { refresh(); }
  // Closing the screen in the middle of a wait has to end the catch, or the next key pressed
  // elsewhere would still arrive here and be bound. If destruction follows, the second call finds
  // waiting_ false and does nothing.
  void onDisable() override { stopWaiting(); }
  void onDestroy() override { stopWaiting(); }

  void showPage(std::size_t page) {
    for (std::size_t p = 0; p < pages.size(); ++p) {
      mir::setActive(pages[p], p == page);
      mir::setColour(tabCaptions[p], p == page ? ui::kGold : mir::Colour::white());
    }
  }

  void refresh() {
    const mir::Bindings& b = mir::Settings::of(engine()).bindings();
    for (const Slot& s : slots) {
      const auto a = static_cast<std::size_t>(s.action);
      // The action's enum value is the index into both tables, but only the keyboard table has a
      // second index for the slot.
      const std::string& name = s.device == mir::Device::Keyboard ? b.keys[a][s.index] : b.pads[a];
      mir::setText(s.caption, slotCaption(s.device, name));
    }
  }

  /// A slot was clicked: wait for its key or button.
  void wait(const Slot& slot) {
    // A copy, because it has to last beyond the press itself: the conflict dialog's Swap still
    // binds to this slot.
    pending_ = slot;
    const bool keys = slot.device == mir::Device::Keyboard;
    mir::setText(catchText, std::string(keys ? "Press a key for " : "Press a button for ") +
                                std::string(mir::actionLabel(slot.action)));
    mir::setText(catchHint, keys ? "Escape cancels, Backspace clears" : "Back or Escape cancels");
    mir::setActive(catchDialog, true);
    arm();
  }

  /// The player let the wait go (the dialog's Cancel).
  void cancel() {
    // Hiding the dialog alone would leave Settings catching, and the next press would be bound
    // with nothing on screen to explain it.
    stopWaiting();
    mir::setActive(catchDialog, false);
  }

  /// The conflict dialog's Swap: the two actions trade.
  void swap() {
    mir::setActive(conflictDialog, false);
    // pending_ still names the slot and conflicting_ holds the contested key or button. A single
    // bind call is made, so the trade relies on Bindings::bind to give the other action its
    // replacement.
    if (conflicting_) bindPending(conflicting_->second);
    // This must follow bindPending, which takes the name by reference out of this very optional.
    conflicting_.reset();
  }
  // Declining changes no binding; the caught name is simply dropped.
  void keepBoth() {
    mir::setActive(conflictDialog, false);
    conflicting_.reset();
  }

  void resetToDefaults() {
    // The whole set is replaced, so play and menu bindings are both reset whichever page is shown.
    mir::Settings::of(engine()).changeBindings(mir::Bindings::defaults());
    refresh();
  }

 private:
  void arm() {
    waiting_ = true;
    // The callback may come after the screen is gone, so it holds a Ref and checks it instead of
    // capturing `this`.
    const mir::Ref<ControlsView> self = this;
    mir::Settings::of(engine()).catchNext([self](mir::Device device, const std::string& name) {
      if (ControlsView* v = self.get()) v->caught(device, name);
    });
  }

  void stopWaiting() {
    // Only a catch started by this view is stopped, so a hide without a wait does not disturb
    // Settings.
    if (!waiting_) return;
    waiting_ = false;
    mir::Settings::of(engine()).stopCatching();
  }

  void caught(mir::Device device, const std::string& name) {
    // The catch is used up by this call, so the flag drops first; each path below then ends the
    // wait unless it calls arm() again.
    waiting_ = false;
    // Escape and the controller's back button cancel whichever device was asked for, so neither
    // can be assigned by pressing it here.
    const bool cancelled = (device == mir::Device::Keyboard && mir::sameKey(name, "Escape")) ||
                           (device == mir::Device::Controller && name == "back");
    if (cancelled || name.empty()) {
      mir::setActive(catchDialog, false);
      return;
    }
    // Backspace clears only a keyboard slot. While a controller button is awaited it falls through
    // to the device check below, and the wait goes on.
    if (pending_.device == mir::Device::Keyboard && device == mir::Device::Keyboard &&
        mir::sameKey(name, "Backspace")) {
      mir::setActive(catchDialog, false);
      // An action keeps at least one key, so the keyboard never loses the menus or a move.
      const auto& keys =
          mir::Settings::of(engine()).bindings().keys[static_cast<std::size_t>(pending_.action)];
      // Counts the keys the action would have left without this slot. With two keys set and one of
      // them pending, 2 - 1 = 1 and the slot may be cleared; with only the pending one set, 1 - 1
      // = 0 and it stays. An already empty slot subtracts nothing.
      const auto others =
          std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return !k.empty(); }) -
          (keys[pending_.index].empty() ? 0 : 1);
      if (others > 0) bindPending("");
      return;
    }
    if (device != pending_.device) {  // a key while a button is asked for, or the other way
      // The dialog is still open at this point, so only the catch has to be renewed.
      arm();
      return;
    }
    mir::setActive(catchDialog, false);
    const mir::Bindings& b = mir::Settings::of(engine()).bindings();
    if (const std::optional<mir::Action> other = b.conflict(pending_.action, device, name)) {
      // The name is copied into the pair, since the answer comes with a later click, after this
      // call's argument is gone. Nothing is bound until then.
      conflicting_ = std::make_pair(*other, name);
      const std::string shown = slotCaption(device, name);
      mir::setText(conflictText, "\"" + shown + "\" is " + std::string(mir::actionLabel(*other)) +
                                     " now: swap it onto " +
                                     std::string(mir::actionLabel(pending_.action)) + "?");
      mir::setActive(conflictDialog, true);
      return;
    }
    bindPending(name);
  }

  // Writes `name` into the pending slot; an empty name clears it. The edit is made on a copy of
  // the bindings, which then goes to Settings as a whole.
  void bindPending(const std::string& name) {
    mir::Settings& settings = mir::Settings::of(engine());
    mir::Bindings b = settings.bindings();
    b.bind(pending_.action, pending_.device, pending_.index, name);
    settings.changeBindings(b);
    refresh();
  }

  Slot pending_;
  // True from arm() until something is caught or the wait is stopped.
  bool waiting_ = false;
  // The action that already uses the caught key or button, and its name. Set when the conflict
  // dialog opens and emptied by either answer.
  std::optional<std::pair<mir::Action, std::string>> conflicting_;
};

/// Changes one option through `edit` and keeps the result.
void changeOptions(mir::Engine& engine, const std::function<void(mir::PlayerSettings&)>& edit) {
  mir::Settings& settings = mir::Settings::of(engine);
  // `edit` works on a copy, so Settings gets the new values in one change() call and the other
  // options keep theirs.
  mir::PlayerSettings v = settings.values();
  edit(v);
  settings.change(v);
}

/// A row of the options panel with a caption over a - button, a bar and a + button.
void stepperRow(mir::Engine& engine, mir::Object& panel, OptionsView& view, const std::string& name,
                const std::string& title, float x, float y, int mir::PlayerSettings::*member,
                int low, int high, bool percent) {
  mir::Text& caption =
      ui::label(engine, name + "Caption", &panel, title, 26, centred(x, y + 28, 560, 40));
  mir::Object& barObject = engine.createObject(name + "Bar", &panel);
  mir::Slider& bar = barObject.add<mir::Slider>();
  bar.setRect(centred(x, y - 22, 300, 22));
  bar.setColour(ui::kGold);
  mir::Engine* e = &engine;
  // step(by) returns the click handler for one direction. The handler captures by value because it
  // outlives this function; the inner lambda may capture by reference because changeOptions runs
  // it at once.
  const auto step = [e, member, low, high](int by) {
    return [e, member, low, high, by] {
      // The clamp lets a step stop short at a limit: with a low of 0, "-" on a value of 5 gives 0,
      // not -5.
      changeOptions(
          *e, [&](mir::PlayerSettings& v) { v.*member = std::clamp(v.*member + by, low, high); });
    };
  };
  // The bar reaches 150 to either side of x and the buttons start at 180, which leaves a gap of
  // 30.
  ui::button(engine, name + "Down", &panel, "-", centred(x - 220, y - 22, 80, 56), step(-kStep),
             34);
  ui::button(engine, name + "Up", &panel, "+", centred(x + 220, y - 22, 80, 56), step(kStep), 34);
  // From here on the view owns the caption's text; the plain title set above is replaced at its
  // next refresh.
  view.lines.push_back({&caption, &bar, title,
                        [member](const mir::PlayerSettings& v) { return v.*member; }, low, high,
                        percent});
}

/// A button in the lower line of a row, its caption written by the view; returns the caption.
mir::Text& toggle(mir::Engine& engine, mir::Object& panel, const std::string& name, float x,
                  float y, float w, std::function<void()> onClick) {
  // The caption starts empty, so each caller must either hand it to the view or set its text
  // itself, as the window sizes do.
  return ui::button(engine, name, &panel, "", centred(x, y - 22, w, 56), std::move(onClick), 26)
      .caption;
}

/// The caption of a row, over its controls.
void rowCaption(mir::Engine& engine, mir::Object& panel, const std::string& name,
                const std::string& title, float x, float y) {
  ui::label(engine, name, &panel, title, 26, centred(x, y + 28, 560, 40));
}

/// A hidden dialog over the controls screen with a message ("Text", written when it opens).
mir::Object& smallDialog(mir::Engine& engine, const std::string& name, mir::Object& parent,
                         mir::Text*& text) {
  mir::Object& d = ui::modalPanel(engine, name, &parent, centred(0, 0, 760, 320));
  // Handed back through `text` because the return value is the dialog itself, to which the caller
  // still adds buttons.
  text = &ui::label(engine, "Text", &d, "", 32, centred(0, 60, 720, 100));
  d.setActive(false);
  return d;
}

// Builds the hidden controls panel as a child of the options panel. The two dialogs are made after
// the tabs and pages so that they are drawn over them.
mir::Object& controlsScreen(mir::Engine& engine, mir::Object& options) {
  mir::Object& panel = ui::modalPanel(engine, "ControlsPanel", &options, centred(0, 0, 1240, 640));
  ui::label(engine, "Title", &panel, "Controls", 48, centred(0, 260, 700, 70)).setColour(ui::kGold);
  ControlsView& view = panel.add<ControlsView>();
  const mir::Ref<ControlsView> v = &view;
  const ObjectRef self = &panel;
  ui::button(engine, "CloseControlsButton", &panel, "Close", centred(480, 260, 180, 70),
             [self] { mir::setActive(self, false); });

  const char* tabNames[2] = {"PlayControlsTab", "MenuControlsTab"};
  const char* tabTitles[2] = {"Play", "Menus"};
  for (std::size_t p = 0; p < 2; ++p)
    view.tabCaptions[p] = &ui::button(
                               engine, tabNames[p], &panel, tabTitles[p],
                               centred(p == 0 ? -130.0f : 130.0f, 185, 220, 56),
                               [v, p] {
                                 if (ControlsView* c = v.get()) c->showPage(p);
                               },
                               28)
                               .caption;

  const char* pageNames[2] = {"PlayControls", "MenuControls"};
  for (std::size_t p = 0; p < 2; ++p) {
    mir::Object& page = engine.createObject(pageNames[p], &panel);
    page.add<ui::PanelMark>();
    view.pages[p] = &page;
    ui::label(engine, "KeysHeader", &page, "Keys", 26, centred(0, 125, 600, 40))
        .setColour(ui::kSand);
    ui::label(engine, "PadHeader", &page, "Controller", 26, centred(440, 125, 220, 40))
        .setColour(ui::kSand);
    const std::array<mir::Action, 5>& actions = p == 0 ? kPlayActions : kMenuActions;
    for (std::size_t r = 0; r < actions.size(); ++r) {
      const mir::Action action = actions[r];
      const std::string name = objectName(action);
      // Five rows, 65 apart, run from 70 down to -190. The last row's buttons end at -218 and the
      // reset button begins at -226, so a sixth row would not fit.
      const float y = 70.0f - 65.0f * static_cast<float>(r);
      ui::label(engine, name + "Action", &page, std::string(mir::actionLabel(action)), 28,
                centred(-450, y, 240, 52));
      // The loop runs one turn past the key slots; that extra turn makes the controller button.
      for (std::size_t s = 0; s <= mir::kKeySlots; ++s) {
        const bool pad = s == mir::kKeySlots;
        ControlsView::Slot slot;
        slot.action = action;
        slot.device = pad ? mir::Device::Controller : mir::Device::Keyboard;
        slot.index = pad ? 0 : s;
        // Key slots are numbered from 1 in object names: the action "Jump" gives "JumpKey1" and so
        // on, and "JumpPad" for the controller.
        const std::string button = name + (pad ? "Pad" : "Key" + std::to_string(s + 1));
        // Keys stand at -210, 0, 210, each 200 wide. A third key ends at 310 and the controller
        // column starts at 330, so there is no room for a fourth.
        const float x = pad ? 440.0f : -210.0f + 210.0f * static_cast<float>(s);
        ui::ButtonParts b = ui::button(
            engine, button, &page, "-", centred(x, y, pad ? 220.0f : 200.0f, 56),
            [v, slot] {
              if (ControlsView* c = v.get()) c->wait(slot);
            },
            24);
        // The click handler copied `slot` before this line, so the copy passed to wait() has no
        // caption. That does no harm, as the pending slot is used only for its action, device and
        // index; the caption matters in view.slots, which refresh() walks.
        slot.caption = &b.caption;
        view.slots.push_back(slot);
      }
    }
    page.setActive(p == 0);
  }
  ui::button(
      engine, "ResetControlsButton", &panel, "Reset to defaults", centred(0, -258, 360, 64),
      [v] {
        if (ControlsView* c = v.get()) c->resetToDefaults();
      },
      28);

  mir::Text* catchText = nullptr;
  mir::Object& wait = smallDialog(engine, "PressKeyDialog", panel, catchText);
  view.catchDialog = &wait;
  view.catchText = catchText;
  view.catchHint = &ui::label(engine, "Hint", &wait, "", 24, centred(0, -10, 720, 40));
  view.catchHint->setColour(ui::kSand);
  ui::button(engine, "CancelKeyButton", &wait, "Cancel", centred(0, -100, 220, 70), [v] {
    if (ControlsView* c = v.get()) c->cancel();
  });

  mir::Text* conflictText = nullptr;
  mir::Object& conflict = smallDialog(engine, "ConflictDialog", panel, conflictText);
  view.conflictDialog = &conflict;
  view.conflictText = conflictText;
  ui::button(engine, "SwapButton", &conflict, "Swap", centred(-130, -90, 220, 70), [v] {
    if (ControlsView* c = v.get()) c->swap();
  });
  ui::button(engine, "KeepButton", &conflict, "Cancel", centred(130, -90, 220, 70), [v] {
    if (ControlsView* c = v.get()) c->keepBoth();
  });

  // Also colours the tab captions, which the loops above leave alone.
  view.showPage(0);
  panel.setActive(false);
  return panel;
}

}  // namespace

// `audio` is looked up only on a click, so with an empty Ref the sound and music buttons do
// nothing while the rest of the panel works.
mir::Object& buildOptionsScreen(mir::Engine& engine, mir::Object* parent,
                                const mir::Ref<audioManager>& audio) {
  mir::Object& panel = ui::modalPanel(engine, "OptionsPanel", parent, centred(0, 0, 1240, 640));
  ui::label(engine, "Title", &panel, "Options", 48, centred(0, 260, 700, 70)).setColour(ui::kGold);
  const ObjectRef self = &panel;
  ui::button(engine, "CloseOptionsButton", &panel, "Close", centred(480, 260, 180, 70),
             [self] { mir::setActive(self, false); });
  OptionsView& view = panel.add<OptionsView>();
  mir::Engine* e = &engine;

  // The left column: the sound.
  stepperRow(engine, panel, view, "MusicVolume", "Music volume", kLeftColumn, kRows[0],
             &mir::PlayerSettings::musicVolume, 0, mir::kVolumeMax, false);
  stepperRow(engine, panel, view, "EffectsVolume", "Effects volume", kLeftColumn, kRows[1],
             &mir::PlayerSettings::effectsVolume, 0, mir::kVolumeMax, false);
  rowCaption(engine, panel, "SwitchesCaption", "Sound and music", kLeftColumn, kRows[2]);
  // The record's switches, as the menu's and the pause screen's switches set them.
  view.soundCaption =
      &toggle(engine, panel, "OptionsSoundButton", kLeftColumn - 145, kRows[2], 270, [audio] {
        if (audioManager* a = audio.get()) a->UpdateSoundSetting(!a->soundEnabled);
      });
  view.musicCaption =
      &toggle(engine, panel, "OptionsMusicButton", kLeftColumn + 145, kRows[2], 270, [audio] {
        if (audioManager* a = audio.get()) a->UpdateMusicSetting(!a->musicEnabled);
      });
  rowCaption(engine, panel, "FpsCaption", "Frame counter", kLeftColumn, kRows[3]);
  view.fpsCaption = &toggle(engine, panel, "ShowFpsButton", kLeftColumn, kRows[3], 300, [e] {
    changeOptions(*e, [](mir::PlayerSettings& v) { v.showFps = !v.showFps; });
  });

  // The right column: the window and the on-screen controls.
  rowCaption(engine, panel, "DisplayCaption", "Display", kRightColumn, kRows[0]);
  view.fullScreenCaption =
      &toggle(engine, panel, "FullScreenButton", kRightColumn, kRows[0], 300, [e] {
        mir::Settings& settings = mir::Settings::of(*e);
        mir::WindowWish wish;
        // With no window state known this asks for full screen. The wish carries no size.
        wish.fullScreen = !(settings.window() && settings.window()->fullScreen);
        settings.askWindow(wish);
      });
  rowCaption(engine, panel, "WindowSizeCaption", "Window size", kRightColumn, kRows[1]);
  // Buttons are 136 wide and 142 apart. Starting 213 left of the column's centre, four of them
  // stand at 97, 239, 381 and 523, which is even around 310.
  float x = kRightColumn - 213.0f;
  for (const WindowSizePreset& preset : kWindowSizePresets) {
    const std::string size = std::to_string(preset.width) + "x" + std::to_string(preset.height);
    mir::Text& caption = toggle(engine, panel, "Size" + size, x, kRows[1], 136, [e, preset] {
      mir::WindowWish wish;
      wish.size = std::make_pair(preset.width, preset.height);
      // Choosing a size also leaves full screen.
      wish.fullScreen = false;
      mir::Settings::of(*e).askWindow(wish);
    });
    // The size text is fixed here; the view only recolours it to mark the current size.
    caption.setText(size);
    caption.setFontSize(22);
    view.sizes.emplace_back(&caption, preset);
    x += 142.0f;
  }
  stepperRow(engine, panel, view, "TouchSize", "Touch controls size", kRightColumn, kRows[2],
             &mir::PlayerSettings::touchSize, mir::kTouchSizeMin, mir::kTouchSizeMax, true);
  stepperRow(engine, panel, view, "TouchOpacity", "Touch controls opacity", kRightColumn, kRows[3],
             &mir::PlayerSettings::touchOpacity, mir::kTouchOpacityMin, mir::kTouchOpacityMax,
             true);

  // The button comes before the screen it opens, which is drawn over it.
  mir::Button& open =
      ui::button(engine, "ControlsButton", &panel, "Controls", centred(0, -262, 320, 64)).button;
  const ObjectRef controls = &controlsScreen(engine, panel);
  // The handler is added only now because the screen it opens did not exist when the button was
  // made.
  open.onClick().add([controls] { mir::setActive(controls, true); });

  // The switches were built with empty captions; this fills them before the panel is first shown.
  view.refresh();
  panel.setActive(false);
  return panel;
}

}  // namespace content

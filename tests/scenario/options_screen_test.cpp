// The options screen headless: reached from the menu and from the pause screen, its choices are
// kept in the data folder's settings.json (never in the player record) and are there at the
// next start; the controls screen binds a new key, which then plays a level (and a replay made
// with it holds the game's jump, not the key); conflicts are shown and swapped; a broken file
// is reported once and kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "menu_world.h"
#include "platform/backend/bindings.h"
#include "platform/backend/replay.h"
#include "platform/backend/settings.h"

namespace {

using menus_test::MenuRun;

mir::Settings& settingsOf(MenuRun& run) {
  return mir::Settings::of(*run.engine);
}

/// Clicks `name` `times` times.
void tapTimes(MenuRun& run, const std::string& name, int times) {
  for (int i = 0; i < times; ++i) run.tap(name);
}

/// The highest the heroine gets in `seconds` after `jump` is clicked.
float jumpHeight(MenuRun& run, const std::string& jump, double seconds = 1.0) {
  run.seconds(0.5);  // on the ground
  const float ground = run.heroine()->object().position().y;
  run.session->apply({0.0, jump, content::InputAction::Kind::Click});
  float highest = ground;
  for (long i = std::lround(seconds / MenuRun::kFrame); i > 0; --i) {
    run.step();
    highest = std::max(highest, run.heroine()->object().position().y);
  }
  return highest - ground;
}

TEST(OptionsScreen, ItsChoicesAreKeptInTheSettingsFileAndAreThereAtTheNextStart) {
  const std::filesystem::path folder = test::makeTempFolder("mirendal-options");
  {
    MenuRun run(folder);
    ASSERT_TRUE(run.start());
    EXPECT_FALSE(run.shown("OptionsPanel"));
    run.tap("OptionsButton");
    ASSERT_TRUE(run.shown("OptionsPanel"));
    EXPECT_EQ(run.text("MusicVolumeCaption"), "Music volume 100");
    tapTimes(run, "MusicVolumeDown", 3);
    tapTimes(run, "EffectsVolumeDown", 12);  // stops at 0
    tapTimes(run, "TouchSizeUp", 2);
    tapTimes(run, "TouchOpacityDown", 3);
    run.tap("ShowFpsButton");
    EXPECT_EQ(run.text("MusicVolumeCaption"), "Music volume 70");
    EXPECT_EQ(run.text("EffectsVolumeCaption"), "Effects volume 0");
    EXPECT_EQ(run.text("ShowFpsButton"), "Show FPS: on");
    // The sound switch is the record's, as the menu's own switch sets it.
    EXPECT_EQ(run.text("OptionsSoundButton"), "Sound: on");
    run.tap("OptionsSoundButton");
    EXPECT_EQ(run.text("OptionsSoundButton"), "Sound: off");
    EXPECT_FALSE(run.record().sound);
    EXPECT_TRUE(run.shown("SoundOffButton")) << "the menu's switch follows";
    run.tap("CloseOptionsButton");
    EXPECT_FALSE(run.shown("OptionsPanel"));

    // The pause screen has the same options.
    ASSERT_TRUE(run.enter(1));
    run.tap("pause");
    ASSERT_EQ(run.state(), "paused");
    run.tap("OptionsButton");
    ASSERT_TRUE(run.shown("OptionsPanel"));
    EXPECT_EQ(run.text("MusicVolumeCaption"), "Music volume 70");
    run.tap("MusicVolumeUp");
    // The on-screen controls take their size and opacity at once.
    const mir::Button* jump = run.engine->find("JumpButton")->get<mir::Button>();
    EXPECT_FLOAT_EQ(jump->rect().size.x, 140.0f * 1.2f);
    EXPECT_FLOAT_EQ(jump->colour().a, 0.7f);
    run.tap("CloseOptionsButton");
    run.tap("ResumeButton");
    EXPECT_EQ(run.state(), "playing");
  }
  // The record does not hold the options; the settings file does.
  std::string text;
  ASSERT_TRUE(mir::readFile(folder / "settings.json", text));
  EXPECT_NE(text.find("\"musicVolume\": 80"), std::string::npos) << text;

  MenuRun next(folder);
  ASSERT_TRUE(next.start());
  const mir::PlayerSettings& v = settingsOf(next).values();
  EXPECT_EQ(v.musicVolume, 80);
  EXPECT_EQ(v.effectsVolume, 0);
  EXPECT_TRUE(v.showFps);
  EXPECT_EQ(v.touchSize, 120);
  EXPECT_EQ(v.touchOpacity, 70);
  EXPECT_FALSE(next.record().sound) << "the switch stays where it always was: in the record";
  EXPECT_TRUE(next.engine->log().captured(mir::LogLevel::Warning).empty());
  std::filesystem::remove_all(folder);
}

TEST(OptionsScreen, ANewJumpKeyPlaysALevelHeadlessAndTheReplayHoldsTheGamesJump) {
  const std::filesystem::path folder = test::makeTempFolder("mirendal-controls");
  {
    MenuRun run(folder);
    ASSERT_TRUE(run.start());
    run.tap("OptionsButton");
    run.tap("ControlsButton");
    ASSERT_TRUE(run.shown("ControlsPanel"));
    EXPECT_EQ(run.text("JumpKey1"), "Space");
    EXPECT_EQ(run.text("JumpPad"), "A");
    run.tap("JumpKey1");
    ASSERT_TRUE(run.shown("PressKeyDialog"));
    EXPECT_EQ(run.textIn("PressKeyDialog", "Text"), "Press a key for Jump");
    // A controller button while a key is asked for is not taken; the key is.
    EXPECT_TRUE(run.backend->pressPhysical(mir::Device::Controller, "b"));
    run.step();
    EXPECT_TRUE(run.shown("PressKeyDialog"));
    EXPECT_TRUE(run.backend->pressPhysical(mir::Device::Keyboard, "K"));
    run.step();
    EXPECT_FALSE(run.shown("PressKeyDialog"));
    EXPECT_EQ(run.text("JumpKey1"), "K");
  }
  // The next start reads the controls; a script plays the level with the new key.
  MenuRun run(folder);
  ASSERT_TRUE(run.start());
  mir::ReplayRecorder recorder(*run.engine, 1, false, std::nullopt);
  run.backend->record(&recorder);
  ASSERT_TRUE(run.enter(1));
  EXPECT_LT(jumpHeight(run, "key:Space"), 0.05f) << "Space no longer jumps";
  EXPECT_GT(jumpHeight(run, "key:K"), 0.5f) << "K jumps";
  EXPECT_GT(jumpHeight(run, "key:W"), 0.5f) << "the other keys stay";
  run.backend->record(nullptr);
  const mir::Replay replay = recorder.replay();
  // What the replay holds is the game's jump, not the key.
  const auto jumps = std::count_if(replay.events.begin(), replay.events.end(), [](const auto& e) {
    return e.kind == mir::ReplayEvent::Kind::Key && e.name == "jump" && e.down;
  });
  EXPECT_EQ(jumps, 2);
  for (const mir::ReplayEvent& e : replay.events) EXPECT_NE(e.name, "K");
}

TEST(OptionsScreen, AConflictIsShownAndSwappedAndResetPutsTheDefaultsBack) {
  MenuRun run;
  ASSERT_TRUE(run.start());
  run.tap("OptionsButton");
  run.tap("ControlsButton");
  // W is the jump's: giving it to the attack asks first.
  run.tap("AttackKey1");
  ASSERT_TRUE(run.backend->pressPhysical(mir::Device::Keyboard, "W"));
  run.step();
  ASSERT_TRUE(run.shown("ConflictDialog"));
  EXPECT_EQ(run.textIn("ConflictDialog", "Text"), "\"W\" is Jump now: swap it onto Attack?");
  run.tap("KeepButton");
  EXPECT_EQ(run.text("AttackKey1"), "J") << "Cancel leaves both";
  run.tap("AttackKey1");
  ASSERT_TRUE(run.backend->pressPhysical(mir::Device::Keyboard, "W"));
  run.step();
  run.tap("SwapButton");
  EXPECT_EQ(run.text("AttackKey1"), "W");
  EXPECT_EQ(run.text("JumpKey2"), "J");
  // The menu page, a controller button, Backspace clearing a slot, Escape cancelling.
  run.tap("MenuControlsTab");
  ASSERT_TRUE(run.shown("PressPad"));
  EXPECT_FALSE(run.shown("JumpKey1"));
  run.tap("PressPad");
  ASSERT_TRUE(run.backend->pressPhysical(mir::Device::Controller, "y"));
  run.step();
  EXPECT_EQ(run.text("PressPad"), "Y");
  run.tap("PressKey2");
  ASSERT_TRUE(run.backend->pressPhysical(mir::Device::Keyboard, "Backspace"));
  run.step();
  EXPECT_EQ(run.text("PressKey2"), "-");
  // The last key of an action stays.
  run.tap("FocusUpKey1");
  ASSERT_TRUE(run.backend->pressPhysical(mir::Device::Keyboard, "Backspace"));
  run.step();
  EXPECT_EQ(run.text("FocusUpKey1"), "Up");
  run.tap("PressKey1");
  ASSERT_TRUE(run.backend->pressPhysical(mir::Device::Keyboard, "Escape"));
  run.step();
  EXPECT_FALSE(run.shown("PressKeyDialog"));
  EXPECT_EQ(run.text("PressKey1"), "Return");
  // While the dialog waits, the key does not reach the game; Cancel lets it go.
  run.tap("PressKey1");
  run.tap("CancelKeyButton");
  EXPECT_FALSE(settingsOf(run).catching());
  EXPECT_FALSE(run.backend->pressPhysical(mir::Device::Keyboard, "F7"));

  run.tap("ResetControlsButton");
  EXPECT_EQ(settingsOf(run).bindings(), mir::Bindings::defaults());
  EXPECT_EQ(run.text("PressPad"), "A");
}

// A broken settings file at start: the defaults, one warning in the log, and the file as it
// was after the run (nothing was changed).
TEST(OptionsScreen, ABrokenSettingsFileIsReportedOnceAndKept) {
  const std::filesystem::path folder = test::makeTempFolder("mirendal-broken-options");
  const std::string broken = "{\"musicVolume\": \"loud\"}";
  std::ofstream(folder / "settings.json") << broken;
  std::ofstream(folder / "controls.json") << "not json";
  {
    MenuRun run(folder);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.enter(1));
    run.seconds(0.5);
    const std::vector<std::string> warnings = run.engine->log().captured(mir::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 2u) << "one line for each file";
    EXPECT_EQ(warnings[0], "settings " + (folder / "settings.json").string() +
                               " has a \"musicVolume\" that is not a whole number; using the "
                               "defaults (the file is kept until the options are changed)");
    EXPECT_EQ(settingsOf(run).values().musicVolume, 100);
    EXPECT_EQ(settingsOf(run).bindings(), mir::Bindings::defaults());
  }
  std::string text;
  ASSERT_TRUE(mir::readFile(folder / "settings.json", text));
  EXPECT_EQ(text, broken);
  ASSERT_TRUE(mir::readFile(folder / "controls.json", text));
  EXPECT_EQ(text, "not json");
  std::filesystem::remove_all(folder);
}

}  // namespace

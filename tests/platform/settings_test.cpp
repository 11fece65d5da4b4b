// The player's options and controls: what the files hold, how a binding trades with the one it
// conflicts with, and that a broken file gives the defaults, one warning, and stays as it was
// until the player changes something.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/backend/bindings.h"
#include "platform/backend/settings.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/files.h"
#include "support/game_instances.h"

namespace mir {
namespace {

std::string read(const std::filesystem::path& file) {
  std::string text;
  EXPECT_TRUE(readFile(file, text)) << file;
  return text;
}

TEST(Bindings, AKeyMapsToItsActionsAndTheDefaultsAreTheGamesKeys) {
  const Bindings b = Bindings::defaults();
  const struct {
    Device device;
    const char* name;
    std::vector<Action> actions;
  } cases[] = {
      {Device::Keyboard, "Space", {Action::Jump, Action::Press}},
      {Device::Keyboard, "space", {Action::Jump, Action::Press}},  // case does not matter
      {Device::Keyboard, "Left", {Action::Left, Action::MenuLeft}},
      {Device::Keyboard, "A", {Action::Left}},
      {Device::Keyboard, "J", {Action::Attack}},
      {Device::Keyboard, "Escape", {Action::Pause}},
      {Device::Keyboard, "Keypad Enter", {Action::Press}},
      {Device::Keyboard, "K", {}},
      {Device::Controller, "a", {Action::Jump, Action::Press}},
      {Device::Controller, "start", {Action::Pause}},
      {Device::Controller, "dpup", {Action::MenuUp}},
      {Device::Controller, "A", {}},  // controller names are SDL's, lower case
  };
  for (const auto& c : cases) EXPECT_EQ(b.actionsOf(c.device, c.name), c.actions) << c.name;
}

TEST(Bindings, AConflictWithinAGroupTradesTheKeysAndOneAcrossGroupsIsNone) {
  Bindings b = Bindings::defaults();
  // W is the jump's second key: giving it to the attack's first slot trades it for J.
  EXPECT_EQ(b.conflict(Action::Attack, Device::Keyboard, "W"), Action::Jump);
  b.bind(Action::Attack, Device::Keyboard, 0, "W");
  EXPECT_EQ(b.keys[static_cast<std::size_t>(Action::Attack)][0], "W");
  EXPECT_EQ(b.keys[static_cast<std::size_t>(Action::Jump)][1], "J");
  // Up does jump and moves the menu focus: a play action and a menu action may share a key.
  EXPECT_EQ(b.conflict(Action::Jump, Device::Keyboard, "Up"), std::nullopt);
  // Pause works on the pause screen too, so it clashes with the menu actions.
  EXPECT_EQ(b.conflict(Action::Pause, Device::Keyboard, "Return"), Action::Press);
  // The same key in another slot of one action is one key.
  b.bind(Action::Jump, Device::Keyboard, 2, "Space");
  EXPECT_EQ(b.actionsOf(Device::Keyboard, "Space"), (std::vector{Action::Jump, Action::Press}));
  EXPECT_EQ(b.keys[static_cast<std::size_t>(Action::Jump)][0], "");
  // A controller button trades the same way.
  b.bind(Action::Attack, Device::Controller, 0, "a");
  EXPECT_EQ(b.pads[static_cast<std::size_t>(Action::Attack)], "a");
  EXPECT_EQ(b.pads[static_cast<std::size_t>(Action::Jump)], "x");
  EXPECT_EQ(b.pads[static_cast<std::size_t>(Action::Press)], "a") << "another group keeps it";
  // An empty name clears the slot.
  b.bind(Action::Left, Device::Keyboard, 1, "");
  EXPECT_TRUE(b.actionsOf(Device::Keyboard, "A").empty());
}

TEST(Bindings, TheFileReadsBackAndLeavesOutActionsAtTheirDefaults) {
  Bindings b = Bindings::defaults();
  b.bind(Action::Jump, Device::Keyboard, 0, "K");
  b.bind(Action::Pause, Device::Controller, 0, "back");
  Bindings read;
  std::string why;
  ASSERT_TRUE(Bindings::fromJson(b.toJson(), read, why)) << why;
  EXPECT_EQ(read, b);
  ASSERT_TRUE(Bindings::fromJson(R"({"keys": {"jump": ["K"]}})", read, why)) << why;
  EXPECT_EQ(read.actionsOf(Device::Keyboard, "K"), std::vector{Action::Jump});
  EXPECT_EQ(read.pads, Bindings::defaults().pads);
}

TEST(PlayerSettings, TheFileReadsBackAndValuesOutOfRangeAreBroughtIn) {
  PlayerSettings s;
  s.musicVolume = 30;
  s.effectsVolume = 0;
  s.showFps = true;
  s.touchSize = 150;
  s.touchOpacity = 40;
  PlayerSettings read;
  std::string why;
  ASSERT_TRUE(PlayerSettings::fromJson(s.toJson(), read, why)) << why;
  EXPECT_EQ(read, s);
  ASSERT_TRUE(PlayerSettings::fromJson(R"({"musicVolume": 250, "touchSize": 1})", read, why));
  EXPECT_EQ(read.musicVolume, kVolumeMax);
  EXPECT_EQ(read.touchSize, kTouchSizeMin);
  EXPECT_EQ(read.effectsVolume, kVolumeMax) << "left out: the default";
}

// Each broken file: the defaults, exactly one warning naming the file, and the file untouched
// by a run that changes nothing; the player's first change writes a good file over it.
TEST(Settings, ABrokenFileGivesTheDefaultsAndOneWarningAndIsKeptUntilAChange) {
  const struct {
    const char* name;
    const char* file;
    const char* text;
  } cases[] = {
      {"settings not JSON", "settings.json", "{\"musicVolume\": 4"},
      {"settings an array", "settings.json", "[50, 50]"},
      {"a volume as text", "settings.json", R"({"musicVolume": "50"})"},
      {"showFps a number", "settings.json", R"({"showFps": 1})"},
      {"controls not JSON", "controls.json", "{\"keys\": "},
      {"keys not a list", "controls.json", R"({"keys": {"jump": "K"}})"},
      {"too many keys", "controls.json", R"({"keys": {"jump": ["K", "L", "M", "N"]}})"},
      {"a key not a name", "controls.json", R"({"keys": {"jump": [7]}})"},
      {"a button not a name", "controls.json", R"({"pads": {"jump": true}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = test::makeTempFolder("mirendal-settings");
    const std::filesystem::path file = folder / c.file;
    std::ofstream(file) << c.text;
    DebugLog log;
    log.setSink(nullptr);
    log.startCapture();
    {
      Settings settings(folder, &log);
      EXPECT_EQ(settings.values(), PlayerSettings{});
      EXPECT_EQ(settings.bindings(), Bindings::defaults());
      const std::vector<std::string> warnings = log.captured(LogLevel::Warning);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(file.string()), std::string::npos) << warnings[0];
      EXPECT_NE(warnings[0].find("using the defaults"), std::string::npos) << warnings[0];
    }
    EXPECT_EQ(read(file), c.text) << "the broken file is kept";
    {
      Settings settings(folder, &log);
      if (std::string(c.file) == "settings.json") {
        PlayerSettings v = settings.values();
        v.musicVolume = 40;
        settings.change(v);
      } else {
        Bindings b = settings.bindings();
        b.bind(Action::Jump, Device::Keyboard, 0, "K");
        settings.changeBindings(b);
      }
    }
    log.clearCaptured();
    Settings again(folder, &log);
    EXPECT_TRUE(log.captured(LogLevel::Warning).empty());
    if (std::string(c.file) == "settings.json")
      EXPECT_EQ(again.values().musicVolume, 40);
    else
      EXPECT_EQ(again.bindings().actionsOf(Device::Keyboard, "K"), std::vector{Action::Jump});
    std::filesystem::remove_all(folder);
  }
}

// A file that is no file (a folder) is reported and never written over; missing files are the
// defaults without a word; the files written are the player's alone.
TEST(Settings, AFolderInPlaceOfTheFileIsReportedAndLeftAndNoFileIsSilent) {
  const std::filesystem::path folder = test::makeTempFolder("mirendal-settings");
  DebugLog log;
  log.setSink(nullptr);
  log.startCapture();
  {
    Settings settings(folder, &log);
    EXPECT_TRUE(log.captured().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json")) << "nothing written unasked";
    // What the player changes is written for the player alone, as every file of the data folder.
    settings.change(settings.values());
    settings.changeBindings(settings.bindings());
    for (const char* name : {"settings.json", "controls.json"})
      EXPECT_EQ(std::filesystem::status(folder / name).permissions(),
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
          << name;
    std::filesystem::remove(folder / "settings.json");
    std::filesystem::remove(folder / "controls.json");
  }
  std::filesystem::create_directory(folder / "settings.json");
  Settings settings(folder, &log);
  EXPECT_EQ(log.captured(LogLevel::Warning).size(), 1u);
  PlayerSettings v = settings.values();
  v.showFps = true;
  settings.change(v);
  EXPECT_TRUE(settings.values().showFps) << "the run goes on with the change";
  EXPECT_TRUE(std::filesystem::is_directory(folder / "settings.json"));
  EXPECT_EQ(log.captured(LogLevel::Warning).size(), 2u) << "the failed write is said";
  std::filesystem::remove_all(folder);
}

TEST(Settings, ACatcherTakesOneKeyOnly) {
  Settings settings({}, nullptr);
  std::vector<std::string> caught;
  settings.catchNext([&](Device, const std::string& name) { caught.push_back(name); });
  EXPECT_TRUE(settings.catching());
  settings.deliver(Device::Keyboard, "K");
  settings.deliver(Device::Keyboard, "L");
  EXPECT_EQ(caught, std::vector<std::string>{"K"});
  EXPECT_FALSE(settings.catching());
}

}  // namespace
}  // namespace mir

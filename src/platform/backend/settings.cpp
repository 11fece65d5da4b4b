/*
 * Loads the player's options and controls from two JSON files when the service is built, and
 * writes a file back when its values are changed. Reading goes through a local copy, so a bad
 * settings file leaves the defaults whole. The service also passes messages between the options
 * screen and the backend: a pending window wish and a one-time catcher for the next key, both
 * cleared as they are taken.
 */
#include "platform/backend/settings.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "platform/engine/debug_log.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"

namespace mir {

namespace {

/// Most bytes read of either file (each holds a few hundred).
constexpr std::size_t kOptionsMaxBytes = 64 * 1024;

/// Reads `file` into `text`: false when there is nothing to read (no file: silently; a file
/// that cannot be read: with `why`).
bool readOptionsFile(const std::filesystem::path& file, std::string& text, std::string& why) {
  // Looks at the entry itself and not at a link's target, so a dangling link is not taken for a
  // missing file but goes on to the read.
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return false;
  return readFile(file, text, kOptionsMaxBytes, why);
}

}  // namespace

std::string PlayerSettings::toJson() const {
  // The ordered type keeps the members in the order they are added here; the plain one would sort
  // them by name.
  nlohmann::ordered_json j;
  j["musicVolume"] = musicVolume;
  j["effectsVolume"] = effectsVolume;
  j["showFps"] = showFps;
  j["touchSize"] = touchSize;
  j["touchOpacity"] = touchOpacity;
  return j.dump(2) + "\n";
}

bool PlayerSettings::fromJson(std::string_view text, PlayerSettings& out, std::string& why) {
  // With exceptions off, broken text gives a discarded value, which is not an object either, so
  // the one test below covers both cases.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) {
    why = "is not a JSON object";
    return false;
  }
  // Filled in place of out, so that an error in a later member does not leave out half changed.
  PlayerSettings s;
  const auto number = [&](const char* name, int& into, int low, int high) {
    if (!j.contains(name)) return true;
    if (!j[name].is_number_integer()) {
      why = std::string("has a \"") + name + "\" that is not a whole number";
      return false;
    }
    // Read as long long and clamped before narrowing: 5000000000 as a volume becomes 100 and does
    // not wrap in an int. A 50.0 does not get this far, as it is not stored as an integer.
    into = static_cast<int>(std::clamp<long long>(j[name].get<long long>(), low, high));
    return true;
  };
  if (!number("musicVolume", s.musicVolume, 0, kVolumeMax) ||
      !number("effectsVolume", s.effectsVolume, 0, kVolumeMax) ||
      !number("touchSize", s.touchSize, kTouchSizeMin, kTouchSizeMax) ||
      !number("touchOpacity", s.touchOpacity, kTouchOpacityMin, kTouchOpacityMax))
    return false;
  if (j.contains("showFps")) {
    if (!j["showFps"].is_boolean()) {
      why = "has a \"showFps\" that is not true or false";
      return false;
    }
    s.showFps = j["showFps"].get<bool>();
  }
  out = s;
  return true;
}

Settings::Settings(std::filesystem::path folder, DebugLog* log)
    : log_(log),
      settingsFile_(folder.empty() ? std::filesystem::path() : folder / "settings.json"),
      controlsFile_(folder.empty() ? std::filesystem::path() : folder / "controls.json") {
  const auto ignored = [this](const std::string& what, const std::filesystem::path& file,
                              const std::string& why) {
    if (log_ != nullptr)
      log_->warning(what + " " + file.string() + " " + why +
                    "; using the defaults (the file is kept until the options are changed)");
  };
  std::string text;
  std::string why;
  // An empty folder gives empty paths, which are neither read here nor written later.
  if (!settingsFile_.empty()) {
    if (readOptionsFile(settingsFile_, text, why)) {
      if (!PlayerSettings::fromJson(text, values_, why)) ignored("settings", settingsFile_, why);
    } else if (!why.empty()) {
      ignored("settings", settingsFile_, why);
    }
  }
  // A missing controls file leaves why untouched, so a reason left over from the settings would be
  // reported for the controls.
  text.clear();
  why.clear();
  if (!controlsFile_.empty()) {
    if (readOptionsFile(controlsFile_, text, why)) {
      if (!Bindings::fromJson(text, bindings_, why)) ignored("controls", controlsFile_, why);
    } else if (!why.empty()) {
      ignored("controls", controlsFile_, why);
    }
  }
}

Settings& Settings::of(Engine& engine) {
  // Only the first call reads the files; later ones return the installed service with its current
  // values.
  if (Settings* s = engine.service<Settings>()) return *s;
  return engine.installService(std::make_unique<Settings>(engine.dataFolder(), &engine.log()));
}

void Settings::write(const std::filesystem::path& file, const std::string& text, const char* what) {
  if (file.empty()) return;
  std::error_code ec;
  makeOwnerOnlyFolders(file.parent_path(), ec);
  std::string error;
  // A failed write is only logged. The callers have already stored the new values, so they hold
  // for the rest of the run.
  if (!writeOutputFile(file, text, error, FileAccess::OwnerOnly) && log_ != nullptr)
    log_->warning(std::string("the ") + what + " are not kept: " + error);
}

void Settings::change(const PlayerSettings& values) {
  values_ = values;
  write(settingsFile_, values_.toJson(), "options");
}

void Settings::changeBindings(const Bindings& bindings) {
  bindings_ = bindings;
  write(controlsFile_, bindings_.toJson(), "controls");
}

void Settings::askWindow(const WindowWish& wish) {
  // Merges into the wish that still waits: a full-screen wish followed by a size wish is taken as
  // one with both, while a second size replaces the first.
  if (wish.fullScreen) wish_.fullScreen = wish.fullScreen;
  if (wish.size) wish_.size = wish.size;
}

WindowWish Settings::takeWindowWish() {
  // Leaves an empty wish behind, so a change is handed out once and not again on the next frame.
  return std::exchange(wish_, WindowWish{});
}

void Settings::deliver(Device device, const std::string& name) {
  // The catcher is taken out before it is called, so it may call catchNext for another key;
  // clearing it afterwards would erase that new catcher.
  Catch done = std::exchange(catch_, nullptr);
  if (done) done(device, name);
}

}  // namespace mir

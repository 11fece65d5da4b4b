/*
 * Drives the game from a script of timed actions and reports what came of it. Script text is
 * parsed into actions sorted by time, and a session applies those that are due before stepping the
 * backend by a frame. Reaching the menu or entering a level sets the session's clock back to zero,
 * so script times count from there. Actions that find no target are kept as misses and sorted into
 * controls that exist and controls never seen. The state of the engine can be read at any point
 * into a summary and written as JSON.
 */
#include "content/play_session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "content/game_scenes.h"
#include "content/ui_kit.h"
#include "flow/level_manager.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/replay.h"
#include "platform/codec/json_writer.h"
#include "platform/codec/utf8.h"
#include "platform/engine/engine.h"
#include "platform/portable/float_chars.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/text.h"
#include "platform/ui/text_input.h"
#include "play/player.h"
#include "progress/save_data.h"

namespace content {
namespace {

// The whole word must be a number: "1.5s" fails because parsing stops before the "s". Infinity,
// NaN and negative values are refused as well. `out` may have been written even when the result is
// false.
bool parseTime(std::string_view text, double& out) {
  const char* last = text.data() + text.size();
  auto [ptr, ec] = mir::fromChars(text.data(), last, out);
  return ec == std::errc() && ptr == last && std::isfinite(out) && out >= 0.0;
}

// Asks for the state in the hierarchy, so a panel under a hidden parent counts as hidden, as does
// one that is gone.
bool shown(const mir::Ref<mir::Object>& o) {
  const mir::Object* object = o.get();
  return object != nullptr && object->activeInHierarchy();
}

}  // namespace

// For example "1.5 jump click # hop" gives a click on "jump" at 1.5 seconds. Parsing stops at the
// first bad line with `error` set; `out` then holds the actions before it, still unsorted, so use
// it only after a true result.
bool parseInputScript(std::string_view text, std::vector<InputAction>& out, std::string& error) {
  out.clear();
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // The cut is made before the line is split, so a '#' inside text to be typed ends that text
    // too.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string time, control, action, extra;
    if (!(words >> time)) continue;  // blank or comment only
    const std::string where = "line " + std::to_string(number) + ": ";
    const char* const form =
        "want '<seconds> <control> <press|release|click>' or '<seconds> <name> type <text>'";
    if (!(words >> control >> action)) {
      error = where + form;
      return false;
    }
    std::string typed;
    if (action == "type") {
      // The text is the rest of the line after the blank that follows "type".
      std::getline(words, typed);
      // One blank is the separator and further ones belong to the text: two blanks before "Ann"
      // type " Ann". The carriage return of a Windows line ending is dropped here, while the other
      // actions lose it as white space.
      if (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.erase(0, 1);
      if (!typed.empty() && typed.back() == '\r') typed.pop_back();
      if (typed.empty()) {
        error = where + form;
        return false;
      }
    } else if (words >> extra) {
      error = where + form;
      return false;
    }
    // What no object name of the game can be is refused here; a name of a button is looked
    // for while the run plays, since most buttons exist only in some scenes and states.
    const bool physical = control.rfind("key:", 0) == 0 || control.rfind("pad:", 0) == 0;
    const bool printable = std::all_of(control.begin(), control.end(), [](char c) {
      // The cast keeps bytes of 0x80 and above from being negative where char is signed.
      return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
    });
    // A physical control of exactly 4 characters is a bare "key:" or "pad:" with no name after it.
    if (!printable || control.size() > kMaxControlName || (physical && control.size() == 4)) {
      error = where + "'" + mir::printableExcerpt(control) + "' is not a control of the game";
      return false;
    }
    InputAction a;
    a.control = control;
    a.line = number;
    if (!parseTime(time, a.time)) {
      error = where + "'" + mir::printableExcerpt(time) + "' is not a time of 0 seconds or more";
      return false;
    }
    if (action == "press") {
      a.kind = InputAction::Kind::Press;
    } else if (action == "release") {
      a.kind = InputAction::Kind::Release;
    } else if (action == "click") {
      a.kind = InputAction::Kind::Click;
    } else if (action == "type") {
      a.kind = InputAction::Kind::Type;
      a.text = std::move(typed);
    } else {
      error =
          where + "'" + mir::printableExcerpt(action) + "' is not press, release, click or type";
      return false;
    }
    out.push_back(std::move(a));
  }
  // Lines may come in any order, but play walks the list once from the front and needs it sorted.
  // The stable sort keeps actions of the same time in the order they were written.
  std::stable_sort(out.begin(), out.end(),
                   [](const InputAction& a, const InputAction& b) { return a.time < b.time; });
  return true;
}

// For 3.5 seconds this gives a press of "right" at 0 and attacks at 1, 2 and 3. The press has no
// release, so the heroine is told to walk for the whole run. The list is already in time order.
std::vector<InputAction> demoScript(double seconds) {
  std::vector<InputAction> script{{0.0, "right", InputAction::Kind::Press}};
  for (int s = 1; static_cast<double>(s) <= seconds; ++s)
    script.push_back({static_cast<double>(s), "attack", InputAction::Kind::Click});
  return script;
}

// Reads without changing anything. Where a source is absent, such as the save data, the level
// manager, the heroine or the camera, its fields keep their defaults.
AttemptSummary summarize(const mir::Engine& engine, std::int64_t frames) {
  AttemptSummary s;
  s.scene = engine.activeSceneName();
  s.frames = frames;
  if (saveData::Instance) {
    const PlayerData& r = saveData::Instance->mData;
    s.level = saveData::Instance->currentLevelNumber;
    s.TotalCoins = r.TotalCoins;
    s.totalLifeKeys = r.totalLifeKeys;
    s.maxLevelReached = r.maxLevelReached;
  }
  if (const LevelManager* lm = LevelManager::Instance.get()) {
    s.current_kills = lm->current_kills;
    s.killsneeded = lm->killsneeded;
    s.current_coins = lm->current_coins;
    s.bonus = lm->bonus;
    // The order of these tests decides the state when several panels are up: a revive panel shown
    // together with LossPanel reads as "revive offer". The time scale is asked last, so a stopped
    // clock behind a result panel is not reported as "paused".
    if (shown(lm->enoughKeysPanel) || shown(lm->enoughMoneyPanel) || shown(lm->noKeyNoMoneyPanel)) {
      s.state = "revive offer";
    } else if (shown(lm->LossPanel)) {
      s.state = "lost";
    } else if (shown(lm->likethegameScreen) || shown(lm->rateScreen) || shown(lm->WonPanel)) {
      s.state = "won";
      // An empty prompt means the level is won with neither question showing, and summaryJson
      // turns it into null.
      s.prompt = shown(lm->likethegameScreen) ? "like" : shown(lm->rateScreen) ? "rate" : "";
    } else if (engine.clock().timeScale() == 0.0f) {
      s.state = "paused";
    } else {
      s.state = "playing";
    }
  }
  for (const mir::Button* b : engine.findComponents<mir::Button>()) {
    // Disabled components are left out. A button that is enabled but not interactable is listed,
    // with its flag false.
    if (!b->enabled()) continue;
    const mir::Text* label = b->object().getInChildren<mir::Text>();
    s.buttons.push_back(
        {b->object().name(), label != nullptr ? label->text() : std::string(), b->interactable()});
  }
  for (const ui::PanelMark* panel : engine.findComponents<ui::PanelMark>())
    s.panels.push_back(panel->object().name());
  if (const Player* heroine = engine.findComponent<Player>()) {
    s.hasHeroine = true;
    const mir::Vec3 p = heroine->object().position();
    s.heroinePosition = {p.x, p.y};
    s.heroineHealth = heroine->currentHealth();
  }
  if (const mir::Camera* camera = mir::Camera::main(engine)) {
    // The view's corners come from the viewport's opposite corners, (0, 0) for the lower left and
    // (1, 1) for the upper right.
    const mir::Vec3 low = camera->viewportToWorld({0.0f, 0.0f, 0.0f});
    const mir::Vec3 high = camera->viewportToWorld({1.0f, 1.0f, 0.0f});
    s.hasView = true;
    s.viewMin = {low.x, low.y};
    s.viewMax = {high.x, high.y};
  }
  return s;
}

// Every top-level key is written in every case. An absent prompt, heroine or view becomes null, so
// a reader can rely on the key being there.
std::string summaryJson(const AttemptSummary& s) {
  mir::JsonWriter json(mir::JsonLayout::Pretty);
  json.beginObject();
  json.key("scene").value(s.scene);
  json.key("level").value(s.level);
  json.key("state").value(s.state);
  json.key("prompt");
  if (s.prompt.empty())
    json.null();
  else
    json.value(s.prompt);
  json.key("current_kills").value(s.current_kills);
  json.key("killsneeded").value(s.killsneeded);
  json.key("current_coins").value(s.current_coins);
  json.key("bonus").value(s.bonus);
  json.key("heroine");
  if (s.hasHeroine) {
    json.beginObject();
    json.key("x").value(s.heroinePosition.x);
    json.key("y").value(s.heroinePosition.y);
    json.key("health").value(s.heroineHealth);
    json.endObject();
  } else {
    json.null();
  }
  json.key("view");
  if (s.hasView) {
    json.beginObject();
    json.key("left").value(s.viewMin.x);
    json.key("bottom").value(s.viewMin.y);
    json.key("right").value(s.viewMax.x);
    json.key("top").value(s.viewMax.y);
    json.endObject();
  } else {
    json.null();
  }
  json.key("TotalCoins").value(s.TotalCoins);
  json.key("totalLifeKeys").value(s.totalLifeKeys);
  json.key("maxLevelReached").value(s.maxLevelReached);
  json.key("frames").value(s.frames);
  json.key("buttons").beginArray();
  for (const ShownButton& b : s.buttons) {
    json.beginObject();
    json.key("name").value(b.name);
    json.key("label").value(b.label);
    json.key("interactable").value(b.interactable);
    json.endObject();
  }
  json.endArray();
  json.key("panels").beginArray();
  for (const std::string& name : s.panels) json.value(name);
  json.endArray();
  json.endObject();
  return json.str();
}

bool PlaySession::step() {
  // The frame runs before the misses are looked at, so a control built during this frame is
  // already found below.
  const bool goOn = backend_.step();
  // A control missed at its time may be built later (a dialog, the next scene).
  if (unresolved_) {
    // The flag is worked out anew from all misses and stays true while one is still not found.
    // Once it is false, later frames skip the search through the objects.
    unresolved_ = false;
    for (Miss& miss : misses_) {
      if (!miss.exists) miss.exists = controlExists(miss.action);
      unresolved_ = unresolved_ || !miss.exists;
    }
  }
  ++levelFrames_;
  // Each frame is rounded to whole nanoseconds and added as an integer, so the sum does not drift
  // as a running floating-point total would. A frame of 1/60 s adds 16,666,667.
  levelNs_ += std::llround(backend_.frameSeconds() * 1e9);
  return goOn;
}

double PlaySession::levelSeconds() const noexcept {
  return static_cast<double>(levelNs_) * 1e-9;
}

// Loads scene 0 and runs frames until the menu is the active scene or maxFrames is used up. The
// frame count, the clock and the recorder's attempt mark are reset in both cases, so check the
// result before relying on the menu.
bool PlaySession::reachMenu(int maxFrames) {
  engine_.loadScene(0);
  backend_.runFrame(0.0);  // the first scene in place, its start steps due
  const bool reached =
      runUntil([this] { return engine_.activeSceneName() == kMenuScene; }, maxFrames);
  levelFrames_ = 0;
  levelNs_ = 0;
  if (mir::ReplayRecorder* recorder = backend_.recorder()) recorder->markAttemptStart();
  return reached;
}

bool PlaySession::enterLevel(int levelNumber, int maxFrames) {
  if (mir::ReplayRecorder* recorder = backend_.recorder()) recorder->level(levelNumber);
  // The scene standing now is gone once every one of its root objects is.
  std::vector<mir::Ref<mir::Object>> standing;
  // Objects that survive loads are left out, since waiting for them to go would never end before
  // the frame limit.
  for (mir::Object* root : engine_.rootObjects())
    if (!root->survivesLoads()) standing.emplace_back(root);
  startLevelFromMap(levelNumber);
  const bool entered = runUntil(
      [this, &standing] {
        // The name alone is not enough: when a level is entered from the level scene, it matches
        // before anything has been loaded. A Ref tests false once its object is gone, which shows
        // that the old scene has been cleared.
        for (const mir::Ref<mir::Object>& old : standing)
          if (old) return false;
        const std::string& scene = engine_.activeSceneName();
        // Landing on the map also ends the wait with true, so a caller who needs the level itself
        // must look at the scene's name.
        return scene == kLevelScene || scene == kMapScene;
      },
      maxFrames);
  levelFrames_ = 0;
  levelNs_ = 0;
  if (mir::ReplayRecorder* recorder = backend_.recorder()) recorder->markAttemptStart();
  return entered;
}

// "jump" becomes "JumpButton", and any name not in the table comes back as it is. In that case the
// view points into the caller's string, which must outlive it.
std::string_view controlButton(std::string_view control) {
  static constexpr std::pair<std::string_view, std::string_view> kControls[] = {
      {"left", "LeftButton"},     {"right", "RightButton"}, {"jump", "JumpButton"},
      {"attack", "AttackButton"}, {"pause", "PauseButton"},
  };
  for (const auto& [name, button] : kControls)
    if (control == name) return button;
  return control;
}

// Returns whether the backend found a target for the action; play records a false result as a
// miss.
bool PlaySession::apply(const InputAction& action) {
  // A physical key or controller button goes through the player's bindings.
  for (const auto& [prefix, device] :
       {std::pair{std::string_view("key:"), mir::Device::Keyboard},
        std::pair{std::string_view("pad:"), mir::Device::Controller}}) {
    if (action.control.rfind(prefix, 0) != 0) continue;
    std::string name = action.control.substr(prefix.size());
    std::replace(name.begin(), name.end(), '_', ' ');  // "key:Left_Shift" is "Left Shift"
    switch (action.kind) {
      case InputAction::Kind::Press:
        return backend_.pressPhysical(device, name);
      case InputAction::Kind::Release:
        return backend_.releasePhysical(device, name);
      case InputAction::Kind::Click: {
        // The two calls are made separately so that the release is sent even if the press reports
        // failure. Joining them with || would skip the release after a successful press and leave
        // the key down.
        const bool pressed = backend_.pressPhysical(device, name);
        const bool released = backend_.releasePhysical(device, name);
        return pressed || released;
      }
      case InputAction::Kind::Type:
        return false;  // a key is pressed, never typed into
    }
  }
  const std::string_view button = controlButton(action.control);
  switch (action.kind) {
    case InputAction::Kind::Press:
      return backend_.pressButton(button);
    case InputAction::Kind::Release:
      return backend_.releaseButton(button);
    case InputAction::Kind::Click:
      // Here && stops at the first failure: a button that cannot be pressed gets neither a release
      // nor a click.
      return backend_.pressButton(button) && backend_.releaseButton(button) &&
             backend_.clickButton(button);
    case InputAction::Kind::Type:
      // Typing uses the name as written, because the short names in the table stand for buttons,
      // not text fields.
      return backend_.typeText(action.control, action.text);
  }
  return false;
}

// The script must be sorted by time. A negative frame or second limit means no limit. Script times
// are measured on the session's clock, but the seconds limit counts from this call, so in a second
// call without a reset, actions whose time has already passed are applied at once.
std::int64_t PlaySession::play(const std::vector<InputAction>& script, mir::RunLimits limits) {
  std::size_t next = 0;
  std::int64_t frames = 0;
  const std::int64_t limitNs = std::llround(limits.realSeconds * 1e9);
  const std::int64_t startNs = levelNs_;
  while (limits.frames < 0 || frames < limits.frames) {
    // The limit is tested before the actions, so a limit of 0 seconds applies none and runs no
    // frame.
    if (limits.realSeconds >= 0.0 && levelNs_ - startNs >= limitNs) break;
    // Times are compared in whole nanoseconds, as the clock counts.
    while (next < script.size() && std::llround(script[next].time * 1e9) <= levelNs_) {
      // A missed action is noted and not tried again, even if its control appears later.
      if (!apply(script[next])) noteMissed(script[next]);
      ++next;
    }
    // A step that asks to stop ends the run and is not counted in the result, although the
    // session's own frame count includes it.
    if (!step()) break;
    ++frames;
  }
  return frames;
}

bool PlaySession::controlExists(const InputAction& action) const {
  // A key or controller button is the player's to bind: one bound to nothing is a miss. The
  // level's own controls are the game's whether or not a level is on.
  if (action.control.rfind("key:", 0) == 0 || action.control.rfind("pad:", 0) == 0) return true;
  const std::string_view name = controlButton(action.control);
  if (name != action.control) return true;
  // A matching name is not enough: the object must also hold a text field for typing, or a button
  // for the other actions.
  for (mir::Object* o : engine_.allObjects())
    if (o->name() == name &&
        (action.kind == InputAction::Kind::Type ? o->get<mir::TextInput>() != nullptr
                                                : o->get<mir::Button>() != nullptr))
      return true;
  return false;
}

void PlaySession::noteMissed(const InputAction& action) {
  // Existence is checked at the time of the miss. If the control is not there yet, the flag below
  // makes step keep looking for it.
  misses_.push_back({action, controlExists(action)});
  unresolved_ = unresolved_ || !misses_.back().exists;
}

// Lists misses whose control does exist but could not be used at that moment, for example "'jump'
// at 2.5 s". A control found in a later frame moves here from unknownControls, so ask for both
// lists after the run.
std::vector<std::string> PlaySession::missed() const {
  std::vector<std::string> out;
  for (const Miss& miss : misses_) {
    if (!miss.exists) continue;
    std::ostringstream line;
    line << "'" << mir::printableExcerpt(miss.action.control) << "' at " << miss.action.time
         << " s";
    out.push_back(line.str());
  }
  return out;
}

// The other half of the misses, names that matched no suitable object up to now. These are
// probably typing errors in the script, so the text gives the script's line instead of the time.
std::vector<std::string> PlaySession::unknownControls() const {
  std::vector<std::string> out;
  for (const Miss& miss : misses_)
    if (!miss.exists)
      out.push_back("line " + std::to_string(miss.action.line) + ": the game has no control '" +
                    mir::printableExcerpt(miss.action.control) + "' (none was built in this run)");
  return out;
}

}  // namespace content

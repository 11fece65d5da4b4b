/*
 * Holds which keys and controller buttons trigger each action, and moves that table to and from
 * JSON. Actions fall into a play group and a menu group, and two actions clash only when they
 * share a group; `conflict` reports such a clash and `bind` resolves it by swapping. Each table
 * here is indexed by the numeric value of the action. Loading builds on the defaults and replaces
 * the caller's table only when the whole text was accepted.
 */
#include "platform/backend/bindings.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <utility>

namespace mir {

namespace {

// `file` is the action's key in the JSON and `label` its wording for display. Changing a `file`
// name makes `fromJson` pass over entries stored under the old one and keep the defaults.
struct ActionNames {
  std::string_view file;
  std::string_view label;
};

// The rows must stay in the order of the `Action` values, because lookups use the value as the
// index.
constexpr std::array<ActionNames, kActionCount> kActions = {{
    {"left", "Left"},
    {"right", "Right"},
    {"jump", "Jump"},
    {"attack", "Attack"},
    {"pause", "Pause"},
    {"menuUp", "Focus up"},
    {"menuDown", "Focus down"},
    {"menuLeft", "Focus left"},
    {"menuRight", "Focus right"},
    {"menuPress", "Press"},
}};

/// The longest key or button name read from a file (SDL's longest names are about 20 bytes).
constexpr std::size_t kMaxNameBytes = 40;

std::size_t index(Action a) noexcept {
  return static_cast<std::size_t>(a);
}

}  // namespace

std::string_view actionName(Action action) noexcept {
  return kActions[index(action)].file;
}

std::string_view actionLabel(Action action) noexcept {
  return kActions[index(action)].label;
}

std::optional<Key> gameKey(Action action) noexcept {
  switch (action) {
    case Action::Left:
      return Key::Left;
    case Action::Right:
      return Key::Right;
    case Action::Jump:
      return Key::Jump;
    case Action::Attack:
      return Key::Attack;
    case Action::Pause:
      return Key::Pause;
    // The remaining actions only move or press in menus and have no game key, which is also how
    // `playAction` tells the groups apart.
    default:
      return std::nullopt;
  }
}

bool playAction(Action action) noexcept {
  return gameKey(action).has_value();
}

// Pause belongs to both groups, so its key can clash with play and menu actions alike.
bool menuAction(Action action) noexcept {
  return action == Action::Pause || !playAction(action);
}

// Jump and Press can both use Space, as they share no group, while Pause and Press may not share a
// key. An action never clashes with itself.
bool clash(Action a, Action b) noexcept {
  return a != b && ((playAction(a) && playAction(b)) || (menuAction(a) && menuAction(b)));
}

// Ignores case, so "space" equals "Space". The cast to unsigned char is needed because `tolower`
// is undefined for negative values other than EOF.
bool sameKey(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string padLabel(std::string_view button) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"a", "A"},
      {"b", "B"},
      {"x", "X"},
      {"y", "Y"},
      {"back", "Back"},
      {"guide", "Guide"},
      {"start", "Start"},
      {"leftstick", "L3"},
      {"rightstick", "R3"},
      {"leftshoulder", "LB"},
      {"rightshoulder", "RB"},
      {"dpup", "D-pad up"},
      {"dpdown", "D-pad down"},
      {"dpleft", "D-pad left"},
      {"dpright", "D-pad right"},
  };
  for (const auto& [name, label] : kLabels)
    if (button == name) return std::string(label);
  // A button without a label is shown under its own name.
  return std::string(button);
}

Bindings Bindings::defaults() {
  Bindings b;
  // An empty string marks a key slot that holds nothing.
  const auto set = [&b](Action a, std::array<std::string, kKeySlots> slots, std::string button) {
    b.keys[index(a)] = std::move(slots);
    b.pads[index(a)] = std::move(button);
  };
  set(Action::Left, {"Left", "A", ""}, "dpleft");
  set(Action::Right, {"Right", "D", ""}, "dpright");
  set(Action::Jump, {"Space", "W", "Up"}, "a");
  set(Action::Attack, {"J", "X", ""}, "x");
  set(Action::Pause, {"Escape", "P", ""}, "start");
  set(Action::MenuUp, {"Up", "", ""}, "dpup");
  set(Action::MenuDown, {"Down", "", ""}, "dpdown");
  set(Action::MenuLeft, {"Left", "", ""}, "dpleft");
  set(Action::MenuRight, {"Right", "", ""}, "dpright");
  set(Action::Press, {"Return", "Keypad Enter", "Space"}, "a");
  return b;
}

std::vector<Action> Bindings::actionsOf(Device device, std::string_view name) const {
  std::vector<Action> out;
  // Empty slots are stored as empty strings, so an empty name would otherwise match every action
  // with a free slot.
  if (name.empty()) return out;
  for (std::size_t a = 0; a < kActionCount; ++a) {
    bool bound = false;
    if (device == Device::Keyboard) {
      for (const std::string& k : keys[a]) bound = bound || sameKey(k, name);
    } else {
      // Button names are compared exactly, unlike key names.
      bound = pads[a] == name;
    }
    if (bound) out.push_back(static_cast<Action>(a));
  }
  return out;
}

// Returns the first clash in action order. With the defaults, "Left" for Jump gives Left, while
// "Return" for Jump gives nothing, since only the menu action Press uses it.
std::optional<Action> Bindings::conflict(Action action, Device device,
                                         std::string_view name) const {
  for (Action other : actionsOf(device, name))
    if (clash(action, other)) return other;
  return std::nullopt;
}

// Swaps rather than steals: a clashing action that held the new name receives the old one. With
// the defaults, binding "A" to slot 0 of Jump puts "Space" in Left's second slot. Actions in the
// other group keep their bindings, so Press still has "Space".
void Bindings::bind(Action action, Device device, std::size_t slot, const std::string& name) {
  const std::size_t a = index(action);
  // A controller has one button per action, so `slot` is not looked at.
  if (device == Device::Controller) {
    const std::string before = pads[a];
    if (!name.empty())
      for (std::size_t o = 0; o < kActionCount; ++o)
        if (pads[o] == name && clash(action, static_cast<Action>(o))) pads[o] = before;
    pads[a] = name;
    return;
  }
  if (slot >= kKeySlots) return;
  const std::string before = keys[a][slot];
  // An empty name just clears the slot. Without this test it would match the free slots of
  // clashing actions and fill them with the old key.
  if (!name.empty()) {
    for (std::size_t o = 0; o < kActionCount; ++o) {
      if (!clash(action, static_cast<Action>(o))) continue;
      for (std::string& k : keys[o])
        if (sameKey(k, name)) k = before;
    }
    // The same key twice on one action is one key.
    for (std::size_t s = 0; s < kKeySlots; ++s)
      if (s != slot && sameKey(keys[a][s], name)) keys[a][s].clear();
  }
  keys[a][slot] = name;
}

std::string Bindings::toJson() const {
  nlohmann::ordered_json j;
  j["keys"] = nlohmann::ordered_json::object();
  j["pads"] = nlohmann::ordered_json::object();
  for (std::size_t a = 0; a < kActionCount; ++a) {
    const std::string name(actionName(static_cast<Action>(a)));
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Free slots are left out, so gaps close on reloading: "J", empty, "X" is written as two names
    // and read back into slots 0 and 1.
    for (const std::string& k : keys[a])
      if (!k.empty()) list.push_back(k);
    j["keys"][name] = std::move(list);
    j["pads"][name] = pads[a];
  }
  return j.dump(2) + "\n";
}

bool Bindings::fromJson(std::string_view text, Bindings& out, std::string& why) {
  // With exceptions turned off, malformed text yields a discarded value, which is not an object,
  // so the next test catches it as well.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) {
    why = "is not a JSON object";
    return false;
  }
  // A missing section gives null and is allowed; its actions keep their defaults.
  const auto section = [&j](const char* name) { return j.contains(name) ? &j[name] : nullptr; };
  const nlohmann::json* keyPart = section("keys");
  const nlohmann::json* padPart = section("pads");
  if ((keyPart != nullptr && !keyPart->is_object()) ||
      (padPart != nullptr && !padPart->is_object())) {
    why = "has \"keys\" or \"pads\" that is not an object";
    return false;
  }
  const auto goodName = [](const nlohmann::json& v) {
    // The length limit counts bytes, and an empty name is accepted as unbound.
    return v.is_string() && v.get_ref<const std::string&>().size() <= kMaxNameBytes;
  };
  // Starts from the defaults, so an action absent from the text keeps its usual keys and button.
  Bindings b = defaults();
  for (std::size_t a = 0; a < kActionCount; ++a) {
    const std::string name(actionName(static_cast<Action>(a)));
    if (keyPart != nullptr && keyPart->contains(name)) {
      const nlohmann::json& list = (*keyPart)[name];
      if (!list.is_array() || list.size() > kKeySlots ||
          !std::all_of(list.begin(), list.end(), goodName)) {
        why = "has keys for \"" + name + "\" that are not a list of at most " +
              std::to_string(kKeySlots) + " key names";
        return false;
      }
      // Clears all slots first, so a list with one key does not keep default keys behind it, and
      // an empty list leaves the action without keys.
      b.keys[a] = {};
      for (std::size_t s = 0; s < list.size(); ++s) b.keys[a][s] = list[s].get<std::string>();
    }
    if (padPart != nullptr && padPart->contains(name)) {
      const nlohmann::json& button = (*padPart)[name];
      if (!goodName(button)) {
        why = "has a controller button for \"" + name + "\" that is not a button name";
        return false;
      }
      b.pads[a] = button.get<std::string>();
    }
  }
  // Assigned only here, after every check, so a failed load leaves the caller's bindings as they
  // were.
  out = std::move(b);
  return true;
}

}  // namespace mir

#pragma once
// The player's controls: which keyboard keys and controller buttons do which action. A backend
// turns a physical key into the actions bound to it; the game keys among them reach the game as
// the logical keys of input.h, so what the game (and a replay) sees does not depend on the
// bindings.
//
// Keys are named as SDL names them ("Space", "Left", "A", "Return", "Keypad Enter"), compared
// without regard to case; controller buttons as SDL's game controller names them ("a", "x",
// "start", "dpleft", ...). An action has up to `kKeySlots` keys and one controller button.
//
// Two groups of actions must not share a key: the play actions (left, right, jump, attack,
// pause) and the menu actions (focus up, down, left, right, press, and pause, which also
// resumes from the pause screen). A key may do one play action and one menu action, as the
// arrows do by default.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/input.h"

namespace mir {

/// What a key or button can be bound to.
enum class Action {
  Left,
  Right,
  Jump,
  Attack,
  Pause,
  MenuUp,
  MenuDown,
  MenuLeft,
  MenuRight,
  Press
};

inline constexpr std::size_t kActionCount = 10;
/// Keyboard keys an action can have.
inline constexpr std::size_t kKeySlots = 3;

/// Where a binding comes from.
enum class Device { Keyboard, Controller };

/// The action's name in the controls file: "left", "right", "jump", "attack", "pause",
/// "menuUp", "menuDown", "menuLeft", "menuRight", "menuPress".
[[nodiscard]] std::string_view actionName(Action action) noexcept;
/// The action as the options screen shows it: "Left", ..., "Focus up", ..., "Press".
[[nodiscard]] std::string_view actionLabel(Action action) noexcept;
/// The logical game key of a play action (Left, Right, Jump, Attack, Pause), or nothing.
[[nodiscard]] std::optional<Key> gameKey(Action action) noexcept;
/// True for the actions that work on the menus (the focus, press, and pause).
[[nodiscard]] bool menuAction(Action action) noexcept;
/// True for the actions of play (left, right, jump, attack, pause).
[[nodiscard]] bool playAction(Action action) noexcept;
/// True when `a` and `b` must not share a key: they differ and lie in one group.
[[nodiscard]] bool clash(Action a, Action b) noexcept;
/// A controller button as the options screen shows it ("A", "Start", "D-pad left", ...).
[[nodiscard]] std::string padLabel(std::string_view button);
/// True when two key names name the same key (case does not matter).
[[nodiscard]] bool sameKey(std::string_view a, std::string_view b) noexcept;

/// Every action's keys and controller button.
struct Bindings {
  /// Keyboard keys per action and slot; "" is an empty slot. (No `{}` initialiser: the strings
  /// start empty anyway, and clang 14 crashes on one for these nested arrays.)
  std::array<std::array<std::string, kKeySlots>, kActionCount> keys;
  /// The controller button per action; "" for none.
  std::array<std::string, kActionCount> pads;

  /// The bindings a new player has (the ones the game always had).
  [[nodiscard]] static Bindings defaults();

  /// The actions bound to keyboard key `key` or controller button `button`.
  [[nodiscard]] std::vector<Action> actionsOf(Device device, std::string_view name) const;
  /// The other action that `name` is bound to and that `action` must not share it with.
  [[nodiscard]] std::optional<Action> conflict(Action action, Device device,
                                               std::string_view name) const;
  /// Binds `name` to `action` in key slot `slot` (the controller's button for Controller; `slot`
  /// is then ignored). When another action of its group has it, the two trade: that action's
  /// binding takes what `action` had in the slot. An empty `name` clears the slot.
  void bind(Action action, Device device, std::size_t slot, const std::string& name);

  /// The file's text: {"keys": {"left": ["Left", "A"], ...}, "pads": {"left": "dpleft", ...}}.
  [[nodiscard]] std::string toJson() const;
  /// Reads a file's text; false with `why` set when it is not bindings (not JSON, not an object,
  /// an action's keys not a list of at most kKeySlots names, a button not a name). Actions the
  /// text leaves out keep their defaults; names the program does not know are kept.
  static bool fromJson(std::string_view text, Bindings& out, std::string& why);

  friend bool operator==(const Bindings&, const Bindings&) = default;
};

}  // namespace mir

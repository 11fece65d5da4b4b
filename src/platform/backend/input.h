#pragma once
// The game's keys as a service on the engine: backends write them in the input phase of a frame
// (keyboard in the window, injected names headless) and the game polls them.
//
//   if (const mir::Input* input = engine.service<mir::Input>(); input &&
//   input->held(mir::Key::Left))

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/clock.h"

namespace mir {

class Engine;

/// The game's logical keys.
enum class Key { Left, Right, Jump, Attack, Pause };

/// Number of logical keys.
inline constexpr std::size_t kKeyCount = 5;

/// The name of a key: "left", "right", "jump", "attack", "pause".
[[nodiscard]] std::string_view keyName(Key key) noexcept;
/// The key named `name`, or nothing for an unknown name.
[[nodiscard]] std::optional<Key> keyFromName(std::string_view name) noexcept;

/// Removes the last UTF-8 character of `text` (a text input's backspace).
void eraseLastCharacter(std::string& text) noexcept;

/// The state of the logical keys.
class Input {
 public:
  /// Key state stamped with the frames of `clock`.
  explicit Input(const Clock& clock) : clock_(&clock) {}

  /// The engine's input service, installed on first use.
  static Input& of(Engine& engine);

  /// True while `key` is down.
  [[nodiscard]] bool held(Key key) const noexcept { return held_[index(key)]; }
  /// True when `key` went down during the current frame.
  [[nodiscard]] bool pressedThisFrame(Key key) const noexcept;
  /// True when `key` went up during the current frame.
  [[nodiscard]] bool releasedThisFrame(Key key) const noexcept;

  /// Sets `key` down or up (backends call this in the input phase); repeats change nothing.
  void setKey(Key key, bool down) noexcept;
  /// Releases every key (the window lost the keyboard).
  void releaseAll() noexcept;
  /// The window lost the focus in this frame: every key is released and the game pauses.
  void loseFocus() noexcept;
  /// True when the window lost the focus during the current frame.
  [[nodiscard]] bool focusLostThisFrame() const noexcept {
    return focusLost_ && focusLostFrame_ == clock_->frameCount();
  }

 private:
  static std::size_t index(Key key) noexcept { return static_cast<std::size_t>(key); }

  const Clock* clock_;
  std::array<bool, kKeyCount> held_{};
  std::array<std::uint64_t, kKeyCount> pressedFrame_{};
  std::array<std::uint64_t, kKeyCount> releasedFrame_{};
  std::array<bool, kKeyCount> everPressed_{};
  std::array<bool, kKeyCount> everReleased_{};
  bool focusLost_ = false;
  std::uint64_t focusLostFrame_ = 0;
};

}  // namespace mir

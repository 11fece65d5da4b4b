/*
 * Keeps which keys are held and stamps each change with the clock's frame number. The questions
 * about the current frame compare that stamp with the clock, so nothing has to be cleared between
 * frames. Releasing all keys and losing the focus both go through setKey.
 */
#include "platform/backend/input.h"

#include <memory>

#include "platform/engine/engine.h"

namespace mir {

namespace {
// In the order of the Key enum, because both lookups below cast between index and enumerator.
constexpr std::array<std::string_view, kKeyCount> kNames = {"left", "right", "jump", "attack",
                                                            "pause"};
}  // namespace

std::string_view keyName(Key key) noexcept {
  return kNames[static_cast<std::size_t>(key)];
}

std::optional<Key> keyFromName(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Key>(i);
  return std::nullopt;
}

void eraseLastCharacter(std::string& text) noexcept {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    // For "é" (C3 A9), A9 is dropped and the loop goes on; C3 is dropped and ends it.
    if ((byte & 0xC0u) != 0x80u) break;  // not a continuation byte: the character's start
  }
}

Input& Input::of(Engine& engine) {
  if (Input* input = engine.service<Input>()) return *input;
  return engine.installService(std::make_unique<Input>(engine.clock()));
}

bool Input::pressedThisFrame(Key key) const noexcept {
  const std::size_t i = index(key);
  // The flag tells a press in frame 0 from a stamp still at its initial 0.
  return everPressed_[i] && pressedFrame_[i] == clock_->frameCount();
}

bool Input::releasedThisFrame(Key key) const noexcept {
  const std::size_t i = index(key);
  return everReleased_[i] && releasedFrame_[i] == clock_->frameCount();
}

void Input::setKey(Key key, bool down) noexcept {
  const std::size_t i = index(key);
  // A repeat must not stamp again, or a held key would count as newly pressed.
  if (held_[i] == down) return;
  held_[i] = down;
  if (down) {
    pressedFrame_[i] = clock_->frameCount();
    everPressed_[i] = true;
  } else {
    releasedFrame_[i] = clock_->frameCount();
    everReleased_[i] = true;
  }
}

void Input::releaseAll() noexcept {
  for (std::size_t i = 0; i < kKeyCount; ++i) setKey(static_cast<Key>(i), false);
}

}  // namespace mir

namespace mir {

void Input::loseFocus() noexcept {
  releaseAll();
  focusLost_ = true;
  focusLostFrame_ = clock_->frameCount();
}

}  // namespace mir

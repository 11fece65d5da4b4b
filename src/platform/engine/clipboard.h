#pragma once
// The system clipboard, as an engine service: the window backend installs the desktop's, and
// an engine without one (headless runs, tests) gets a clipboard in memory.

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/engine/engine.h"

namespace mir {

/// Somewhere to put a text for the player to paste elsewhere.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  /// Replaces the clipboard's text; false when the system refused.
  virtual bool setText(const std::string& text) = 0;
  /// The clipboard's text ("" when empty or unreadable).
  [[nodiscard]] virtual std::string text() const = 0;
};

/// A clipboard that only keeps the text in memory.
class MemoryClipboard final : public Clipboard {
 public:
  bool setText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    text_ = text;
    return true;
  }
  [[nodiscard]] std::string text() const override {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

/// The engine's clipboard: the installed one, else a new clipboard in memory.
inline Clipboard& clipboardOf(Engine& engine) {
  if (Clipboard* installed = engine.service<Clipboard>()) return *installed;
  return engine.installService<Clipboard>(std::make_unique<MemoryClipboard>());
}

}  // namespace mir

#pragma once
// The engine's debug log: plain text lines, no levels. The lines the game writes are part
// of its behaviour, so tests capture and compare them.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mir {

/// A thread-safe line log. Lines go to the sink (stderr by default) and, while capturing,
/// are also kept in memory for tests.
class DebugLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  DebugLog();

  /// Writes one line (no trailing newline needed). Safe from any thread.
  void write(std::string_view line);
  /// Replaces where lines go; a null sink discards them.
  void setSink(Sink sink);
  /// Starts keeping every written line in memory (clears what was kept before).
  void startCapture();
  /// Stops keeping lines.
  void stopCapture();
  /// The lines kept since `startCapture`, in writing order.
  [[nodiscard]] std::vector<std::string> captured() const;
  /// How many kept lines equal `line` exactly.
  [[nodiscard]] std::size_t count(std::string_view line) const;
  /// Forgets the kept lines and keeps capturing.
  void clearCaptured();

 private:
  mutable std::mutex mutex_;
  Sink sink_;
  bool capturing_ = false;
  std::vector<std::string> lines_;
};

}  // namespace mir

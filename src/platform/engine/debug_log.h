#pragma once
// The engine's debug log: plain text lines. The lines the game writes are part of its
// behaviour, so tests capture and compare them. Each line also carries how much it matters:
// most are information; the few that tell of a failure the player should know about (a save
// that could not be written, content that did not load) are warnings or errors, which the
// command shows on the terminal while the rest goes only to the log file (see log_file.h).
// The level never changes a line's text.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mir {

/// How much a line of the debug log matters.
enum class LogLevel { Info, Warning, Error };

/// A thread-safe line log. Lines go to the sink (stderr by default) and, while capturing,
/// are also kept in memory for tests.
class DebugLog {
 public:
  /// Takes every line, whatever its level.
  using Sink = std::function<void(std::string_view line)>;
  /// Takes every line with its level.
  using LevelSink = std::function<void(LogLevel level, std::string_view line)>;

  DebugLog();

  /// Writes one line of information (no trailing newline needed). Safe from any thread.
  void write(std::string_view line) { write(LogLevel::Info, line); }
  /// Writes one line at `level`. Safe from any thread.
  void write(LogLevel level, std::string_view line);
  void warning(std::string_view line) { write(LogLevel::Warning, line); }
  void error(std::string_view line) { write(LogLevel::Error, line); }
  /// Replaces where lines go; a null sink discards them.
  void setSink(Sink sink);
  /// Replaces where lines go, with their levels; a null sink discards them.
  void setLevelSink(LevelSink sink);
  /// Starts keeping every written line in memory (clears what was kept before).
  void startCapture();
  /// Stops keeping lines.
  void stopCapture();
  /// The lines kept since `startCapture`, in writing order.
  [[nodiscard]] std::vector<std::string> captured() const;
  /// The kept lines of `level` or above, in writing order.
  [[nodiscard]] std::vector<std::string> captured(LogLevel level) const;
  /// How many kept lines equal `line` exactly.
  [[nodiscard]] std::size_t count(std::string_view line) const;
  /// Forgets the kept lines and keeps capturing.
  void clearCaptured();

 private:
  mutable std::mutex mutex_;
  LevelSink sink_;
  bool capturing_ = false;
  std::vector<std::string> lines_;
  std::vector<LogLevel> levels_;  // of each kept line
};

}  // namespace mir

#pragma once
// The debug log of a run kept in the data folder: mirendal.log holds this run's lines word for
// word, mirendal.1.log the run before, up to a few runs back; each file is bounded in size. The
// terminal shows only the warnings and errors, or every line when asked to.
//
// The log file is a help, never a reason to stop playing: when it cannot be opened or written
// the terminal says so once and the game goes on.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/debug_log.h"

namespace mir {

/// How much of the log the data folder keeps.
struct LogFileLimits {
  /// Runs kept: this run's file and the files of the runs before it.
  int runs = 5;
  /// Bytes of a run's lines; past them only warnings and errors are kept, up to an eighth more.
  std::uintmax_t maxBytes = 2u * 1024u * 1024u;
};

/// This run's log file.
class LogFile {
 public:
  /// The file of the run `back` runs ago in `folder` (0: this run's, mirendal.log).
  [[nodiscard]] static std::filesystem::path path(const std::filesystem::path& folder, int back);

  /// Moves the files of earlier runs one place back (the oldest kept is dropped) and starts
  /// this run's file, making `folder` when it is missing. Null when the file cannot be made
  /// (`error` says why).
  [[nodiscard]] static std::unique_ptr<LogFile> open(const std::filesystem::path& folder,
                                                     const LogFileLimits& limits,
                                                     std::string& error);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  /// Appends one line (flushed at once, so a crash keeps it). False when the write failed
  /// (`error` says why); a line left out because the file is full is no failure.
  bool write(LogLevel level, std::string_view line, std::string& error);
  /// The bytes written to the file so far.
  [[nodiscard]] std::uintmax_t size() const noexcept { return bytes_; }

 private:
  LogFile(std::FILE* file, std::filesystem::path path, const LogFileLimits& limits)
      : file_(file), path_(std::move(path)), limits_(limits) {}
  bool put(std::string_view line, std::string& error);

  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  LogFileLimits limits_;
  std::uintmax_t bytes_ = 0;
  bool full_ = false;  // past maxBytes: only warnings and errors
};

/// Where the lines of the debug log go in a run of the game.
struct LogRoute {
  std::filesystem::path folder;  // the data folder; empty: no file
  bool verbose = false;          // every line on the terminal, not only warnings and errors
  LogFileLimits limits;
  std::FILE* terminal = stderr;
};

/// Sends every line of `log` to the data folder's log file, and to the terminal the warnings
/// and errors (every line when verbose). The file is started (and the earlier runs' moved back)
/// with the first line. A file that cannot be started or written is said once on the terminal,
/// and the run goes on without it.
void routeLog(DebugLog& log, const LogRoute& route);

}  // namespace mir

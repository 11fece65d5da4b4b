#include "platform/engine/log_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/engine/files.h"

namespace mir {

namespace fs = std::filesystem;

fs::path LogFile::path(const fs::path& folder, int back) {
  return folder /
         (back <= 0 ? std::string("mirendal.log") : "mirendal." + std::to_string(back) + ".log");
}

std::unique_ptr<LogFile> LogFile::open(const fs::path& folder, const LogFileLimits& limits,
                                       std::string& error) {
  std::error_code ec;
  makeOwnerOnlyFolders(folder, ec);
  // mirendal.3.log becomes mirendal.4.log, ..., mirendal.log becomes mirendal.1.log; the file
  // of the oldest run kept is replaced.
  for (int back = limits.runs - 1; back >= 1; --back) {
    const fs::path from = path(folder, back - 1);
    if (fs::is_regular_file(from, ec)) fs::rename(from, path(folder, back), ec);
  }
  const fs::path file = path(folder, 0);
  std::FILE* f = openOwnerOnlyFile(file, false);
  if (f == nullptr) {
    error = file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<LogFile>(new LogFile(f, file, limits));
}

LogFile::~LogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LogFile::put(std::string_view line, std::string& error) {
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
    error = path_.string() + ": " + std::strerror(errno);
    std::clearerr(file_);
    return false;
  }
  bytes_ += line.size() + 1;
  return true;
}

bool LogFile::write(LogLevel level, std::string_view line, std::string& error) {
  if (!full_ && bytes_ + line.size() + 1 > limits_.maxBytes) {
    full_ = true;
    if (!put("(the log of this run is full: only warnings and errors follow)", error)) return false;
  }
  if (full_ && (level == LogLevel::Info ||
                bytes_ + line.size() + 1 > limits_.maxBytes + limits_.maxBytes / 8))
    return true;
  return put(line, error);
}

void routeLog(DebugLog& log, const LogRoute& route) {
  // The file is started with the run's first line, so a run that ends before it logs anything
  // (a command refused for bad input) leaves the logs of earlier runs where they are.
  struct State {
    LogRoute route;
    bool started = false;
    std::unique_ptr<LogFile> file;  // dropped at its first failure: said once, no more tries

    void fail(const std::string& why) {
      file.reset();
      std::fprintf(route.terminal,
                   "mirendal: the log file cannot be written (%s); the game goes on without "
                   "it%s\n",
                   why.c_str(), route.verbose ? "" : " (--verbose shows every line here)");
    }
  };
  auto state = std::make_shared<State>();
  state->route = route;
  // The sink runs under the log's own lock, one line at a time.
  log.setLevelSink([state](LogLevel level, std::string_view line) {
    State& s = *state;
    std::string why;
    if (!s.started && !s.route.folder.empty()) {
      s.started = true;
      s.file = LogFile::open(s.route.folder, s.route.limits, why);
      if (!s.file) s.fail(why);
    }
    if (s.file && !s.file->write(level, line, why)) s.fail(why);
    if (s.route.verbose || level != LogLevel::Info) {
      std::fwrite(line.data(), 1, line.size(), s.route.terminal);
      std::fputc('\n', s.route.terminal);
      std::fflush(s.route.terminal);
    }
  });
}

}  // namespace mir

#pragma once
// Running the `mirendal` program (its path comes from MIRENDAL_BIN, which the test runner sets)
// or any other program as a child process, without a shell: its standard output and standard
// error each on a pipe of their own, its standard input from a text given or /dev/null, and
// extra environment variables set for it alone.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace test_support {

/// The program under test, or empty when the runner did not say.
inline std::string mirendalBinary() {
  const char* bin = std::getenv("MIRENDAL_BIN");
  return bin == nullptr ? std::string() : std::string(bin);
}

/// The lines of `text` (a program's output or a log), without their line ends.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    out.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return out;
}

/// The lines of `err` that are the command's own messages ("mirendal …"), not the engine's log.
inline std::vector<std::string> messages(const std::string& err) {
  std::vector<std::string> out;
  for (std::string& line : linesOf(err))
    if (line.rfind("mirendal", 0) == 0) out.push_back(std::move(line));
  return out;
}

/// Splits a command line into words at spaces; single quotes hold a word with spaces (or an
/// empty word, ''). For tests that write their arguments as one line.
inline std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '\'') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) out.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) out.push_back(word);
  return out;
}

/// What the child gets besides its arguments.
struct ChildSetup {
  /// "NAME=value" entries added to (or replacing those of) this process's environment.
  std::vector<std::string> environment;
  /// Written to the child's standard input, which then ends; without it, /dev/null.
  std::string input;
  /// Standard error goes to /dev/null: for a long-running child whose log nobody reads (a
  /// full pipe would stop it).
  bool discardErrors = false;
  /// When above 0, the most bytes the child may write into any one file (RLIMIT_FSIZE): a
  /// write past it fails with EFBIG, the way a full disk fails it, without needing one.
  std::uint64_t fileSizeLimit = 0;
};

/// A running child. Its output is read as the test asks (readUntil, readToEnd); the child is
/// killed and reaped when the object goes, if it has not been waited for.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    // Everything the child needs is prepared before the fork: after it, only exec-safe calls.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      const std::string_view name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& added : setup.environment)
        replaced = replaced || added.substr(0, added.find('=')) == name;
      if (!replaced) envText.emplace_back(entry);
    }
    envText.insert(envText.end(), setup.environment.begin(), setup.environment.end());
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    int in[2];
    if (args.empty() || ::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return;
    }
    if (::pipe2(in, O_CLOEXEC) != 0) {
      for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
      return;
    }
    const bool feed = !setup.input.empty();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      if (setup.discardErrors) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
      } else {
        ::dup2(err[1], STDERR_FILENO);
      }
      if (feed) {
        ::dup2(in[0], STDIN_FILENO);
      } else {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
      }
      if (setup.fileSizeLimit > 0) {
        ::signal(SIGXFSZ, SIG_IGN);  // kept across exec: the write fails instead
        const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    out_ = out[0];
    err_ = err[0];
    if (pid_ > 0 && feed) {
      // A child that does not read its input must not block the test: what fits is written.
      ::signal(SIGPIPE, SIG_IGN);
      ::fcntl(in[1], F_SETFL, O_NONBLOCK);
      [[maybe_unused]] const ssize_t n = ::write(in[1], setup.input.data(), setup.input.size());
    }
    ::close(in[1]);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  [[nodiscard]] bool started() const { return pid_ > 0 && out_ >= 0; }
  [[nodiscard]] pid_t pid() const { return pid_; }

  /// Reads what the child writes until `deadline` passes, both its outputs end, or (when
  /// given) its standard output (or with `inErrors` its standard error) contains `text`.
  void readUntil(std::chrono::steady_clock::time_point deadline, std::string_view text = {},
                 bool inErrors = false) {
    for (;;) {
      if (!text.empty() && (inErrors ? errors_ : output_).find(text) != std::string::npos) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || (out_ < 0 && err_ < 0)) return;
      pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      const int ready = ::poll(p, 2, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      if (p[0].revents != 0) readSome(out_, output_);
      if (p[1].revents != 0) readSome(err_, errors_);
    }
  }
  /// Reads standard output until `text` appears, both outputs end, or `timeout` passes.
  void readUntil(std::string_view text, std::chrono::milliseconds timeout) {
    readUntil(std::chrono::steady_clock::now() + timeout, text);
  }
  /// Reads until standard error contains `text`, both outputs end, or `timeout` passes.
  void readUntilError(std::string_view text, std::chrono::milliseconds timeout) {
    readUntil(std::chrono::steady_clock::now() + timeout, text, true);
  }
  /// Reads everything up to the end of the child's outputs.
  void readToEnd() { readUntil(std::chrono::steady_clock::time_point::max()); }
  void signal(int sig) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
  }
  void kill() { signal(SIGKILL); }
  /// Waits for the child; returns its exit code, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  /// Standard output read so far.
  [[nodiscard]] const std::string& output() const { return output_; }
  /// Standard error read so far.
  [[nodiscard]] const std::string& errors() const { return errors_; }

 private:
  static void readSome(int& fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      ::close(fd);
      fd = -1;
      return;
    }
    into.append(buffer, static_cast<std::size_t>(n));
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool reaped_ = false;
  std::string output_;
  std::string errors_;
};

/// How a command run to its end went.
struct Finished {
  /// The exit code, or 128 + the signal that ended it; -1 when it could not start.
  int exitCode = -1;
  std::string out;
  std::string err;
};

/// Runs a command to its end; one still running after `timeout` is killed (a hang shows as
/// 128 + SIGKILL).
inline Finished run(const std::vector<std::string>& args, const ChildSetup& setup = {},
                    std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
  Child child(args, setup);
  if (!child.started()) return {};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  child.readUntil(deadline);
  if (std::chrono::steady_clock::now() >= deadline) child.kill();
  const int code = child.wait();
  // What is left in the pipes (a process the child started may hold them open: not for long).
  child.readUntil(std::chrono::steady_clock::now() + std::chrono::seconds(5));
  return {code, child.output(), child.errors()};
}

/// `run` for tests that look only at the exit code and standard output.
inline std::pair<int, std::string> runToEnd(
    const std::vector<std::string>& args,
    std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
  Finished f = run(args, {}, timeout);
  return {f.exitCode, std::move(f.out)};
}

}  // namespace test_support

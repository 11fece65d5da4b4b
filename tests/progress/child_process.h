#pragma once
// Running the `mirendal` program as a child process (its path comes from MIRENDAL_BIN, which
// the test runner sets).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace progress_test {

/// The program under test, or empty when the runner did not say.
inline std::string mirendalBinary() {
  const char* bin = std::getenv("MIRENDAL_BIN");
  return bin == nullptr ? std::string() : std::string(bin);
}

/// A running child with its standard output on a pipe (standard error is discarded).
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    // Everything the child needs is prepared before the fork: after it, only exec-safe calls.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (args.empty() || ::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
  }

  [[nodiscard]] bool started() const { return pid_ > 0 && out_ >= 0; }

  /// Reads what the child writes until `deadline` passes, its output ends, or (when given)
  /// its output contains `text`.
  void readUntil(std::chrono::steady_clock::time_point deadline, std::string_view text = {}) {
    for (;;) {
      if (!text.empty() && output_.find(text) != std::string::npos) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
      if (!readSome()) return;
    }
  }
  /// Reads everything up to the end of the child's output.
  void readToEnd() {
    while (readSome()) {
    }
  }
  void kill() { ::kill(pid_, SIGKILL); }
  /// Waits for the child; returns its exit code, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  [[nodiscard]] const std::string& output() const { return output_; }

 private:
  bool readSome() {
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string output_;
};

/// Runs the program to its end: exit code and standard output.
inline std::pair<int, std::string> runToEnd(const std::vector<std::string>& args) {
  Child child(args);
  if (!child.started()) return {-1, {}};
  child.readToEnd();
  const int code = child.wait();
  return {code, child.output()};
}

}  // namespace progress_test

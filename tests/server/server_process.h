#pragma once
// `mirendal serve` (or another `mirendal` command) as a child process, whose path comes from
// MIRENDAL_BIN, with its standard output on a pipe and standard error discarded.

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

namespace server_test {

inline std::string mirendalBinary() {
  const char* bin = std::getenv("MIRENDAL_BIN");
  return bin == nullptr ? std::string() : std::string(bin);
}

class Process {
 public:
  explicit Process(const std::vector<std::string>& args) {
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
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
  }

  /// Reads output until `text` appears, the output ends, or `timeout` passes.
  void readUntil(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
      if (!readSome()) return;
    }
  }
  void readToEnd() {
    while (readSome()) {
    }
  }
  void signal(int sig) {
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
  }
  /// The exit code, or 128 + the signal that ended the process.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0)
      if (errno != EINTR) return -1;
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

/// Runs a command to its end (killed after `timeout`): exit code and standard output.
inline std::pair<int, std::string> runToEnd(
    const std::vector<std::string>& args,
    std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  Process p(args);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  p.readUntil(std::string_view("\x01never\x02"), timeout);  // returns at the end of output
  if (std::chrono::steady_clock::now() >= deadline) p.signal(SIGKILL);  // hung: a failure
  const int code = p.wait();
  return {code, p.output()};
}

/// A `mirendal serve` child listening on a free loopback port.
class ServeProcess {
 public:
  ServeProcess(const std::string& db, const std::string& adminFile,
               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {
        mirendalBinary(),     "serve",  "--db", db, "--listen", "127.0.0.1:0",
        "--admin-token-file", adminFile};
    args.insert(args.end(), extra.begin(), extra.end());
    process_ = std::make_unique<Process>(args);
    process_->readUntil("\n", std::chrono::seconds(60));
    const std::string& out = process_->output();
    url_ = out.substr(0, out.find('\n'));
    const std::size_t colon = url_.rfind(':');
    if (url_.rfind("http://", 0) == 0 && colon != std::string::npos)
      port_ = static_cast<unsigned short>(std::atoi(url_.c_str() + colon + 1));
  }
  [[nodiscard]] unsigned short port() const { return port_; }
  [[nodiscard]] const std::string& url() const { return url_; }
  Process& process() { return *process_; }

 private:
  std::unique_ptr<Process> process_;
  std::string url_;
  unsigned short port_ = 0;
};

}  // namespace server_test

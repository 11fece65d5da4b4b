#include "platform/engine/files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

extern char** environ;

namespace mir {

std::filesystem::path defaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
    return std::filesystem::path(xdg) / "mirendal";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".local" / "share" / "mirendal";
  return std::filesystem::temp_directory_path() / "mirendal";
}

std::filesystem::path contentFolder() {
  if (const char* dir = std::getenv("MIRENDAL_CONTENT_DIR"); dir != nullptr && *dir != '\0')
    return dir;
#ifdef MIR_INSTALLED_CONTENT
  // An installed program: the content sits at a fixed place relative to the program itself
  // (games/mirendal and share/mirendal), wherever the installation was unpacked.
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed =
        (program.parent_path() / MIR_INSTALLED_CONTENT).lexically_normal();
    if (std::filesystem::is_directory(installed / "levels", error)) return installed;
  }
#endif
#ifdef MIR_SOURCE_DIR
  return std::filesystem::path(MIR_SOURCE_DIR) / "data";
#else
  return "data";
#endif
}

bool openAddress(const std::string& address) {
  const bool allowed = address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0 ||
                       address.rfind("mailto:", 0) == 0;
  if (!allowed) return false;
  // posix_spawnp passes the address as one argument: no shell ever parses it.
  std::string program = "xdg-open";
  std::string arg = address;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // The opener is reaped in the background so no zombie is left behind.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

std::string localDateTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

bool readFile(const std::filesystem::path& path, std::string& out, std::size_t maxBytes,
              std::string& error) {
  out.clear();
  // Non-blocking, so that opening a pipe with no writer cannot hang; regular files ignore it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file";
    ::close(fd);
    return false;
  }
  const auto tooLong = [&] {
    error = "is longer than " + std::to_string(maxBytes) + " bytes";
    out.clear();
    ::close(fd);
    return false;
  };
  if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > maxBytes) return tooLong();
  if (info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot be read: ") + std::strerror(errno);
      out.clear();
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // A file may grow while it is read: the limit holds for what is actually read.
    if (static_cast<std::size_t>(n) > maxBytes - out.size()) return tooLong();
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool readFile(const std::filesystem::path& path, std::string& out) {
  std::string error;
  return readFile(path, out, kDefaultReadLimit, error);
}

}  // namespace mir

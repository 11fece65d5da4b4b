#include "platform/engine/files.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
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

bool readFile(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

}  // namespace mir

/*
 * Finds the program's folders, hands addresses to the desktop or browser, and reads and writes
 * whole files through POSIX calls. Failures come back as a false or null result, with the reason
 * in an error text, an error code or errno where the function offers one. Writing an output file
 * first runs the same check that callers can run alone, then fills a temporary file and renames it
 * over the target.
 */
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
#include <vector>

#include "platform/portable/web_page.h"

extern char** environ;

namespace mir {

// A variable that is set but empty counts as unset. The folder is only named here, not created.
std::filesystem::path defaultDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0')
    return std::filesystem::path(xdg) / "mirendal";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::filesystem::path(home) / ".local" / "share" / "mirendal";
  return std::filesystem::temp_directory_path() / "mirendal";
}

// The environment override is returned without checking that it exists, while the installed folder
// must contain "levels" to be chosen. The plain "data" fallback depends on the working directory.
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
#if defined(__EMSCRIPTEN__)
  return openInPage(address);  // the browser opens it in a new tab
#endif
  // posix_spawnp passes the address as one argument: no shell ever parses it.
  std::string program = "xdg-open";
  // The spawn call takes non-const argument pointers, so it gets copies; the null entry ends the
  // list.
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

// On failure `out` is empty and `error` holds a phrase without the path. A file of exactly
// `maxBytes` is accepted.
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
  // Refuses an oversized file before reading it. A reported size of 0 proves nothing, since files
  // under /proc report it and still have content, so the loop counts too.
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
    // The test above keeps `out` within `maxBytes`, so its subtraction cannot wrap. With a limit
    // of 10 and 8 bytes held, a read of 3 exceeds the remaining 2 and is refused.
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Creates and opens nothing. Permissions are not tested, so a write can still fail after this
// passes.
bool checkOutputFile(const std::filesystem::path& path, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) return true;
    error = S_ISDIR(info.st_mode) ? "is a folder, not a file" : "is not a regular file";
    return false;
  }
  if (errno != ENOENT) {
    error = std::string("cannot be written: ") + std::strerror(errno);
    return false;
  }
  std::error_code ec;
  // stat follows links, so a link with a missing target also gives ENOENT; symlink_status looks at
  // the link itself.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
    error = "is a link to nothing";
    return false;
  }
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "has no folder " + folder.string() + " to be written in";
    return false;
  }
  return true;
}

// Until the rename, a failure leaves the old file untouched; the rename swaps in the complete new
// one in a single step.
bool writeOutputFile(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                     FileAccess access) {
  const auto fail = [&](const std::string& why) {
    error = "cannot write " + path.string() + ": " + why;
    return false;
  };
  std::string why;
  if (!checkOutputFile(path, why)) return fail(why);
  // A link is followed, so the file it names is replaced and the link stays.
  std::error_code ec;
  std::filesystem::path target = path;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
    target = std::filesystem::canonical(path, ec);
    if (ec) return fail(ec.message());
  }
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  // mkostemp overwrites the X's in place, so this string then holds the real name for unlink and
  // rename.
  std::string temporary =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat old {};
  // The rename brings the temporary file's mode along, so the old file's permission bits are
  // copied first; a new file gets 0644.
  if (access == FileAccess::OwnerOnly)
    ::fchmod(fd, kOwnerOnlyFileMode);
  else
    ::fchmod(fd, ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  const auto undo = [&](int err) {
    ::unlink(temporary.c_str());
    return fail(std::strerror(err));
  };
  // A write may take only part: if 4 of 10 bytes go out, the next call starts at offset 4 and asks
  // for 6.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close, which may change errno.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return undo(err);
    }
    done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so the final name is not given to data still waiting in memory.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return undo(err);
  }
  if (::close(fd) != 0) return undo(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return undo(errno);
  return true;
}

bool makeOwnerOnlyFolders(const std::filesystem::path& folder, std::error_code& ec) {
  ec.clear();
  if (folder.empty()) return true;
  // The missing folders, the deepest first.
  std::vector<std::filesystem::path> missing;
  // With only "a" present, "a/b/c" lists "a/b/c" then "a/b", and the loop below creates them in
  // reverse. Existing folders keep their modes.
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) break;
      ec = std::make_error_code(std::errc::not_a_directory);
      return false;
    }
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), kOwnerOnlyFolderMode) == 0) continue;
    const int err = errno;
    struct stat info {};
    // Made by another process meanwhile: it is used as it is.
    if (err == EEXIST && ::stat(it->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    ec = std::error_code(err, std::generic_category());
    return false;
  }
  return true;
}

// Returns null with errno set on failure; otherwise the caller closes the stream.
std::FILE* openOwnerOnlyFile(const std::filesystem::path& file, bool append) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  const int fd = ::open(file.c_str(), flags, kOwnerOnlyFileMode);
  if (fd < 0) return nullptr;
  // The mode given to open applies only to a file it creates. An existing one owned by this user
  // loses its group and other bits here: 0644 becomes 0600.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 077) != 0)
    ::fchmod(fd, info.st_mode & 0700);
  // Writes wait as usual once it is open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, append ? "a" : "w");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

bool readFile(const std::filesystem::path& path, std::string& out) {
  std::string error;
  return readFile(path, out, kDefaultReadLimit, error);
}

}  // namespace mir

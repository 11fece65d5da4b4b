#include "progress/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/engine/files.h"
#include "platform/portable/web_page.h"

namespace {

std::string failure(const char* step, const std::filesystem::path& path) {
  return std::string(step) + " " + path.string() + ": " + std::strerror(errno);
}

// Writes all of `bytes`, resuming after interrupted or partial writes.
bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Makes a completed rename in `folder` durable. Failing here does not undo the replacement,
// which has already happened, so it is not reported.
void syncFolder(const std::filesystem::path& folder) {
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::filesystem::path temporaryFileFor(const std::filesystem::path& file) {
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  return tmp;
}

bool resolveWriteTarget(const std::filesystem::path& file, std::filesystem::path& target,
                        std::string& error) {
  target = file;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(target, ec)) return true;
    const std::filesystem::path link = std::filesystem::read_symlink(target, ec);
    if (ec) {
      error = "cannot follow the link " + target.string() + ": " + ec.message();
      return false;
    }
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  error = "too many links from " + file.string();
  return false;
}

bool moveAsideAsBad(const std::filesystem::path& file, std::filesystem::path& aside,
                    std::string& error) {
  namespace fs = std::filesystem;
  const auto copyName = [&](int n) {
    fs::path name = file;
    name += n == 1 ? std::string(".bad") : ".bad." + std::to_string(n);
    return name;
  };
  std::error_code ec;
  int free = 0;
  for (int n = 1; n <= kKeptBadFiles && free == 0; ++n) {
    const fs::file_status status = fs::symlink_status(copyName(n), ec);
    if (!fs::exists(status)) {
      free = n;
    } else if (!fs::is_regular_file(status) && !fs::is_symlink(status)) {
      // Someone else's folder or device under a copy's name: it is neither replaced nor moved.
      error = copyName(n).filename().string() + " is not a file";
      return false;
    }
  }
  if (free == 0) {
    // All taken: each copy moves down one name, the oldest replaced by the one after it.
    for (int n = 2; n <= kKeptBadFiles; ++n) {
      fs::rename(copyName(n), copyName(n - 1), ec);
      if (ec) {
        error = "cannot rename " + copyName(n).filename().string() + ": " + ec.message();
        return false;
      }
    }
    free = kKeptBadFiles;
  }
  aside = copyName(free);
  fs::rename(file, aside, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  return true;
}

bool replaceFileAtomically(const std::filesystem::path& given, std::span<const std::uint8_t> bytes,
                           std::string& error, bool durable) {
  // Renaming over a link would replace the link with a plain file and leave its target stale.
  std::filesystem::path file;
  if (!resolveWriteTarget(given, file, error)) return false;
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = file.string() + (S_ISDIR(info.st_mode) ? " is a folder" : " is not a regular file") +
            ", not replaced";
    return false;
  }
  const std::filesystem::path tmp = temporaryFileFor(file);
  // A save is the player's alone: owner-only, also over a temporary file left by a crash.
  const int fd =
      ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mir::kOwnerOnlyFileMode);
  if (fd < 0) {
    error = failure("cannot create", tmp);
    return false;
  }
  ::fchmod(fd, mir::kOwnerOnlyFileMode);
  const char* failedStep = nullptr;
  if (!writeAll(fd, bytes)) {
    failedStep = "cannot write";
  } else if (durable && ::fsync(fd) != 0) {
    failedStep = "cannot sync";
  }
  if (failedStep != nullptr) {
    error = failure(failedStep, tmp);
    ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    error = failure("cannot close", tmp);
    ::unlink(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), file.c_str()) != 0) {
    error = failure("cannot rename over", file);
    ::unlink(tmp.c_str());
    return false;
  }
  if (durable) syncFolder(file.parent_path());
  mir::persistDataFolder();
  return true;
}

bool readFileFront(const std::filesystem::path& file, std::size_t maxBytes,
                   std::vector<std::uint8_t>& out, std::string& error) {
  out.clear();
  // Non-blocking, so a pipe without a writer cannot hang the open; regular files ignore it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = failure("cannot open", file);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = file.string() + (S_ISDIR(info.st_mode) ? " is a folder" : " is not a regular file");
    ::close(fd);
    return false;
  }
  std::uint8_t buffer[16 * 1024];
  while (out.size() < maxBytes) {
    const std::size_t want = std::min(sizeof buffer, maxBytes - out.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = failure("cannot read", file);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return true;
}

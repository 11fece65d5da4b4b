/*
 * Looks over the data and content folders and guards the data folder with a file lock. Each check
 * stops at its first problem, puts one line in `error` and returns false. The lock is a flock on
 * an open descriptor: DataFolderLock::take keeps that descriptor in the object it returns, and
 * DataFolderLock::held only probes with one of its own, both opened through openLockFile.
 */
#include "app/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "content/level_templates.h"
#include "level/layout_record_check.h"
#include "level/layout_record_file.h"
#include "platform/clients/services_setting.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "progress/save_data.h"

namespace mir::app {

namespace {

namespace fs = std::filesystem;

// `what` opens the message, so callers can name the folder's role. Making an entry in a folder
// needs both write and search permission, hence the two access bits.
bool writableFolder(const fs::path& folder, const std::string& what, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = what + " " + folder.string() + " is not a folder";
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = what + " " + folder.string() + " is not writable: " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool checkDataFolder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  // A missing folder may set `ec` as well, but that is the normal first start handled below. Only
  // other failures, such as a parent that may not be searched, stop here.
  if (ec && status.type() != fs::file_type::not_found) {
    error = "the data folder " + folder.string() + " cannot be looked into: " + ec.message();
    return false;
  }
  if (!fs::exists(status)) {
    // Made at the first save: what it would be made in must be a writable folder.
    fs::path parent = fs::absolute(folder, ec).parent_path();
    // Climbs to the nearest entry that exists: for /a/b/c/d with only /a/b there, it tries /a/b/c
    // and stops at /a/b. symlink_status makes a dangling link count as existing, so it is refused
    // as no folder instead of being climbed past. The last condition ends the loop at the root,
    // which is its own parent.
    while (!parent.empty() && !fs::exists(fs::symlink_status(parent, ec)) &&
           parent != parent.parent_path())
      parent = parent.parent_path();
    return writableFolder(parent, "the data folder's parent", error);
  }
  if (!writableFolder(folder, "the data folder", error)) return false;
  const fs::path save = folder / "playerData.data";
  const fs::file_status saveStatus = fs::status(save, ec);
  if (!fs::exists(saveStatus)) return true;  // a first start (or a link to a file to come)
  // status follows links, so a link to a regular file passes, while a folder or pipe of this name
  // does not.
  if (!fs::is_regular_file(saveStatus)) {
    error = "the save file " + save.string() + " is not a regular file";
    return false;
  }
  if (::access(save.c_str(), R_OK) != 0) {
    error = "the save file " + save.string() + " cannot be read (" + std::strerror(errno) +
            "); it is left as it is";
    return false;
  }
  return true;
}

bool checkContentFolder(std::string& error) {
  const fs::path folder = contentFolder();
  std::error_code ec;
  if (!fs::is_directory(folder / "levels", ec)) {
    error = "the game's content folder " + folder.string() +
            " has no levels folder (MIRENDAL_CONTENT_DIR names another)";
    return false;
  }
  // Every level's layout record, checked as `levels check` checks it: a level that cannot be
  // built would otherwise end the run half-way.
  for (int L = 1; L <= content::kLevelCount; ++L) {
    const fs::path file = level::layoutRecordPath(folder / "levels", L);
    level::LayoutFile record;
    std::string why;
    if (!level::readLayoutRecordFile(file, record, why)) {
      error = "the layout record " + why;
      return false;
    }
    std::vector<std::string> problems;
    // The mismatch goes in first, so it is the problem reported when there are several. The
    // content is checked against L, the level the file stands for, not against the number in the
    // record.
    if (record.levelNumber != L)
      problems.push_back("levelNumber " + std::to_string(record.levelNumber) +
                         " does not match the file name");
    for (std::string& line : level::checkLayoutRecord(*record.record, L))
      problems.push_back(std::move(line));
    if (!problems.empty()) {
      error = "the layout record " + file.string() + ": " + problems.front();
      return false;
    }
  }
  constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;
  for (const char* name : {"services.json", "store.json", "vantry_ids.json"}) {
    const fs::path file = folder / "settings" / name;
    std::string text;
    std::string why;
    if (!readFile(file, text, kMaxSettingsBytes, why)) {
      error = "the settings file " + file.string() + " " + why;
      return false;
    }
    // With exceptions off, text that does not parse yields a discarded value, which is not an
    // object. Broken JSON and a valid array therefore end in the same message.
    if (!nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false).is_object()) {
      error = "the settings file " + file.string() + " is not a JSON object";
      return false;
    }
  }
  // A value of the services setting the game would set aside (with a warning) stops the run.
  std::string warning;
  // Only the warning matters here; the settings that were read are dropped.
  ServicesSetting::read(folder / "settings" / "services.json", warning);
  if (!warning.empty()) {
    error =
        "the settings file " + (folder / "settings" / "services.json").string() + ": " + warning;
    return false;
  }
  return true;
}

fs::path DataFolderLock::lockFile(const fs::path& folder) {
  return folder / "mirendal.lock";
}

namespace {

// The lock file opened without following a link or blocking on a pipe; -1 with `error`.
int openLockFile(const fs::path& file, int flags, std::string& error) {
  // O_CLOEXEC matters for the lock: a flock belongs to the open file, so a child program that
  // inherited the descriptor would keep it locked after the game closed its own.
  const int fd =
      ::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kOwnerOnlyFileMode);
  if (fd < 0) {
    error = "the lock file " + file.string() + " cannot be opened: " + std::strerror(errno);
    return -1;
  }
  struct stat info {};
  // Looks at the open descriptor and not the path, so the file checked is the one that will be
  // locked.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "the lock file " + file.string() + " is not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::take(const fs::path& folder, std::string& error) {
  std::error_code ec;
  if (!makeOwnerOnlyFolders(folder, ec)) {
    error = "the data folder " + folder.string() + " cannot be made: " + ec.message();
    return nullptr;
  }
  const fs::path file = lockFile(folder);
  const int fd = openLockFile(file, O_RDWR | O_CREAT, error);
  if (fd < 0) return nullptr;
  // LOCK_NB makes a second game fail at once with EWOULDBLOCK instead of waiting for the first to
  // end.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK
                ? "another game is running on the data folder " + folder.string()
                : "the lock file " + file.string() + " cannot be locked: " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // From here the object owns `fd`, and the lock lasts until its destructor closes it.
  return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

// A shared lock cannot be had while take's exclusive one is held, even by this same process, since
// each open counts separately. Two probes do not block each other.
bool DataFolderLock::held(const fs::path& folder) {
  std::string error;
  const int fd = openLockFile(lockFile(folder), O_RDONLY, error);
  if (fd < 0) return false;  // no lock file: no game has run here since it was made
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  return !free;
}

// Closing the descriptor drops the lock; the lock file itself stays in the folder.
DataFolderLock::~DataFolderLock() {
  ::close(fd_);
}

std::string unsavedProgressLine(const Engine& engine) {
  const SaveTrouble* trouble = SaveTrouble::of(engine);
  if (trouble == nullptr || !trouble->unsaved()) return {};
  return "the progress of this run could not be saved (" + trouble->lastFailure + ")";
}

}  // namespace mir::app

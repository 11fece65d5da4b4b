#pragma once
// Checks of the persistent data folder and the content folder before a command uses them, so a
// folder or save file the game could not use is reported at once, in one line, before anything is
// played or saved.

#include <filesystem>
#include <memory>
#include <string>

namespace mir {
class Engine;
}

namespace mir::app {

/// True when `folder` can hold the player's save: a writable folder, or one that can be created
/// (its nearest existing parent is a writable folder); and playerData.data in it, if present,
/// is a regular file that can be read. Otherwise false with `error` saying what is wrong.
bool checkDataFolder(const std::filesystem::path& folder, std::string& error);

/// True when the game's content folder (see contentFolder) is a folder with the layout records
/// and each of its settings files is a JSON object; otherwise false with `error` naming what.
/// The game's own readers fall back on defaults for a bad setting, but a run started by hand
/// with a broken installation is stopped before it plays on the defaults unnoticed.
bool checkContentFolder(std::string& error);

/// The advisory lock on a data folder's lock file (mirendal.lock), held while the object lives,
/// so two games never share one folder's save. The kernel releases it when the process ends,
/// however it ends, so a killed game leaves nothing to clean up.
class DataFolderLock {
 public:
  /// Takes the lock of `folder`, making the folder if it is missing. Null, with `error` saying
  /// why, when another game holds it or it cannot be taken.
  [[nodiscard]] static std::unique_ptr<DataFolderLock> take(const std::filesystem::path& folder,
                                                            std::string& error);
  /// True when some process holds the lock of `folder` now.
  [[nodiscard]] static bool held(const std::filesystem::path& folder);
  /// The lock file of `folder`.
  [[nodiscard]] static std::filesystem::path lockFile(const std::filesystem::path& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

/// The line that ends a run of `engine` whose progress did not reach the save file (its last
/// save failed, or the save file was kept as it was and nothing was saved over it); empty when
/// the progress is saved or nothing was saved.
[[nodiscard]] std::string unsavedProgressLine(const Engine& engine);

}  // namespace mir::app

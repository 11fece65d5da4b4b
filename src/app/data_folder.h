#pragma once
// Checks of the persistent data folder before a command uses it, so a folder or save file the
// game could not use is reported at once, in one line, before anything is played or saved.

#include <filesystem>
#include <string>

namespace mir::app {

/// True when `folder` can hold the player's save: a writable folder, or one that can be created
/// (its nearest existing parent is a writable folder); and playerData.data in it, if present,
/// is a regular file that can be read. Otherwise false with `error` saying what is wrong.
bool checkDataFolder(const std::filesystem::path& folder, std::string& error);

}  // namespace mir::app

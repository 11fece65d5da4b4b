#pragma once
// Checks of the persistent data folder and the content folder before a command uses them, so a
// folder or save file the game could not use is reported at once, in one line, before anything is
// played or saved.

#include <filesystem>
#include <string>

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

}  // namespace mir::app

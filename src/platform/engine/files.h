#pragma once
// Files and the operating system: the persistent data folder, authored content, addresses.

#include <filesystem>
#include <string>

namespace mir {

/// The default persistent data folder: $XDG_DATA_HOME/mirendal, else ~/.local/share/mirendal.
[[nodiscard]] std::filesystem::path defaultDataFolder();
/// The folder of authored data (layout records, tables, settings): $MIRENDAL_CONTENT_DIR when
/// set, else the data/ folder of the source tree the program was built from.
[[nodiscard]] std::filesystem::path contentFolder();
/// Hands an address to the system's opener (xdg-open) without a shell; false when it could not
/// be started. Only http(s) and mailto addresses are passed on.
bool openAddress(const std::string& address);
/// The local date and time as text, "YYYY-MM-DD HH:MM:SS".
[[nodiscard]] std::string localDateTimeText();
/// Reads a whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& path, std::string& out);

}  // namespace mir

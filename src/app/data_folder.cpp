#include "app/data_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/engine/files.h"

namespace mir::app {

namespace {

namespace fs = std::filesystem;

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
  if (ec && status.type() != fs::file_type::not_found) {
    error = "the data folder " + folder.string() + " cannot be looked into: " + ec.message();
    return false;
  }
  if (!fs::exists(status)) {
    // Made at the first save: what it would be made in must be a writable folder.
    fs::path parent = fs::absolute(folder, ec).parent_path();
    while (!parent.empty() && !fs::exists(fs::symlink_status(parent, ec)) &&
           parent != parent.parent_path())
      parent = parent.parent_path();
    return writableFolder(parent, "the data folder's parent", error);
  }
  if (!writableFolder(folder, "the data folder", error)) return false;
  const fs::path save = folder / "playerData.data";
  const fs::file_status saveStatus = fs::status(save, ec);
  if (!fs::exists(saveStatus)) return true;  // a first start (or a link to a file to come)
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
  constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;
  for (const char* name : {"services.json", "store.json", "vantry_ids.json"}) {
    const fs::path file = folder / "settings" / name;
    std::string text;
    std::string why;
    if (!readFile(file, text, kMaxSettingsBytes, why)) {
      error = "the settings file " + file.string() + " " + why;
      return false;
    }
    if (!nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false).is_object()) {
      error = "the settings file " + file.string() + " is not a JSON object";
      return false;
    }
  }
  return true;
}

}  // namespace mir::app

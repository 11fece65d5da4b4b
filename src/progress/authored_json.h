#pragma once
// Reading the small authored JSON files of data assets, with errors that name the file.

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "platform/engine/files.h"

namespace authored {

/// Reads `file` as a JSON object; false with `error` naming the file otherwise.
inline bool readObject(const std::filesystem::path& file, nlohmann::json& out, std::string& error) {
  std::string text;
  std::string why;
  if (!mir::readFile(file, text, mir::kAuthoredFileMaxBytes, why)) {
    error = file.string() + ": " + why;
    return false;
  }
  out = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!out.is_object()) {
    error = file.string() + ": not a JSON object";
    return false;
  }
  return true;
}

/// Reads member `name` of `object` into `out`; false with `error` naming file and member.
inline bool member(const nlohmann::json& object, const char* name, std::string& out,
                   const std::filesystem::path& file, std::string& error) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) {
    error = file.string() + ": \"" + name + "\" must be a text";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

inline bool member(const nlohmann::json& object, const char* name, int& out,
                   const std::filesystem::path& file, std::string& error) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer() ||
      it->get<long long>() < std::numeric_limits<int>::min() ||
      it->get<long long>() > std::numeric_limits<int>::max()) {
    error = file.string() + ": \"" + name + "\" must be a whole number";
    return false;
  }
  out = static_cast<int>(it->get<long long>());
  return true;
}

inline bool member(const nlohmann::json& object, const char* name, float& out,
                   const std::filesystem::path& file, std::string& error) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number() || !std::isfinite(it->get<float>())) {
    error = file.string() + ": \"" + name + "\" must be a number";
    return false;
  }
  out = it->get<float>();
  return true;
}

/// Text member `name` of the settings file `fileName` in the content folder's settings;
/// nothing, with `error` naming the file and member, when either is missing or of another kind.
inline std::optional<std::string> settingText(const char* fileName, const char* name,
                                              std::string& error) {
  const auto file = mir::contentFolder() / "settings" / fileName;
  nlohmann::json json;
  std::string text;
  if (!readObject(file, json, error) || !member(json, name, text, file, error)) return {};
  return text;
}

}  // namespace authored

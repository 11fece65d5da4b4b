/*
 * Loads the achievement identifiers from a JSON settings file into one object. A single table
 * pairs each JSON key with the member it fills, and the loader walks it twice: first to set
 * fallbacks, then to read the file. The first call of `values` runs the loader once and keeps the
 * result for the run, even when loading failed.
 */
#include "progress/vantry_ids.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <set>

#include "platform/engine/files.h"

const std::array<VantryIds::Field, 15>& VantryIds::fields() {
  static const std::array<Field, 15> table{{
      {"achievement_a_warrior", &VantryIds::achievement_a_warrior},
      {"achievement_true_egyptian_warrior", &VantryIds::achievement_true_egyptian_warrior},
      {"achievement_army_destroyer", &VantryIds::achievement_army_destroyer},
      {"achievement_assassin", &VantryIds::achievement_assassin},
      {"achievement_dark_souls_assassin", &VantryIds::achievement_dark_souls_assassin},
      {"achievement_king_of_assassination", &VantryIds::achievement_king_of_assassination},
      {"achievement_mother_of_pharaohs", &VantryIds::achievement_mother_of_pharaohs},
      {"achievement_goddess_of_magic", &VantryIds::achievement_goddess_of_magic},
      {"achievement_oasis_king", &VantryIds::achievement_oasis_king},
      {"achievement_revive_the_dead", &VantryIds::achievement_revive_the_dead},
      {"achievement_warrior_of_the_dead", &VantryIds::achievement_warrior_of_the_dead},
      {"achievement_king_of_the_dead", &VantryIds::achievement_king_of_the_dead},
      {"achievement_egyptian_warrior", &VantryIds::achievement_egyptian_warrior},
      {"achievement_the_true_king", &VantryIds::achievement_the_true_king},
      {"achievement_king_of_egypt", &VantryIds::achievement_king_of_egypt},
  }};
  return table;
}

std::filesystem::path VantryIds::settingsFile() {
  return mir::contentFolder() / "settings" / "vantry_ids.json";
}

bool VantryIds::load(const std::filesystem::path& file, VantryIds& out, std::string& error) {
  // Fallbacks go in before the file is touched, so the early returns and the skipped fields below
  // still leave every member filled.
  for (const auto& f : fields()) out.*f.member = std::string(f.name);
  std::string text;
  std::string why;
  if (!mir::readFile(file, text, mir::kAuthoredFileMaxBytes, why)) {
    error = file.string() + ": " + why;
    return false;
  }
  // Malformed text gives a discarded value instead of an exception, and that fails `is_object`
  // too, so one check covers both cases.
  const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    error = file.string() + ": not a JSON object";
    return false;
  }
  // Problems are collected rather than returned one by one, so a single message names every bad
  // entry.
  std::string problems;
  std::set<std::string> seen;
  for (const auto& f : fields()) {
    const auto it = json.find(std::string(f.name));
    // The order matters: `it` must not be dereferenced at the end, and `get_ref` needs the type
    // check first.
    if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
      problems += std::string(problems.empty() ? "" : ", ") + std::string(f.name) +
                  " is missing or not a non-empty text";
      continue;
    }
    const auto& value = it->get_ref<const std::string&>();
    // If two names both map to "A", the later one is reported and `load` returns false, yet both
    // members hold "A".
    if (!seen.insert(value).second) {
      problems += std::string(problems.empty() ? "" : ", ") + std::string(f.name) +
                  " repeats the identifier \"" + value + "\"";
    }
    out.*f.member = value;
  }
  if (!problems.empty()) {
    error = file.string() + ": " + problems;
    return false;
  }
  return true;
}

const VantryIds& VantryIds::values() {
  static const VantryIds ids = [] {
    VantryIds read;
    std::string error;
    if (!load(settingsFile(), read, error))
      std::cerr << "achievement identifiers: " << error << "; using the names instead\n";
    return read;
  }();
  return ids;
}

#pragma once
// The game-services achievement identifiers.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

/// The fifteen achievement identifiers, one named value per achievement. The values are
/// assigned by the game-services console, so they are settings, read from
/// data/settings/vantry_ids.json (an object of name -> identifier text). Every catalogue row and
/// every achievement check refers to them through these names only.
struct VantryIds {
  std::string achievement_a_warrior;
  std::string achievement_true_egyptian_warrior;
  std::string achievement_army_destroyer;
  std::string achievement_assassin;
  std::string achievement_dark_souls_assassin;
  std::string achievement_king_of_assassination;
  std::string achievement_mother_of_pharaohs;
  std::string achievement_goddess_of_magic;
  std::string achievement_oasis_king;
  std::string achievement_revive_the_dead;
  std::string achievement_warrior_of_the_dead;
  std::string achievement_king_of_the_dead;
  std::string achievement_egyptian_warrior;
  std::string achievement_the_true_king;
  std::string achievement_king_of_egypt;

  /// A named member, for walking the fifteen in the catalogue's order.
  struct Field {
    std::string_view name;
    std::string VantryIds::*member;
  };
  /// The fifteen members, in the order of the achievement catalogue.
  static const std::array<Field, 15>& fields();

  /// The identifiers of this build: read from the settings file in the content folder on first
  /// use and kept for the run. When the file is missing or incomplete, each missing value falls
  /// back to its own name and a message goes to stderr once.
  static const VantryIds& values();

  /// Reads a settings file: every one of the fifteen names must map to a non-empty text, all
  /// different. On failure `error` names the file and the problem; `out` then holds what was
  /// read, with each missing value set to its name.
  static bool load(const std::filesystem::path& file, VantryIds& out, std::string& error);

  /// The settings file of the content folder.
  static std::filesystem::path settingsFile();
};

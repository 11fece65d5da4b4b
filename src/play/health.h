#pragma once
// The health table: the maximum health of every enemy kind.

#include <filesystem>
#include <memory>
#include <string>

#include "play/character_table.h"

/// The maximum health of every enemy kind (authored; a heroine template may read a table of
/// its own whose rows hold the heroines' full health).
class Health : public CharacterTable {
 public:
  /// Reads an authored table; null with `error` on failure.
  static std::shared_ptr<Health> load(const std::filesystem::path& file, std::string& error);
};

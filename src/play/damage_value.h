#pragma once
// The damage table: the damage of one attack of every enemy kind.

#include <filesystem>
#include <memory>
#include <string>

#include "play/character_table.h"

/// The damage that one attack of every enemy kind deals (authored).
class DamageValue : public CharacterTable {
 public:
  /// Reads an authored table; null with `error` on failure.
  static std::shared_ptr<DamageValue> load(const std::filesystem::path& file, std::string& error);
};

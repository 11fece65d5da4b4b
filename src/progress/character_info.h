#pragma once
// One heroine row of the player record's catalogue.

#include <optional>
#include <string>

/// A heroine of the catalogue: her id, her balance values and whether the player owns her.
struct characterInfo {
  /// "isis" + a tier letter.
  std::optional<std::string> characterId;
  /// Display name written by the default catalogue (screens show the data asset's own name).
  std::optional<std::string> showenName;
  /// Price in coins.
  int price = 0;
  /// 0 in every default row; copied to the data asset and otherwise unused.
  float damage = 0.0f;
  /// Health at the start of a level.
  float health = 0.0f;
  /// The player owns the heroine.
  bool unlocked = false;

  bool operator==(const characterInfo&) const = default;
};

#pragma once
// One weapon row of the player record's catalogue.

#include <optional>
#include <string>

/// A weapon of the catalogue: its id, its balance values and whether the player owns it.
/// Text fields may be absent (null), which the save file keeps apart from empty text.
struct weaponInfo {
  /// "w" + a number 1 to 6 + a tier letter x, y or z.
  std::optional<std::string> weaponId;
  /// Display name written by the default catalogue (screens show the data asset's own name).
  std::optional<std::string> showenName;
  /// Animation parameter written by the default catalogue (play uses the data asset's value).
  std::optional<std::string> animatorTriggerName;
  /// Price in coins.
  int price = 0;
  /// Damage of one hit.
  float damage = 0.0f;
  /// Rewarded videos that unlock the weapon (informative; the unlock rule counts elsewhere).
  int adsNumber = 0;
  /// The player owns the weapon.
  bool unlocked = false;

  bool operator==(const weaponInfo&) const = default;
};

#pragma once
// One achievement row of the player record's catalogue.

#include <optional>
#include <string>

/// An achievement: its game-services identifier, its coin reward and whether it was confirmed.
struct achievement {
  /// The game-services identifier (a VantryIds value).
  std::optional<std::string> achievementId;
  /// Coins paid once, when the unlock is first confirmed.
  int reward = 0;
  /// The unlock has been confirmed and paid.
  bool unlocked = false;

  bool operator==(const achievement&) const = default;
};

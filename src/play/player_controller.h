#pragma once
// Brings the chosen heroine into the level and follows her.

#include <vector>

#include "platform/engine/engine.h"

class Player;

/// Holds the templates of every heroine variant, copies the one the player record names into
/// the level (replacing the one there) and forwards the attack input to her.
class PlayerController : public mir::Component {
  MIR_COMPONENT(PlayerController)
 public:
  /// One template per heroine variant (authored).
  std::vector<mir::Ref<Player>> charactersList;
  /// The heroine copy in the level.
  mir::Ref<Player> currentPlayer;

  /// Places the chosen heroine, then refreshes the coin and key displays.
  void onStart() override;
  /// Follows the heroine.
  void onFrame() override;

  /// The first template whose heroine id is the record's `selectedPlayer`, else the first one.
  [[nodiscard]] Player* getSelectedPlayer() const;
  /// Removes the heroine in the level and copies `playerToSelect` at the controller's pose;
  /// the input manager then picks the copy up.
  void SetPlayer(Player* playerToSelect);
  /// The attack input.
  void Shoot();
};

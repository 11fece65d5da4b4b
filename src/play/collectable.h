#pragma once
// A pickup: a coin, a body part of Osiris or a checkpoint flag. Only the heroine collects it.

#include <cstdint>
#include <string>

#include "platform/engine/engine.h"

namespace mir {
class Collider;
}

/// On each pickup's trigger volume.
class Collectable : public mir::Component {
  MIR_COMPONENT(Collectable)
 public:
  /// The kinds of pickup.
  enum TYPE : std::int32_t { COIN = 0, OsirisPiece = 1, Flag = 2 };

  /// Which kind of pickup this is (authored).
  TYPE type = COIN;
  /// Base value of a coin; every coin counts double.
  int value = 10;
  /// For a body part: its name, the key (in lower case) into the record's body parts.
  std::string OsirsiPartName = "Leg";
  /// For a body part: already collected in an earlier level (looked up at start).
  bool flag = false;

  /// A body part collected before disappears for good.
  void onStart() override;
  /// The heroine collects the pickup.
  void onTriggerEnter(mir::Collider& other) override;
};

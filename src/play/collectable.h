#pragma once
// Shell: a pickup (coin, body part of Osiris, checkpoint flag). The play work gives it its
// reactions.

#include <cstdint>
#include <string>

#include "platform/engine/engine.h"

class Collectable : public mir::Component {
  MIR_COMPONENT(Collectable)
 public:
  enum TYPE : std::int32_t { COIN = 0, OsirisPiece = 1, Flag = 2 };

  /// Which kind of pickup this is (authored).
  TYPE type = COIN;
  /// Base value of a coin.
  int value = 10;
  /// For a body part: its name, the key into the record's body parts (authored).
  std::string OsirsiPartName = "Leg";
  /// For a body part: already collected in an earlier level.
  bool flag = false;
};

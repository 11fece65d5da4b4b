#pragma once
// Shell: an actor that can be hurt and die. The play work completes this class; the level
// content only sets the character number of each enemy template.

#include <cstdint>

#include "platform/engine/engine.h"

class LivingThing : public mir::Component {
  MIR_COMPONENT(LivingThing)
 public:
  /// Which row of the health and damage tables an actor uses.
  enum CharacterNumber : std::int32_t {
    E1X = 0,
    E2X,
    E3X,
    E4X,
    G1X,
    G2X,
    G3X,
    G4X,
    E1Y,
    E2Y,
    E3Y,
    E4Y,
    G1Y,
    G2Y,
    G3Y,
    G4Y,
    E1Z,
    E2Z,
    E3Z,
    E4Z,
    G1Z,
    G2Z,
    G3Z,
    G4Z,
    L20,
    L21,
    L22,
    L23,
    L24,
    L25,
  };

  /// The row of the tables this actor uses (authored).
  CharacterNumber Character = E1X;
};

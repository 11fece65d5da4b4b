#pragma once
// What a level generator placed: every copy of one of its templates, in placement order, with
// the generator field it came from. The level tools, tests and benchmarks read levels this way.

#include <string>
#include <vector>

#include "level/level_generator.h"
#include "platform/engine/engine.h"

namespace content {

/// One placed copy.
struct PlacedPiece {
  /// Names of the containers from the scene root down to the copy's parent, joined by "/"
  /// ("" at the root).
  std::string path;
  /// The generator field the copy came from: "sandStartGround", "enemiesObjects[3]".
  std::string templateField;
  /// The copy itself.
  mir::Object* object = nullptr;
};

/// Every live copy of a template of `generator` in `engine`, in creation (placement) order.
/// Copies are told by their template's name, which the level templates keep unique.
[[nodiscard]] std::vector<PlacedPiece> placedPieces(const mir::Engine& engine,
                                                    const LevelGenerator& generator);

}  // namespace content

/*
 * Finds the level's pieces by name. fieldsOf turns the generator's template fields into a table
 * from template name to field label, and placedPieces then goes once through the engine's objects,
 * keeping those whose name is in the table and which have no piece above them. The result
 * therefore depends on copies carrying their template's name.
 */
#include "content/level_pieces.h"

#include <unordered_map>

namespace content {
namespace {

using FieldMap = std::unordered_map<std::string, std::string>;

// An unset field adds nothing. If two fields hold templates of the same name, emplace keeps the
// first label, so the order of calls in fieldsOf decides.
void addField(FieldMap& map, const mir::Ref<mir::Object>& field, const std::string& label) {
  if (const mir::Object* t = field.get()) map.emplace(t->name(), label);
}

void addArray(FieldMap& map, const std::vector<mir::Ref<mir::Object>>& fields,
              const std::string& label) {
  for (std::size_t i = 0; i < fields.size(); ++i)
    addField(map, fields[i], label + "[" + std::to_string(i) + "]");
}

FieldMap fieldsOf(const LevelGenerator& g) {
  FieldMap map;
  addField(map, g.sandStartGround, "sandStartGround");
  addField(map, g.sandGround, "sandGround");
  addField(map, g.sandEndGround, "sandEndGround");
  addField(map, g.GrassStartGround, "GrassStartGround");
  addField(map, g.GrassGround, "GrassGround");
  addField(map, g.GrassEndGround, "GrassEndGround");
  addField(map, g.MagicStartGround, "MagicStartGround");
  addField(map, g.MagicGround, "MagicGround");
  addField(map, g.MagicEndGround, "MagicEndGround");
  addField(map, g.completedLevelTrigger, "completedLevelTrigger");
  addField(map, g.dontMove, "dontMove");
  addField(map, g.checkPointObject, "checkPointObject");
  addField(map, g.coinObject, "coinObject");
  addArray(map, g.backgroundObjects, "backgroundObjects");
  addArray(map, g.enemiesObjects, "enemiesObjects");
  addArray(map, g.osirisBodyParts, "osirisBodyParts");
  addField(map, g.leftTrigger, "leftTrigger");
  addField(map, g.rightTrigger, "rightTrigger");
  return map;
}

}  // namespace

std::vector<PlacedPiece> placedPieces(const mir::Engine& engine, const LevelGenerator& generator) {
  const FieldMap fields = fieldsOf(generator);
  std::vector<PlacedPiece> out;
  std::unordered_map<const mir::Object*, bool> isPiece;
  for (mir::Object* o : engine.allObjects()) {
    // A child of a copy belongs to that copy, not to the level's pieces.
    bool insideCopy = false;
    // Looks at every ancestor, not just the parent, since a copy's child may be nested deeper.
    // This relies on parents coming before their children in allObjects(): an ancestor not yet
    // visited has no entry and counts as no piece.
    for (const mir::Object* p = o->parent(); p != nullptr && !insideCopy; p = p->parent()) {
      auto it = isPiece.find(p);
      insideCopy = it != isPiece.end() && it->second;
    }
    const auto field = fields.find(o->name());
    const bool piece = !insideCopy && field != fields.end();
    isPiece.emplace(o, piece);
    if (piece) out.push_back({o->parentPath(), field->second, o});
  }
  return out;
}

}  // namespace content

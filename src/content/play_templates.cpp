/*
 * Builds the heroine and weapon templates in code and completes the level's enemy templates,
 * giving them balance tables and data assets read from JSON files. registerPlayTemplates does this
 * once per engine, in a fixed order: layers and level templates, then the enemy and heroine
 * tables, then the templates that share them. The lookup functions at the end call it first, so
 * they work in any order. Asset names, template names and file names are all formed from the same
 * ids, which ties the steps together. checkPlayContent reads the same files without an engine and
 * stops at the first that fails.
 */
#include "content/play_templates.h"

#include <array>
#include <memory>
#include <string>

#include "content/game_layers.h"
#include "content/level_templates.h"
#include "level/level_generator.h"
#include "platform/media/animator.h"
#include "platform/media/sprite.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "play/damage_value.h"
#include "play/enemy.h"
#include "play/health.h"
#include "play/player.h"
#include "play/weapon.h"
#include "progress/character_data.h"
#include "progress/weapon_data.h"

namespace content {
namespace {

// ---- sizes and tuning ---------------------------------------------------------------------

/// The heroine's box: she rests 0.8 above the top of a block.
constexpr mir::Vec2 kHeroineSize{0.8f, 1.6f};
/// Her jump: an impulse of 10 on a mass of 1 under 1.4 times gravity rises about 3.6 units,
/// enough for the 2.75 between two ground heights.
constexpr float kHeroineGravityScale = 1.4f;
/// Seconds without sight before an enemy gives a chase up.
constexpr float kTimeToStopChasing = 2.0f;

/// What every weapon of one kind (the number in its id) shares.
struct WeaponKind {
  float meleeRange;      // world units, from the gun hold
  float msBetweenShots;  // milliseconds
  // Copied to Weapon::isRangedWeapon; the ranged rows carry a meleeRange too, and makeWeapon
  // copies it for both sorts.
  bool ranged;
  mir::Colour colour;
};

/// Dagger, Head of Dart, Mounto Axe, Lance, Dwemer, Hachas.
constexpr std::array<WeaponKind, 6> kWeaponKinds = {{
    {1.5f, 250.0f, false, {0.75f, 0.75f, 0.8f}},
    {6.0f, 600.0f, true, {0.6f, 0.5f, 0.3f}},
    {2.0f, 500.0f, false, {0.5f, 0.5f, 0.55f}},
    {3.0f, 450.0f, false, {0.7f, 0.6f, 0.4f}},
    {8.0f, 700.0f, true, {0.4f, 0.4f, 0.6f}},
    {2.5f, 400.0f, false, {0.8f, 0.4f, 0.3f}},
}};

// The index is the tier, so this array, kHeroineIds, kHeroineRows and kHeroineColours must keep
// the same order. The letters also end the weapon ids and the heroine picture names.
constexpr std::array<const char*, 3> kTiers = {"x", "y", "z"};

/// The heroines' rows in the heroine health table, in tier order.
constexpr std::array<LivingThing::CharacterNumber, 3> kHeroineRows = {
    LivingThing::E1X, LivingThing::E1Y, LivingThing::E1Z};

constexpr std::array<mir::Colour, 3> kHeroineColours = {mir::Colour{0.55f, 0.22f, 0.62f},
                                                        mir::Colour{0.25f, 0.35f, 0.75f},
                                                        mir::Colour{0.85f, 0.7f, 0.2f}};

// makeWeapon registers under this name and weaponTemplates looks it up, so both must go through
// here: "w3y" gives "Weapon_w3y".
std::string weaponTemplateName(const std::string& id) {
  return "Weapon_" + id;
}

// ---- loading ------------------------------------------------------------------------------

template <class T>
std::shared_ptr<T> loadAsset(mir::Engine& engine, const std::string& name,
                             const std::filesystem::path& file) {
  // The store is searched by name alone, so an asset already loaded under this name is returned
  // even if `file` now points elsewhere.
  if (auto loaded = engine.assets().get<T>(name)) return loaded;
  std::string error;
  auto asset = T::load(file, error);
  // A failed load is logged and gives null without adding anything to the store. The templates are
  // still built and simply hold a null table or data pointer.
  if (!asset) {
    engine.log().error("Play content not loaded: " + error);
    return nullptr;
  }
  return engine.assets().add(name, asset);
}

// ---- level templates ----------------------------------------------------------------------

void completeLevelTemplates(mir::Engine& engine, const std::shared_ptr<Health>& health,
                            const std::shared_ptr<DamageValue>& damage) {
  // The level content's own wiring names every template it registered.
  LevelGenerator pieces;
  // The generator is a local that serves as a list of references: the code below changes the
  // templates it points to, and the generator itself is dropped on return.
  wireLevelGenerator(engine, pieces);
  // The walls at the level's ends hold the heroine in; enemies walk through them to the edge
  // triggers of their platform.
  if (mir::Object* wall = pieces.dontMove.get()) wall->setLayer(engine.layers().add(kWallLayer));
  // The enemies get their body and box from the level content, the rest here.
  const mir::LayerMask sees = engine.layers().mask("Player");
  // One health table and one damage table are shared by every enemy kind. Empty references are
  // skipped, and a kind without an Enemy component gets just the animator.
  for (const mir::Ref<mir::Object>& kind : pieces.enemiesObjects) {
    mir::Object* t = kind.get();
    if (t == nullptr) continue;
    if (t->get<mir::Animator>() == nullptr) t->add<mir::Animator>();
    if (Enemy* enemy = t->get<Enemy>()) {
      enemy->CharacterHealth = health;
      enemy->CharacterDamage = damage;
      enemy->mask = sees;
      enemy->timeToStopChasing = kTimeToStopChasing;
    }
  }
}

// ---- heroines and weapons -----------------------------------------------------------------

void makeHeroine(mir::Engine& engine, int tier, const std::shared_ptr<Health>& table,
                 const std::shared_ptr<characterData>& data) {
  // The tier picks the id, row, colour and picture together: tier 1 gives "isisy", E1Y, the second
  // colour and "heroine/y". It must be 0, 1 or 2.
  const std::size_t i = static_cast<std::size_t>(tier);
  mir::Object& t = engine.createTemplate(kHeroineIds[i]);
  t.setTag("Player");
  // A negative index means that no layer has this name; she then keeps the layer the template was
  // created with.
  const int layer = engine.layers().index("Player");
  if (layer >= 0) t.setLayer(layer);
  mir::Sprite& look = t.add<mir::Sprite>(kHeroineColours[i], kHeroineSize);
  look.setSortingOrder(3);
  look.setPicture(std::string("heroine/") + kTiers[i]);
  mir::Rigidbody& body = t.add<mir::Rigidbody>();
  // Without this, contacts off her centre could tip the box over.
  body.setFreezeRotation(true);
  body.setGravityScale(kHeroineGravityScale);
  t.add<mir::BoxCollider>(kHeroineSize);
  t.add<mir::Animator>();
  Player& heroine = t.add<Player>();
  heroine.PlayerInfo = data;
  heroine.Character = kHeroineRows[i];
  // The three heroines share one table and differ by the row set above.
  heroine.CharacterHealth = table;

  // The children's positions are relative to her centre. Half her width is 0.4, so the hold at
  // 0.35 lies just inside her right edge.
  mir::Object& hold = engine.createTemplate("GunHold", &t);
  hold.setTag("GunHold");
  hold.setLocalPosition({0.35f, 0.1f, 0.0f});
  mir::Object& camTarget = engine.createTemplate("PlayerCamTarget", &t);
  camTarget.setTag("PlayerCamTarget");
  camTarget.setLocalPosition({0.0f, 0.5f, 0.0f});
}

void makeWeapon(mir::Engine& engine, const std::string& id,
                const std::shared_ptr<weaponData>& data) {
  // The digit in the id selects the row: for "w3y", '3' - '1' is 2, the third row, with reach 2.0
  // and 500 ms. The id must therefore have a digit from 1 to 6 in second place, as weaponIds()
  // produces.
  const WeaponKind& kind = kWeaponKinds[static_cast<std::size_t>(id[1] - '1')];
  mir::Object& t = engine.createTemplate(weaponTemplateName(id));
  mir::Sprite& look = t.add<mir::Sprite>(kind.colour, mir::Vec2{0.6f, 0.15f});
  // One above the heroine's sorting order of 3, so that the weapon is drawn over her.
  look.setSortingOrder(4);
  look.setPicture("weapon/" + id);
  mir::Object& muzzle = engine.createTemplate("Muzzle", &t);
  // Half the sprite's width of 0.6, which puts the muzzle at its right end.
  muzzle.setLocalPosition({0.3f, 0.0f, 0.0f});
  Weapon& weapon = t.add<Weapon>();
  weapon.muzzle = &muzzle;
  weapon.isRangedWeapon = kind.ranged;
  weapon.msBetweenShots = kind.msBetweenShots;
  weapon.meleeRange = kind.meleeRange;
  // The tiers of a kind share reach, cooldown and colour; they differ in their picture and in this
  // asset.
  weapon.weaponInfo = data;
}

}  // namespace

// The layers are registered before their indices are read, because the matrix is set by index.
// Pairs not named here keep their setting, so the heroine still meets the walls.
void configurePlayPhysics(mir::Engine& engine) {
  mir::LayerTable& layers = engine.layers();
  registerGameLayers(layers);
  mir::PhysicsWorld& world = mir::PhysicsWorld::install(engine);
  const int heroine = layers.index("Player");
  const int enemy = layers.index("Enemy");
  const int dead = layers.index("DEAD");
  // The same name that completeLevelTemplates gives the wall template's layer; the enemies pass
  // the walls only while both use it.
  const int walls = layers.add(kWallLayer);
  world.setLayersCollide(enemy, enemy, false);
  world.setLayersCollide(enemy, walls, false);
  world.setLayersCollide(enemy, heroine, false);
  // The list includes `dead` itself, so bodies do not pile up on each other. The walls are not in
  // it, so this loop leaves bodies colliding with them.
  for (int other : {heroine, enemy, dead}) world.setLayersCollide(dead, other, false);
}

void registerPlayTemplates(mir::Engine& engine, const std::filesystem::path& folder) {
  // The first heroine template marks the work as done. She is registered even when her files fail
  // to load, so a later call does not try again, nor does it read a different `folder`.
  if (engine.findTemplate(kHeroineIds[0]) != nullptr) return;
  // Must come before the templates: the enemies' sight mask and the heroines' layer are looked up
  // by name.
  registerGameLayers(engine.layers());
  registerLevelTemplates(engine);
  const auto enemyHealth =
      loadAsset<Health>(engine, "Health/enemies", folder / "tables" / "health.json");
  const auto enemyDamage =
      loadAsset<DamageValue>(engine, "DamageValue/enemies", folder / "tables" / "damage.json");
  const auto heroineHealth =
      loadAsset<Health>(engine, "Health/heroines", folder / "tables" / "heroine_health.json");
  completeLevelTemplates(engine, enemyHealth, enemyDamage);

  // Each id names both the asset and its file: tier 1 stores "characterData/isisy", read from
  // characters/isisy.json.
  for (int tier = 0; tier < 3; ++tier) {
    const std::string id = kHeroineIds[tier];
    makeHeroine(engine, tier, heroineHealth,
                loadAsset<characterData>(engine, "characterData/" + id,
                                         folder / "characters" / (id + ".json")));
  }
  for (const std::string& id : weaponIds())
    makeWeapon(
        engine, id,
        loadAsset<weaponData>(engine, "weaponData/" + id, folder / "weapons" / (id + ".json")));
}

// Loads every file afresh and keeps none of the results. The message in `error` comes from the
// loader or, for a wrong id, from sameId.
bool checkPlayContent(const std::filesystem::path& folder, std::string& error) {
  for (const char* table : {"health.json", "damage.json", "heroine_health.json"}) {
    const std::filesystem::path file = folder / "tables" / table;
    // The damage table has the rows of the health table.
    const bool read = std::string(table) == "damage.json"
                          ? DamageValue::load(file, error) != nullptr
                          : Health::load(file, error) != nullptr;
    if (!read) return false;
  }
  // An id that differs from the file's name would sell or equip another heroine or weapon.
  const auto sameId = [&error](const std::filesystem::path& file, const char* member,
                               const std::string& id) {
    // The stem is the file name without its extension, so w1x.json must hold the id "w1x".
    if (id == file.stem().string()) return true;
    error = file.string() + ": \"" + member + "\" must be \"" + file.stem().string() + "\"";
    return false;
  };
  for (const char* id : kHeroineIds) {
    const std::filesystem::path file = folder / "characters" / (std::string(id) + ".json");
    const auto heroine = characterData::load(file, error);
    // The null test comes first, so a file that failed to load keeps its loader's message and is
    // not dereferenced.
    if (!heroine || !sameId(file, "characterId", heroine->getcharacterId())) return false;
  }
  for (const std::string& id : weaponIds()) {
    const std::filesystem::path file = folder / "weapons" / (id + ".json");
    const auto weapon = weaponData::load(file, error);
    if (!weapon || !sameId(file, "weaponId", weapon->getWeaponId())) return false;
  }
  return true;
}

// A template that is not found is left out rather than returned as an empty entry, so positions
// match tiers only when all are registered.
std::vector<mir::Ref<Player>> heroineTemplates(mir::Engine& engine) {
  registerPlayTemplates(engine);
  std::vector<mir::Ref<Player>> out;
  for (const char* id : kHeroineIds)
    if (mir::Object* t = engine.findTemplate(id)) out.emplace_back(t->get<Player>());
  return out;
}

std::vector<mir::Ref<Weapon>> weaponTemplates(mir::Engine& engine) {
  registerPlayTemplates(engine);
  std::vector<mir::Ref<Weapon>> out;
  for (const std::string& id : weaponIds())
    if (mir::Object* t = engine.findTemplate(weaponTemplateName(id)))
      out.emplace_back(t->get<Weapon>());
  return out;
}

// The tier runs fastest, giving 6 x 3 = 18 ids. The upper bound of `kind` must match the size of
// kWeaponKinds, which makeWeapon indexes by this digit.
std::vector<std::string> weaponIds() {
  std::vector<std::string> ids;
  for (int kind = 1; kind <= 6; ++kind)
    for (const char* tier : kTiers) ids.push_back("w" + std::to_string(kind) + tier);
  return ids;
}

// Registration loads the assets, so the store is searched only after it. A file that failed to
// load was not stored and is not found here.
std::shared_ptr<characterData> heroineAsset(mir::Engine& engine, const std::string& id) {
  registerPlayTemplates(engine);
  return engine.assets().get<characterData>("characterData/" + id);
}

std::shared_ptr<weaponData> weaponAsset(mir::Engine& engine, const std::string& id) {
  registerPlayTemplates(engine);
  return engine.assets().get<weaponData>("weaponData/" + id);
}

}  // namespace content

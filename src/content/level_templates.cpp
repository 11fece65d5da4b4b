/*
 * Creates the templates that levels are built from and connects a LevelGenerator to them.
 * Registration and wiring meet only through template names: each maker registers under a name, and
 * wireLevelGenerator looks the same name up to fill a generator field. Layout records are loaded
 * separately into a list indexed by level number minus one, which makeLevelGenerator hands to the
 * generator. A generator must be wired and given its records before the first frame, when its
 * start-up step uses them.
 */
#include "content/level_templates.h"

#include <array>
#include <string>

#include "content/game_layers.h"
#include "platform/media/animator.h"
#include "platform/media/sprite.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/rigidbody.h"
#include "play/collectable.h"
#include "play/completed_level_trigger.h"
#include "play/enemy.h"
#include "play/triggers.h"

namespace content {
namespace {

/// The 24 enemy kinds in character-number order.
constexpr std::array<const char*, 24> kEnemyKinds = {
    "E1X", "E2X", "E3X", "E4X", "G1X", "G2X", "G3X", "G4X", "E1Y", "E2Y", "E3Y", "E4Y",
    "G1Y", "G2Y", "G3Y", "G4Y", "E1Z", "E2Z", "E3Z", "E4Z", "G1Z", "G2Z", "G3Z", "G4Z"};

/// The body parts of Osiris; the player record keys them in lower case.
constexpr std::array<const char*, 24> kBodyParts = {
    "Brain",        "Butt",      "Head",        "Heart",         "LeftArm",    "LeftEar",
    "LeftEye",      "LeftFoot",  "LeftForearm", "LeftPalm",      "LeftShank",  "LeftShoulder",
    "LeftThigh",    "Neck",      "RightArm",    "RightEar",      "RightEye",   "RightFoot",
    "RightForearm", "RightPalm", "RightShank",  "RightShoulder", "RightThigh", "Torso"};

// Rows are the sand, grass and magic sets; columns are the start, middle and end pieces. The row
// also picks the colour and picture folder and the column the picture name, so these tables must
// keep the same order. The strings are template names too and must match those in
// wireLevelGenerator.
constexpr const char* kGroundSets[3][3] = {{"sandStartGround", "sandGround", "sandEndGround"},
                                           {"GrassStartGround", "GrassGround", "GrassEndGround"},
                                           {"MagicStartGround", "MagicGround", "MagicEndGround"}};

/// The picture names the window draws for the ground sets and the background tiles.
constexpr const char* kGroundPictures[3] = {"ground/sand/", "ground/grass/", "ground/magic/"};
constexpr const char* kGroundPiecePictures[3] = {"left", "middle", "right"};
constexpr const char* kBackgroundPictures[5] = {"background/dunes", "background/pyramids",
                                                "background/palms", "background/columns",
                                                "background/night"};

constexpr mir::Colour kGroundColours[3] = {
    {0.86f, 0.74f, 0.45f}, {0.35f, 0.66f, 0.28f}, {0.55f, 0.35f, 0.75f}};

// The number in the name is one higher than the index: 3 gives "Background4".
std::string backgroundName(int i) {
  return "Background" + std::to_string(i + 1);
}
// Index 4 gives "Enemy_G1X". Registration and wiring both use this function, so their names cannot
// drift apart.
std::string enemyName(int i) {
  return std::string("Enemy_") + kEnemyKinds[static_cast<std::size_t>(i)];
}
std::string bodyPartName(int i) {
  return std::string("OsirisPart_") + kBodyParts[static_cast<std::size_t>(i)];
}

// The sorting orders in use, from back to front, are -100 for backgrounds, 0 for ground, 1 for the
// gate, 2 for enemies, 4 for the flag and 5 for coins and body parts.
mir::Object& makeTemplate(mir::Engine& engine, const std::string& name, mir::Colour colour,
                          mir::Vec2 size, int sortingOrder = 0) {
  mir::Object& t = engine.createTemplate(name);
  mir::Sprite& sprite = t.add<mir::Sprite>(colour, size);
  sprite.setSortingOrder(sortingOrder);
  return t;
}

void makeGroundSets(mir::Engine& engine) {
  for (int set = 0; set < 3; ++set) {
    for (int piece = 0; piece < 3; ++piece) {
      mir::Colour c = kGroundColours[set];
      if (piece != 1) c = {c.r * 0.8f, c.g * 0.8f, c.b * 0.8f};  // darker platform ends
      // One unit wide, so blocks one column apart make an unbroken platform.
      mir::Object& block = makeTemplate(engine, kGroundSets[set][piece], c, {1.0f, 1.0f});
      block.get<mir::Sprite>()->setPicture(std::string(kGroundPictures[set]) +
                                           kGroundPiecePictures[piece]);
      block.setTag("Ground");
      // Stays a solid collider, unlike the pickups, because characters stand on it.
      block.add<mir::BoxCollider>(mir::Vec2{1.0f, 1.0f});
    }
  }
}

// A trigger reports an overlap without blocking movement, so the heroine can walk into pickups and
// the level end.
mir::Collider& addTrigger(mir::Collider& collider) {
  collider.setTrigger(true);
  return collider;
}

// Alpha 0 makes the marker invisible. Both sides have the same shape; the flag stored in Triggers
// is what tells them apart.
void makeEdgeTrigger(mir::Engine& engine, const char* name, bool left) {
  // Stands at an enemy's height beyond a platform end: an enemy walking off runs into it.
  mir::Object& t = makeTemplate(engine, name, mir::Colour{1.0f, 0.2f, 0.2f, 0.0f}, {0.5f, 1.0f});
  addTrigger(t.add<mir::BoxCollider>(mir::Vec2{0.5f, 1.0f}));
  t.add<Triggers>().leftTrigger = left;
}

void makePickups(mir::Engine& engine) {
  mir::Object& coin = makeTemplate(engine, "coinObject", {1.0f, 0.84f, 0.0f}, {0.5f, 0.5f}, 5);
  coin.get<mir::Sprite>()->setPicture("coin");
  // The radius is half the 0.5 picture size, so the circle just fits inside it. The body parts
  // follow the same rule with 0.3 for 0.6.
  addTrigger(coin.add<mir::CircleCollider>(0.25f));
  coin.add<Collectable>().type = Collectable::COIN;

  mir::Object& flag =
      makeTemplate(engine, "checkPointObject", {0.9f, 0.9f, 0.95f}, {0.4f, 1.5f}, 4);
  flag.get<mir::Sprite>()->setPicture("flag");
  flag.add<mir::Animator>();  // "raised" once the heroine has passed it
  addTrigger(flag.add<mir::BoxCollider>(mir::Vec2{0.4f, 1.5f}));
  flag.add<Collectable>().type = Collectable::Flag;

  // Each part gets a template of its own, so a placed copy can be told by its name as well as by
  // the part name stored in its Collectable.
  for (int i = 0; i < 24; ++i) {
    mir::Object& part = makeTemplate(engine, bodyPartName(i), {0.3f, 0.8f, 0.9f}, {0.6f, 0.6f}, 5);
    part.get<mir::Sprite>()->setPicture(std::string("osiris/") +
                                        kBodyParts[static_cast<std::size_t>(i)]);
    addTrigger(part.add<mir::CircleCollider>(0.3f));
    Collectable& c = part.add<Collectable>();
    c.type = Collectable::OsirisPiece;
    // Keeps the table's spelling, such as "LeftArm", while the player record uses lower case, so a
    // comparison has to convert one of them.
    c.OsirsiPartName = kBodyParts[static_cast<std::size_t>(i)];
  }
}

void makeLevelEnds(mir::Engine& engine) {
  // The piece at each end of a level: an invisible wall from below the ground to well above
  // the higher height, so the heroine cannot walk off either end.
  mir::Object& wall =
      makeTemplate(engine, "dontMove", mir::Colour{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 14.0f});
  // Solid, and centred on the object, so it reaches 7 units up and 7 down from where it is placed.
  wall.add<mir::BoxCollider>(mir::Vec2{1.0f, 14.0f});
  // The level end stands at the last platform's block height: a volume from inside the block
  // to well above the heroine standing on it.
  mir::Object& end =
      makeTemplate(engine, "completedLevelTrigger", {0.95f, 0.8f, 0.2f, 0.35f}, {2.0f, 5.0f}, 1);
  end.get<mir::Sprite>()->setPicture("gate");
  addTrigger(end.add<mir::BoxCollider>(mir::Vec2{2.0f, 5.0f}));
  end.add<CompletedLevelTrigger>();
}

void makeBackgrounds(mir::Engine& engine) {
  constexpr mir::Colour kSkies[5] = {{0.98f, 0.85f, 0.6f},
                                     {0.95f, 0.75f, 0.5f},
                                     {0.85f, 0.65f, 0.45f},
                                     {0.6f, 0.8f, 0.95f},
                                     {0.45f, 0.55f, 0.8f}};
  for (int i = 0; i < 5; ++i) {
    // Levels 16 to 20 lay their tiles 90.18 apart, the others 41.
    const float width = i == 3 ? 90.18f : 41.0f;
    // The tile is as wide as the spacing between tiles, so neighbours meet without a gap or an
    // overlap. The index picks name, colour and picture together.
    makeTemplate(engine, backgroundName(i), kSkies[i], {width, 20.0f}, -100)
        .get<mir::Sprite>()
        ->setPicture(kBackgroundPictures[i]);
  }
}

void makeEnemies(mir::Engine& engine) {
  // The layer must already be registered, which is why registerLevelTemplates calls
  // registerGameLayers before any maker.
  const int enemyLayer = engine.layers().index("Enemy");
  for (int i = 0; i < 24; ++i) {
    // Stands with its feet on the block top: enemy y is 1.26 above the block y.
    mir::Object& t = makeTemplate(engine, enemyName(i), {0.7f, 0.15f, 0.15f}, {0.8f, 1.5f}, 2);
    mir::Sprite& look = *t.get<mir::Sprite>();
    look.setPicture(std::string("enemy/") + kEnemyKinds[static_cast<std::size_t>(i)]);
    look.setShowsMeter(true);
    t.setLayer(enemyLayer);
    // Without this, the physics could tip the enemy over when it bumps into something or reaches
    // an edge.
    t.add<mir::Rigidbody>().setFreezeRotation(true);
    // Half a block (0.5) plus half this body (0.75) is 1.25, so a centre 1.26 above the block's
    // leaves a clearance of 0.01. A change of height here needs the placement height changed with
    // it.
    t.add<mir::BoxCollider>(mir::Vec2{0.8f, 1.5f});
    // The table position becomes the character number: entry 4, "G1X", gets number 4. Reordering
    // kEnemyKinds would give enemies the wrong character.
    t.add<Enemy>().Character = static_cast<LivingThing::CharacterNumber>(i);
  }
}

// An unknown name gives null, so a misspelt name leaves its generator field empty instead of
// raising an error.
mir::Object* tmpl(const mir::Engine& engine, const std::string& name) {
  return engine.findTemplate(name);
}

}  // namespace

void registerLevelTemplates(mir::Engine& engine) {
  // Makes repeated calls harmless: the first ground template stands for the whole set. It is also
  // the first one created, so an engine that has it is taken to have the others.
  if (engine.findTemplate("sandStartGround") != nullptr) return;
  registerGameLayers(engine.layers());
  makeGroundSets(engine);
  makeEdgeTrigger(engine, "leftTrigger", true);
  makeEdgeTrigger(engine, "rightTrigger", false);
  makePickups(engine);
  makeLevelEnds(engine);
  makeBackgrounds(engine);
  makeEnemies(engine);
}

void wireLevelGenerator(mir::Engine& engine, LevelGenerator& g) {
  registerLevelTemplates(engine);
  g.sandStartGround = tmpl(engine, "sandStartGround");
  g.sandGround = tmpl(engine, "sandGround");
  g.sandEndGround = tmpl(engine, "sandEndGround");
  g.GrassStartGround = tmpl(engine, "GrassStartGround");
  g.GrassGround = tmpl(engine, "GrassGround");
  g.GrassEndGround = tmpl(engine, "GrassEndGround");
  g.MagicStartGround = tmpl(engine, "MagicStartGround");
  g.MagicGround = tmpl(engine, "MagicGround");
  g.MagicEndGround = tmpl(engine, "MagicEndGround");
  g.completedLevelTrigger = tmpl(engine, "completedLevelTrigger");
  g.dontMove = tmpl(engine, "dontMove");
  g.checkPointObject = tmpl(engine, "checkPointObject");
  g.coinObject = tmpl(engine, "coinObject");
  // The lists are cleared before filling so that wiring a generator twice does not double them and
  // shift what an index means.
  g.backgroundObjects.clear();
  for (int i = 0; i < 5; ++i) g.backgroundObjects.emplace_back(tmpl(engine, backgroundName(i)));
  g.enemiesObjects.clear();
  // Position equals character number, so enemiesObjects[3] is "Enemy_E4X".
  for (int i = 0; i < 24; ++i) g.enemiesObjects.emplace_back(tmpl(engine, enemyName(i)));
  g.osirisBodyParts.clear();
  for (int i = 0; i < 24; ++i) g.osirisBodyParts.emplace_back(tmpl(engine, bodyPartName(i)));
  g.leftTrigger = tmpl(engine, "leftTrigger");
  g.rightTrigger = tmpl(engine, "rightTrigger");
}

// Adding the component does not yet build the level, so the fields set here, and a levelNumber set
// by the caller afterwards, are in place for the first frame. The registration inside
// wireLevelGenerator then returns at once.
LevelGenerator& makeLevelGenerator(mir::Engine& engine,
                                   std::vector<std::shared_ptr<LevelsData>> levels) {
  registerLevelTemplates(engine);
  mir::Object& holder = engine.createObject("LevelGenerator");
  LevelGenerator& g = holder.add<LevelGenerator>();
  wireLevelGenerator(engine, g);
  g.levels = std::move(levels);
  return g;
}

std::vector<std::shared_ptr<LevelsData>> loadLevelRecords(mir::Engine& engine,
                                                          const std::filesystem::path& folder) {
  // The list has its full size from the start, so level L is at L - 1 even when other records fail
  // to load. A failed one is logged and its slot stays null, which users of the list must check
  // for.
  std::vector<std::shared_ptr<LevelsData>> levels(kLevelCount);
  for (int L = 1; L <= kLevelCount; ++L) {
    level::LayoutFile file;
    std::string error;
    if (!level::readLayoutRecordFile(level::layoutRecordPath(folder, L), file, error)) {
      engine.log().error("Layout record not loaded: " + error);
      continue;
    }
    // The name leaves out the real folder, so records read from any folder are found again under
    // the same asset name.
    const std::string asset = level::layoutRecordPath("LevelsData", L).stem().string();
    levels[static_cast<std::size_t>(L - 1)] =
        engine.assets().add("LevelsData/" + asset, file.record);
  }
  return levels;
}

LevelGenerator& buildLevelGeneratorSide(mir::Engine& engine) {
  // Reads the record files on every call, whereas the level scene first looks for records the
  // engine already holds.
  return makeLevelGenerator(engine, loadLevelRecords(engine));
}

}  // namespace content

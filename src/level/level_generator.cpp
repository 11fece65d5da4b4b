/*
 * Fills the scene with one level's ground, coins, enemies, checkpoints, triggers and backgrounds,
 * in one of two ways. onStart rebuilds the level from its stored record through createFromData;
 * generatLevel makes a random one and writes each position into the record as it places the
 * objects. Both share place(), the height table, the parent containers and the ground and enemy
 * choices, which have to be set before anything is built from them. Generation moves along with
 * `xPoint` and `turns`, and the running counters decide what still has to be placed.
 */
#include "level/level_generator.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "level/layout_record_file.h"
#include "platform/engine/listener.h"
#include "play/enemy.h"
#include "play/level_listener.h"
#include "progress/save_data.h"

namespace {

constexpr const char* kNullLine = "NULL ERROR HANDELED CHECK IT OUT";

/// Placement values of one ground height (1 lower, 2 upper, 3 higher).
struct Height {
  // Also serves as a key: recorded ground and coin positions carry this y, and heightOfBlockY maps
  // it back to a height.
  float blockY;
  float coinY;
  float enemyY;
  float checkPointY;          // where a checkpoint stands
  float checkPointRecordedY;  // how a checkpoint is recorded
  float edgeTriggerY;         // generation
  float rebuiltEdgeTriggerY;  // rebuilding
};

// Indexed by height minus one, so heights 1, 2 and 3 are entries 0, 1 and 2.
constexpr Height kHeights[3] = {
    {heightcode::kLowerBlock, -3.5f, heightcode::kLowerEnemy, -3.5f, heightcode::kLowerCheckPoint,
     -3.0f, -3.0f},
    {heightcode::kUpperBlock, -0.75f, heightcode::kUpperEnemy, -0.75f, heightcode::kUpperCheckPoint,
     -0.25f, -0.1f},
    {heightcode::kHigherBlock, 2.0f, heightcode::kHigherEnemy, 2.0f, heightcode::kHigherCheckPoint,
     2.5f, 2.8f},
};

/// The height whose block y is exactly `y` (1..3), or 0.
int heightOfBlockY(float y) {
  // Exact float comparison works because generation records these very constants and the record's
  // text form reads back to the same 32-bit value. A y that is even slightly off gives 0.
  for (int h = 0; h < 3; ++h)
    if (y == kHeights[h].blockY) return h + 1;
  return 0;
}

// Enemies are recorded at their own y, not at the block's, so they need a separate lookup.
int heightOfEnemyY(float y) {
  for (int h = 0; h < 3; ++h)
    if (y == kHeights[h].enemyY) return h + 1;
  return 0;
}

// Matches the recorded y, which is a different field from the one a checkpoint is placed at.
int heightOfCheckPointY(float y) {
  for (int h = 0; h < 3; ++h)
    if (y == kHeights[h].checkPointRecordedY) return h + 1;
  return 0;
}

// `ground` must be 1 to 3. The lookups above return 0 for an unknown y, so callers test for that
// first; 0 would index before the table.
const Height& heightOf(int ground) {
  return kHeights[ground - 1];
}

/// Chooses one of three containers by ground height (1..3); null for any other height.
mir::Object* byHeight(int ground, const mir::Ref<mir::Object>& lower,
                      const mir::Ref<mir::Object>& upper, const mir::Ref<mir::Object>& higher) {
  switch (ground) {
    case 1:
      return lower.get();
    case 2:
      return upper.get();
    case 3:
      return higher.get();
    default:
      return nullptr;
  }
}

}  // namespace

// ---- start-up -----------------------------------------------------------------------------

void LevelGenerator::onStart() {
  // Without a persistence manager the level number stays what the level scene set.
  if (saveData::Instance) levelNumber = saveData::Instance->currentLevelNumber;
  // The containers have to exist first, since createFromData hangs its copies under them.
  createParentObjects();
  createFromData();
}

// Several containers share a name, such as "LowerLevel" under coins, enemies, triggers and
// checkpoints. The stored references tell them apart, so code here uses those and not a search by
// name.
void LevelGenerator::createParentObjects() {
  mir::Engine& e = engine();
  grounds = &e.createObject("Grounds");
  lowerBlocks = &e.createObject("LowerBlocks", grounds.get());
  upperBlocks = &e.createObject("MiddleBlocks", grounds.get());
  higherBlocks = &e.createObject("HighestBlocks", grounds.get());
  coins = &e.createObject("Coins");
  coinsLowerLevel = &e.createObject("LowerLevel", coins.get());
  coinsUpperLevel = &e.createObject("MiddleLevel", coins.get());
  coinsHigherLevel = &e.createObject("HighestLevel", coins.get());
  enemies = &e.createObject("Enemies");
  enemiesLowerLevel = &e.createObject("LowerLevel", enemies.get());
  enemiesUpperLevel = &e.createObject("MiddleLevel", enemies.get());
  enemiesHigherLevel = &e.createObject("HighestLevel", enemies.get());
  backgrounds = &e.createObject("Backgrounds");
  triggers = &e.createObject("Triggers");
  triggersLowerLevel = &e.createObject("LowerLevel", triggers.get());
  triggersUpperLevel = &e.createObject("MiddleLevel", triggers.get());
  triggersHigherLevel = &e.createObject("HighestLevel", triggers.get());
  checkPoint = &e.createObject("CheckPoints");
  checkPointLowerLevel = &e.createObject("LowerLevel", checkPoint.get());
  checkPointUpperLevel = &e.createObject("UpperLevel", checkPoint.get());
  checkPointHigherLevel = &e.createObject("HigherLevel", checkPoint.get());
}

// ---- shared helpers -----------------------------------------------------------------------

LevelsData* LevelGenerator::record() const {
  // Level numbers start at 1 and the vector at 0. A number outside the list gives null, as does an
  // empty entry, so each caller has to test the result.
  if (levelNumber < 1 || levelNumber > static_cast<int>(levels.size())) return nullptr;
  return levels[static_cast<std::size_t>(levelNumber - 1)].get();
}

// Puts a copy of `source` at z 0 under `parent`. An empty source is logged and gives null, so a
// missing piece leaves a hole in the level while building goes on; code that uses the copy must
// test it.
mir::Object* LevelGenerator::place(const mir::Ref<mir::Object>& source, float x, float y,
                                   mir::Object* parent) const {
  const mir::Object* from = source.get();
  if (from == nullptr) {
    log(kNullLine);
    return nullptr;
  }
  return &engine().instantiate(*from, mir::Vec3{x, y, 0.0f}, 0.0f, parent);
}

// An index outside the list gives an empty reference, which place() then logs and skips.
// Level-based indexes can therefore run past the end of a list without a check of their own.
mir::Ref<mir::Object> LevelGenerator::element(const std::vector<mir::Ref<mir::Object>>& list,
                                              int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return {};
  return list[static_cast<std::size_t>(index)];
}

// Levels up to 13 use sand and later ones grass. Generation and rebuilding both rely on this, so a
// level keeps its look when it is rebuilt.
void LevelGenerator::selectGroundSet() {
  if (levelNumber < 14) {
    selectedStartGround = sandStartGround;
    selectedGround = sandGround;
    selectedEndGround = sandEndGround;
  } else {
    selectedStartGround = GrassStartGround;
    selectedGround = GrassGround;
    selectedEndGround = GrassEndGround;
  }
}

// Levels 1 and 2 share kind 0; after that each level moves on by one: level 3 uses 1, level 4 uses
// 2.
void LevelGenerator::selectEnemyKind() {
  choosedEnemy = levelNumber < 3 ? 0 : levelNumber - 2;
}

// Without a listener the count is dropped and the level is still built.
void LevelGenerator::handOverKills(int kills) const {
  LevelListener* manager = mir::listener<LevelListener>();
  if (manager == nullptr) return;
  manager->killsneeded = kills;
  manager->Update_enemies_Text();
}

// Lays tiles from left to right until they pass a reach worked out from `distance`, with `extra`
// adding to that reach. Levels below 6 or above 25 use the first background.
void LevelGenerator::tileBackgrounds(int distance, int extra) {
  const int L = levelNumber;
  int index = 0;
  if (L >= 6 && L <= 10)
    index = 1;
  else if (L >= 11 && L <= 15)
    index = 2;
  else if (L >= 16 && L <= 20)
    index = 3;
  else if (L >= 21 && L <= 25)
    index = 4;
  const mir::Ref<mir::Object> tile = element(backgroundObjects, index);
  const bool wide = L >= 16 && L <= 20;
  // 64-bit, so no distance an in-memory record may hold can overflow the product; the reach is
  // capped at twice the largest distance a stored record holds, which also keeps the float x
  // far below the magnitude where adding the step would stop advancing it.
  const std::int64_t n =
      wide ? std::int64_t{distance} / 89 + extra : std::int64_t{distance} / 40 + extra;
  constexpr std::int64_t kMaxReach = 2 * level::kLayoutRecordMaxCoordinate;
  // Level 6 generates with distance 90 and extra 1: 90 / 40 + 1 = 3, so the limit is 126 and tiles
  // land at 3.1, 44.1 and 85.1; the next, at 126.1, is past it. A negative distance can make the
  // limit negative, and then no tile is placed.
  const std::int64_t limit = std::clamp<std::int64_t>(n * (wide ? 92 : 42), -kMaxReach, kMaxReach);
  const float step = wide ? 90.18f : 41.0f;
  for (float x = wide ? 10.0f : 3.1f; x <= static_cast<float>(limit); x += step)
    place(tile, x, 1.5f, backgrounds.get());
}

// ---- generation ---------------------------------------------------------------------------

void LevelGenerator::registerGroundData(float x, float y) {
  // Without a record the position is dropped, while the block itself is still placed by the
  // caller.
  if (LevelsData* r = record()) r->addToGroundsPositions(x, y);
}

// Sets the targets that generation works towards, and has to run before any platform is made.
// Outside levels 1 to 25 no band matches, so distance, coin and enemy totals and checkpoints keep
// their earlier values.
void LevelGenerator::getLevelNumbers() {
  const int L = levelNumber;
  numberOfCreatedEnemies = 0;
  selectEnemyKind();
  // Integer division drops fractions at each step. Level 10 gives (10 + 5) / 2 = 7 upper and 15 /
  // 4 = 3 higher platforms, with maximums of 10 and 4.
  minNumberOfUpperLevelGround = (L + L / 2) / 2;
  minNumberOfHigherLevelGround = (L + L / 2) / 4;
  maxNumberOfUpperLevelGround =
      static_cast<int>(static_cast<float>(minNumberOfUpperLevelGround) * 1.5f);
  maxNumberOfHigherLevelGround =
      static_cast<int>(static_cast<float>(minNumberOfHigherLevelGround) * 1.5f);

  // Cuts off the fraction: level 11 with factor 3.5 gives 38, not 38.5.
  const auto times = [L](float factor) { return static_cast<int>(static_cast<float>(L) * factor); };
  std::vector<double> fractions;
  if (L >= 1 && L <= 2) {
    maxDistance = 15 * L;
    numberOfCoins = 10 * L;
    numberOfEnemies = times(0.5f) + 2 * L;
    fractions = {0.5};
  } else if (L >= 3 && L <= 5) {
    maxDistance = 15 * L;
    numberOfCoins = 10 * L;
    numberOfEnemies = times(0.5f) + 2 * L;
    fractions = {0.35, 0.7};
  } else if (L >= 6 && L <= 10) {
    maxDistance = 15 * L;
    numberOfCoins = 13 * L;
    numberOfEnemies = 3 * L;
    fractions = {0.3, 0.6};
  } else if (L >= 11 && L <= 15) {
    maxDistance = 15 * L;
    numberOfCoins = 13 * L;
    numberOfEnemies = times(3.5f);
    fractions = {0.3, 0.6};
  } else if (L >= 16 && L <= 20) {
    maxDistance = 20 * L;
    numberOfCoins = 18 * L;
    numberOfEnemies = times(4.5f);
    fractions = {0.3, 0.55, 0.7};
  } else if (L >= 21 && L <= 25) {
    maxDistance = 25 * L;
    numberOfCoins = 20 * L;
    numberOfEnemies = times(5.5f);
    fractions = {0.3, 0.55, 0.7};
  }
  if (!fractions.empty()) {
    numberOfCheckPoints = static_cast<int>(fractions.size());
    // Each entry is the x from which the next checkpoint is due. Level 3 has distance 45, so 0.35
    // gives 15 - 16 = -1 and 0.7 gives 31 - 16 = 15. The fractions must stay in ascending order,
    // because createGround works through the list from the front.
    checkpositions.clear();
    for (const double f : fractions)
      checkpositions.push_back(static_cast<int>(static_cast<double>(maxDistance) * f) - 16);
  }
  selectGroundSet();
}

void LevelGenerator::generatLevel() {
  getLevelNumbers();
  // Looked up before anything is placed, so a level without a record leaves the scene as it was.
  LevelsData* rec = record();
  if (rec == nullptr) {
    logError("No layout record for level " + std::to_string(levelNumber));
    return;
  }
  place(dontMove, -15.5f, 1.5f, nullptr);
  // Recorded half a unit to the right of the copy placed above; a rebuilt level uses the recorded
  // place.
  rec->setdontMoveTrigger1Position(-15.0f, 1.5f);

  // Level 1 is a single lower platform of 15 blocks without gaps, so no heights are drawn.
  if (levelNumber == 1) {
    createGround(1, maxDistance, numberOfCoins);
    rec->setTotalDistance(maxDistance);
  } else {
    mir::Random& random = engine().random();
    int previous = 1;
    // The length is tested only before a platform starts, so the last one may run past
    // `maxDistance`.
    while (turns <= maxDistance) {
      int height = 1;
      int length = 10;
      int quota = 0;
      if (turns == 1) {
        quota = random.range(4, numberOfCoins - CoinsMade);
      } else {
        length = random.range(4, 10);
        // The length is drawn first because randomizeGround needs it to work out how much room is
        // left.
        height = randomizeGround(previous, length);
        quota = random.range(3, length);
        previous = height;
      }
      createGround(height, length, quota);
      const int gap = random.range(1, 3);
      // Both counters take the gap, so it uses up level length too. After a platform `xPoint` is
      // already one past its last block; a gap of 1 therefore puts the next block 2 units on,
      // which createGroundFromData recognises as a break because it is more than 1.
      xPoint += gap;
      turns += gap;
    }
    rec->setTotalDistance(lastGroundX);
    // The list starts with level 2, hence the index. The spot equals goal.x - 1 and goal.y + 1 in
    // createFromData, so both ways of building agree.
    place(element(osirisBodyParts, levelNumber - 2), static_cast<float>(lastGroundX - 3),
          lastGroundY + 1.0f, nullptr);
  }

  // `lastGroundX` is one past the last block. With the last block at 40 it is 41, and the goal
  // stands at 39, on the block before the last.
  const auto endX = static_cast<float>(lastGroundX - 2);
  place(completedLevelTrigger, endX, lastGroundY, nullptr);
  place(dontMove, endX, 1.5f, nullptr);
  rec->setCompleteLevelTriggerPosition(endX, lastGroundY);
  rec->setdontMoveTrigger2Position(endX, 1.5f);

  createBackgrounds();
  // A generated level asks for every enemy it made; a rebuilt one asks for 80 percent of those
  // recorded.
  handOverKills(numberOfCreatedEnemies);
}

// Draws heights until one is allowed, and counts an accepted upper or higher platform at once. If
// `maxLoops` runs out with nothing accepted, the last draw is returned uncounted, even where the
// rules below would bar it.
int LevelGenerator::randomizeGround(int previousValue, int shortDistance) {
  const int room = maxDistance - shortDistance - turns;
  const int missing = (minNumberOfUpperLevelGround - createdUpperLevel) +
                      (minNumberOfHigherLevelGround - createdHigherLevel);
  // Lower ground is barred after the highest, and also when fewer than nine units of room remain
  // for each raised platform still missing. With distance 45, length 5 and turns 20, the room is
  // 20; three missing platforms need 27, so draws of 1 are turned down.
  const bool lowerBarred = previousValue == 3 || room < 9 * missing;
  mir::Random& random = engine().random();
  int result = 0;
  int draws = 0;
  while (draws < maxLoops) {
    const int draw = random.range(1, 4);
    ++draws;
    result = draw;
    if (draw == 1 && !lowerBarred) break;
    if (draw == 2 && createdUpperLevel < minNumberOfUpperLevelGround &&
        createdUpperLevel < maxNumberOfUpperLevelGround) {
      ++createdUpperLevel;
      break;
    }
    // The highest ground is not accepted straight after lower ground, so the way up passes over an
    // upper platform.
    if (draw == 3 && previousValue != 1 && createdHigherLevel < minNumberOfHigherLevelGround &&
        createdHigherLevel < maxNumberOfHigherLevelGround) {
      ++createdHigherLevel;
      break;
    }
  }
  if (draws == maxLoops)
    log("MaxIterations have been reached final choice= " + std::to_string(result));
  return result;
}

// Lays one platform block by block from `xPoint`. The two ends get their own block and an edge
// trigger, while coins, enemies and checkpoints go on the blocks between them. A height outside 1
// to 3 places nothing and leaves the counters where they are.
void LevelGenerator::createGround(int ground, int Distance, int coinQuota) {
  if (ground < 1 || ground > 3) return;
  const Height& h = heightOf(ground);
  mir::Object* blocks = byHeight(ground, lowerBlocks, upperBlocks, higherBlocks);
  mir::Object* edges =
      byHeight(ground, triggersLowerLevel, triggersUpperLevel, triggersHigherLevel);
  // Working values of this platform.
  int coinsPlaced = 0;
  int enemiesPlaced = 0;
  // Starting at 2 lets the first suitable middle block take an enemy. The count then drops to 0
  // and needs two more blocks to return to 2, so enemies stand three blocks apart.
  int spacing = 2;
  // Flips after each enemy, so they alternate within a platform, beginning with one that faces
  // left.
  int facing = 0;
  for (int i = 1; i <= Distance; ++i) {
    const int x = xPoint;
    const auto fx = static_cast<float>(x);
    if (i == 1) {
      place(selectedStartGround, fx, h.blockY, blocks);
      registerGroundData(fx, h.blockY);
      place(leftTrigger, fx - 0.7f, h.edgeTriggerY, edges);
    } else if (i == Distance) {
      place(selectedEndGround, fx, h.blockY, blocks);
      registerGroundData(fx, h.blockY);
      place(rightTrigger, fx + 0.7f, h.edgeTriggerY, edges);
    } else {
      place(selectedGround, fx, h.blockY, blocks);
      registerGroundData(fx, h.blockY);
      // Middle-block steps: coin, enemy, checkpoint.
      if (coinsPlaced < coinQuota) {
        createCoin(fx, h.blockY);
        ++coinsPlaced;
      }
      // Three limits apply: a third of the platform's length (10 blocks allow 3), the level's
      // total, and no enemy on lower ground left of x = -11.
      if (enemiesPlaced < Distance / 3 && numberOfCreatedEnemies < numberOfEnemies &&
          (ground != 1 || x >= -11)) {
        if (spacing == 2) {
          createEnemy(fx, h.blockY, facing == 1);
          facing = 1 - facing;
          ++enemiesPlaced;
          spacing = 0;
        } else {
          ++spacing;
        }
      }
      // The number already created is the index of the next position due. If that x falls in a gap
      // or on an end block, the checkpoint goes on the next middle block after it.
      if (numberOfCreatedCheckPoint < static_cast<int>(checkpositions.size()) &&
          x >= checkpositions[static_cast<std::size_t>(numberOfCreatedCheckPoint)])
        createCheckPoint(fx, h.blockY);
    }
    ++xPoint;
    ++turns;
  }
  // `xPoint` has already moved on, so this is one past the last block; the offsets in generatLevel
  // count on that.
  lastGroundX = xPoint;
  lastGroundY = h.blockY;
}

// `y` is the block's y and is recorded as such, although the coin itself is placed at `coinY`.
// createCoinFromData depends on this when it looks up the height.
void LevelGenerator::createCoin(float x, float y) {
  const int ground = heightOfBlockY(y);
  if (ground == 0) return;
  place(coinObject, x, heightOf(ground).coinY,
        byHeight(ground, coinsLowerLevel, coinsUpperLevel, coinsHigherLevel));
  if (LevelsData* r = record()) r->addToCoinsPositions(x, y);
  ++CoinsMade;
}

// Takes the block's y but records the enemy's own, the reverse of createCoin. The direction it
// faces is not recorded.
void LevelGenerator::createEnemy(float x, float y, bool lookRight) {
  const int ground = heightOfBlockY(y);
  if (ground == 0) return;
  const float enemyY = heightOf(ground).enemyY;
  mir::Object* copy =
      place(element(enemiesObjects, choosedEnemy), x, enemyY,
            byHeight(ground, enemiesLowerLevel, enemiesUpperLevel, enemiesHigherLevel));
  if (!lookRight && copy != nullptr)
    if (Enemy* enemy = copy->get<Enemy>()) enemy->FaceLeft();
  if (LevelsData* r = record()) r->addToEnemiesPositions(x, enemyY);
  ++numberOfCreatedEnemies;
}

// The copy stands at `checkPointY` while the record gets `checkPointRecordedY`;
// createCheckPointsFromData turns one back into the other.
void LevelGenerator::createCheckPoint(float x, float y) {
  if (numberOfCreatedCheckPoint >= numberOfCheckPoints) return;
  const int ground = heightOfBlockY(y);
  if (ground == 0) return;
  const Height& h = heightOf(ground);
  place(checkPointObject, x, h.checkPointY,
        byHeight(ground, checkPointLowerLevel, checkPointUpperLevel, checkPointHigherLevel));
  ++numberOfCreatedCheckPoint;
  if (LevelsData* r = record()) r->addToCheckPoinsPositions(x, h.checkPointRecordedY);
}

void LevelGenerator::createBackgrounds() {
  tileBackgrounds(maxDistance, 1);
}

// ---- rebuilding ---------------------------------------------------------------------------

void LevelGenerator::createFromData() {
  const LevelsData* rec = record();
  if (rec == nullptr) {
    logError("No layout record for level " + std::to_string(levelNumber));
    return;
  }
  createBackgroundsFromData(rec->getTotalDistance());
  // Both choices have to precede the calls below, which read the selected ground pieces and the
  // enemy index.
  selectGroundSet();
  selectEnemyKind();
  createGroundFromData(*rec->getGroundsPositions());
  createCoinFromData();
  createEnemyFromData();
  // The fraction is cut off: 7 recorded enemies give 5.6, so 5 kills are needed.
  handOverKills(static_cast<int>(static_cast<double>(rec->getEnemiesPositions()->size()) * 0.8));
  createCheckPointsFromData();
  const mir::Vec2 start = rec->getdontMoveTrigger1Position();
  const mir::Vec2 end = rec->getdontMoveTrigger2Position();
  const mir::Vec2 goal = rec->getCompleteLevelTriggerPosition();
  place(dontMove, start.x, start.y, nullptr);
  place(dontMove, end.x, end.y, nullptr);
  place(completedLevelTrigger, goal.x, goal.y, nullptr);
  // Level 1 has no piece in this list; its index would be -1.
  if (levelNumber >= 2)
    place(element(osirisBodyParts, levelNumber - 2), goal.x - 1.0f, goal.y + 1.0f, nullptr);
}

// The record holds bare positions, so the start and end of each platform are worked out from the
// jumps in x between neighbours. This relies on the list being in left-to-right order, as
// createGround records it.
void LevelGenerator::createGroundFromData(const PositionList& groundList) {
  enum class Role { Start, Middle, End };
  const std::size_t count = groundList.size();
  float previousX = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    const float x = groundList[i].x;
    const float y = groundList[i].y;
    // A list of a single block counts as a start and not as the last, so it gets no extra platform
    // either.
    const bool last = i != 0 && i + 1 == count;
    // For x values 5, 6, 8, 9 the step from 6 to 8 exceeds 1, so 6 becomes an end and 8 a start.
    // The last block is settled before the look at `i + 1`, which keeps that index inside the
    // list.
    Role role = Role::Middle;
    if (i == 0)
      role = Role::Start;
    else if (last)
      role = Role::End;
    else if (x - previousX > 1.0f)
      role = Role::Start;
    else if (groundList[i + 1].x - x > 1.0f)
      role = Role::End;

    // A y that matches no height gives 0: the block is still placed, but without a parent
    // container or an edge trigger.
    const int ground = heightOfBlockY(y);
    mir::Object* blocks = byHeight(ground, lowerBlocks, upperBlocks, higherBlocks);
    mir::Object* edges =
        byHeight(ground, triggersLowerLevel, triggersUpperLevel, triggersHigherLevel);
    switch (role) {
      case Role::Start:
        place(selectedStartGround, x, y, blocks);
        if (ground != 0) {
          // A first block on lower ground left of -14.5 has its trigger fixed at -15; elsewhere it
          // sits half a unit left of the block.
          const float leftX = (ground == 1 && i == 0 && x < -14.5f) ? -15.0f : x - 0.5f;
          place(leftTrigger, leftX, heightOf(ground).rebuiltEdgeTriggerY, edges);
        }
        break;
      case Role::End:
        place(selectedEndGround, x, y, blocks);
        if (ground != 0) place(rightTrigger, x + 0.5f, heightOf(ground).rebuiltEdgeTriggerY, edges);
        break;
      case Role::Middle:
        place(selectedGround, x, y, blocks);
        break;
    }
    if (last) {
      // The extra platform behind the level's last block; not in the record.
      mir::Object& extra = engine().createObject("ExtraBlocks");
      // With the last block at x, these seven stand at x + 2 to x + 8, leaving one block's width
      // open at x + 1. They get no edge triggers.
      place(selectedStartGround, x + 2.0f, y, &extra);
      for (float dx = 3.0f; dx <= 7.0f; dx += 1.0f) place(selectedGround, x + dx, y, &extra);
      place(selectedEndGround, x + 8.0f, y, &extra);
    }
    previousX = x;
  }
}

// Uses a larger extra than generation does, so for the same distance the backgrounds reach further
// right.
void LevelGenerator::createBackgroundsFromData(int dis) {
  tileBackgrounds(dis, 3);
}

void LevelGenerator::createCoinFromData() {
  const LevelsData* rec = record();
  if (rec == nullptr) return;
  for (const mir::Vec2 p : *rec->getCoinsPositions()) {
    // Coins carry the block's y, so the block lookup is the right one. An entry with an unknown y
    // is skipped and not counted.
    const int ground = heightOfBlockY(p.y);
    if (ground == 0) continue;
    place(coinObject, p.x, heightOf(ground).coinY,
          byHeight(ground, coinsLowerLevel, coinsUpperLevel, coinsHigherLevel));
    ++CoinsMade;
  }
}

void LevelGenerator::createEnemyFromData() {
  const LevelsData* rec = record();
  if (rec == nullptr) return;
  // Looked up once for the whole level, from the index selectEnemyKind has set.
  const mir::Ref<mir::Object> kind = element(enemiesObjects, choosedEnemy);
  for (const mir::Vec2 p : *rec->getEnemiesPositions()) {
    const int ground = heightOfEnemyY(p.y);
    if (ground == 0) continue;
    // The recorded y is already the enemy's own, so it is used directly and the height only picks
    // the container.
    place(kind, p.x, p.y,
          byHeight(ground, enemiesLowerLevel, enemiesUpperLevel, enemiesHigherLevel));
    ++numberOfCreatedEnemies;
  }
}

void LevelGenerator::createCheckPointsFromData() {
  const LevelsData* rec = record();
  if (rec == nullptr) return;
  for (const mir::Vec2 p : *rec->getCheckPoinsPositions()) {
    const int ground = heightOfCheckPointY(p.y);
    if (ground == 0) continue;
    // Placed at the standing y from the table, not at the recorded p.y, which serves only to find
    // the height.
    place(checkPointObject, p.x, heightOf(ground).checkPointY,
          byHeight(ground, checkPointLowerLevel, checkPointUpperLevel, checkPointHigherLevel));
    ++numberOfCreatedCheckPoint;
  }
}

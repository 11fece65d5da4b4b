/*
 * Collects the broken rules of a layout record as lines of text, going on after each one. The
 * ground pass comes first, because it fills blocks, the map from x to a block's height and whether
 * it is a middle one. The coin, checkpoint and enemy lists are then checked against that map, and
 * the length, trigger positions and counts come last. One bad ground entry can therefore bring
 * further lines for whatever stands on it.
 */
#include "level/layout_record_check.h"

#include <cmath>
#include <map>
#include <set>

#include "platform/codec/json_writer.h"

namespace level {
namespace {

std::string num(float v) {
  return mir::formatFloatShortest(v);
}

std::string pos(mir::Vec2 v) {
  return "(" + num(v.x) + ", " + num(v.y) + ")";
}

bool whole(float v) {
  return std::isfinite(v) && std::trunc(v) == v;
}

/// Ground height (1..3) of a code in the order lower, upper, higher; 0 for none.
int heightOf(float y, float lower, float upper, float higher) {
  // The comparison is exact, so a y that is only close to a code gives 0.
  if (y == lower) return 1;
  if (y == upper) return 2;
  if (y == higher) return 3;
  return 0;
}

// Height is 0 when the block's y is no known code. The middle flag is set once the platform's end
// is known and stays false for its first and last block.
struct Block {
  int height = 0;
  bool middle = false;
};

}  // namespace

std::vector<std::string> checkLayoutRecord(const LevelsData& record, int levelNumber) {
  std::vector<std::string> problems;
  const auto problem = [&](std::string line) { problems.push_back(std::move(line)); };

  // ---- ground entries and platforms ----
  const PositionList& ground = *record.getGroundsPositions();
  std::map<float, Block> blocks;  // by x
  if (ground.empty()) problem("groundsPositions: no entries");
  std::size_t platformStart = 0;
  const auto closePlatform = [&](std::size_t end) {  // entries [platformStart, end)
    const std::size_t length = end - platformStart;
    if (length == 1 && end != ground.size())
      problem("groundsPositions[" + std::to_string(platformStart) +
              "]: a platform of a single block");
    // Skips both ends: entries 4 to 7 mark 5 and 6 as middle, and a platform of two blocks has
    // none, so nothing may stand on it.
    for (std::size_t k = platformStart + 1; k + 1 < end; ++k) {
      auto it = blocks.find(ground[k].x);
      if (it != blocks.end()) it->second.middle = true;
    }
  };
  for (std::size_t i = 0; i < ground.size(); ++i) {
    const mir::Vec2 p = ground[i];
    const std::string where = "groundsPositions[" + std::to_string(i) + "] " + pos(p);
    if (!whole(p.x)) problem(where + ": x is not a whole number");
    const int h =
        heightOf(p.y, heightcode::kLowerBlock, heightcode::kUpperBlock, heightcode::kHigherBlock);
    if (h == 0) problem(where + ": y is not a block height code (-4.3, -1.55, 1.2)");
    // emplace keeps the first block at an x, so a repeated one is reported but does not replace
    // the stored height.
    if (!blocks.emplace(p.x, Block{h, false}).second) problem(where + ": a second block at this x");
    if (i == 0) {
      if (p.x != -18.0f) problem(where + ": the first block is not at x = -18");
      continue;
    }
    const mir::Vec2 prev = ground[i - 1];
    const float dx = p.x - prev.x;
    if (dx == 1.0f) {
      if (p.y != prev.y) problem(where + ": the height changes within a platform");
    } else if (dx == 2.0f || dx == 3.0f) {
      // The gap shows that the platform before entry i is complete. For x of -18, -17, -16, -13
      // the last step is 3, which closes entries 0 to 2 and makes -17 the middle block.
      closePlatform(i);
      platformStart = i;
    } else {
      problem(where + ": x " + num(p.x) + " follows " + num(prev.x) +
              " (1 within a platform, 2 or 3 across a gap)");
    }
  }
  // No gap follows the last platform, so it is closed here.
  if (!ground.empty()) closePlatform(ground.size());

  // ---- coins, checkpoints, enemies ----
  struct ListRule {
    const char* name;
    const PositionList& list;
    float lower, upper, higher;
  };
  const ListRule rules[] = {
      {"coinsPositions", *record.getCoinsPositions(), heightcode::kLowerBlock,
       heightcode::kUpperBlock, heightcode::kHigherBlock},
      {"checkPointsPositions", *record.getCheckPoinsPositions(), heightcode::kLowerCheckPoint,
       heightcode::kUpperCheckPoint, heightcode::kHigherCheckPoint},
      {"enemiesPositions", *record.getEnemiesPositions(), heightcode::kLowerEnemy,
       heightcode::kUpperEnemy, heightcode::kHigherEnemy},
  };
  for (const ListRule& rule : rules) {
    // Starts empty for each list, so a coin and an enemy may share a block but two coins may not.
    std::set<float> seen;
    for (std::size_t i = 0; i < rule.list.size(); ++i) {
      const mir::Vec2 p = rule.list[i];
      const std::string where = std::string(rule.name) + "[" + std::to_string(i) + "] " + pos(p);
      // Each list has its own set of codes, so both sides are turned into heights 1 to 3 before
      // they are compared; a 0 on either side was reported already and is not compared.
      const int h = heightOf(p.y, rule.lower, rule.upper, rule.higher);
      if (h == 0)
        problem(where + ": y is not a height code of this list (" + num(rule.lower) + ", " +
                num(rule.upper) + ", " + num(rule.higher) + ")");
      const auto it = blocks.find(p.x);
      if (it == blocks.end() || !it->second.middle) {
        problem(where + ": x is not a middle block of a platform");
      } else if (h != 0 && it->second.height != 0 && it->second.height != h) {
        problem(where + ": y does not match the height of the block at this x");
      }
      if (!seen.insert(p.x).second) problem(where + ": a second entry on this block");
    }
  }

  // ---- length and single positions ----
  if (!ground.empty()) {
    const mir::Vec2 last = ground.back();
    // Level 1 is held to a fixed 15; for other levels a last block at x = 60 gives 61.
    const int expectedLength = levelNumber == 1 ? 15 : static_cast<int>(last.x) + 1;
    if (record.getTotalDistance() != expectedLength)
      problem("TotalDistance " + std::to_string(record.getTotalDistance()) + ": expected " +
              std::to_string(expectedLength));
    const mir::Vec2 goal{last.x - 1.0f, last.y};
    if (!(record.getCompleteLevelTriggerPosition() == goal))
      problem("completeLevelTriggerPosition " + pos(record.getCompleteLevelTriggerPosition()) +
              ": expected " + pos(goal) + ", over the last middle block");
    const mir::Vec2 end{last.x - 1.0f, 1.5f};
    if (!(record.getdontMoveTrigger2Position() == end))
      problem("dontMoveTrigger2 " + pos(record.getdontMoveTrigger2Position()) + ": expected " +
              pos(end));
  }
  // Does not depend on the ground, so it is checked even when there are no entries.
  const mir::Vec2 start{-15.0f, 1.5f};
  if (!(record.getdontMoveTrigger1Position() == start))
    problem("dontMoveTrigger1 " + pos(record.getdontMoveTrigger1Position()) + ": expected " +
            pos(start));
  if (record.noOfCoins != static_cast<int>(record.getCoinsPositions()->size()))
    problem("noOfCoins " + std::to_string(record.noOfCoins) + ": coinsPositions holds " +
            std::to_string(record.getCoinsPositions()->size()));
  if (record.noOfEnemies != static_cast<int>(record.getEnemiesPositions()->size()))
    problem("noOfEnemies " + std::to_string(record.noOfEnemies) + ": enemiesPositions holds " +
            std::to_string(record.getEnemiesPositions()->size()));
  return problems;
}

}  // namespace level

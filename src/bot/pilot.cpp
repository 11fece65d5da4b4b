#include "bot/pilot.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bot {
namespace {

constexpr float kBlockHalf = 0.5f;
/// Her feet count as on a platform within this distance of its top.
constexpr float kFootSlack = 0.15f;
/// Half the heroine's width: she stands on a block while any of her overlaps it.
constexpr float kHeroineHalfWidth = 0.4f;
/// Where she stands to jump: this far inside the platform edge.
constexpr float kTakeOff = 0.35f;
/// How far past the near edge of the platform she lands on she aims.
constexpr float kLandingDepth = 1.0f;
/// Feet this high above a platform top clear its edge.
constexpr float kClearance = 0.25f;
/// Enemies this far to the side are out of the way and out of mind, unless she needs kills.
constexpr float kThreatRange = 12.0f;
/// Seconds before an enemy's blow lands at which she steps out of its reach, and how far out.
constexpr float kDodgeLead = 0.45f;
constexpr float kDodgeMargin = 0.3f;

int sign(float v) {
  return v >= 0.0f ? 1 : -1;
}

}  // namespace

Pilot::Pilot(Terrain terrain) : terrain_(std::move(terrain)) {}

int Pilot::standingOn(const SeenHeroine& h) const {
  const float feet = h.feet();
  int best = -1;
  for (std::size_t i = 0; i < terrain_.platforms.size(); ++i) {
    const Platform& p = terrain_.platforms[i];
    if (h.position.x < p.left - kBlockHalf - kHeroineHalfWidth ||
        h.position.x > p.right + kBlockHalf + kHeroineHalfWidth)
      continue;
    if (std::fabs(feet - p.top()) > kFootSlack) continue;
    best = static_cast<int>(i);
  }
  if (best >= 0 && std::fabs(h.velocity.y) > 1.0f) return -1;
  return best;
}

int Pilot::platformOf(const SeenEnemy& e) const {
  return terrain_.platformUnder(e.position.x, e.position.y - e.half.y);
}

bool Pilot::canHit(const SeenHeroine& h, const SeenEnemy& e, int facing) {
  // The blow is a line from the weapon along her facing; an enemy counts when the line
  // crosses its box and does not start inside it.
  const float lineY = h.position.y + 0.1f;
  if (std::fabs(lineY - e.position.y) > e.half.y) return false;
  const float ahead = static_cast<float>(facing) * (e.position.x - h.position.x);
  const float nearFace = ahead - e.half.x;
  const float farFace = ahead + e.half.x;
  const float start = h.weaponStart;
  if (start >= nearFace - 0.02f && start <= farFace) return false;  // starts inside
  return nearFace > start && nearFace <= start + h.weaponReach - 0.05f;
}

bool Pilot::roomToward(int platform, float x, int dir, float distance) const {
  if (platform < 0) return false;
  const Platform& p = terrain_.platforms[static_cast<std::size_t>(platform)];
  const float to = x + static_cast<float>(dir) * distance;
  return to >= std::max(p.left - kBlockHalf + 0.1f, terrain_.leftEnd) &&
         to <= std::min(p.right + kBlockHalf - 0.1f, terrain_.rightEnd);
}

const SeenEnemy* Pilot::chooseTarget(const Sight& s, int onPlatform) {
  const SeenHeroine& h = s.heroine;
  const bool needKills = s.kills < s.killsNeeded;
  const int toEnd = s.hasLevelEnd ? sign(s.levelEnd.x - h.position.x) : 1;
  const SeenEnemy* sticky = nullptr;
  const SeenEnemy* best = nullptr;
  float bestCost = 0.0f;
  for (const SeenEnemy& e : s.enemies) {
    const int platform = platformOf(e);
    if (platform < 0) continue;  // falling or out of reach
    const float dx = e.position.x - h.position.x;
    if (!needKills) {
      // With the goal met she fights only what stands in her way on her own platform.
      if (platform != onPlatform || sign(dx) != toEnd || std::fabs(dx) > kThreatRange) continue;
    }
    float cost = std::fabs(dx);
    if (platform != onPlatform) cost += 4.0f;
    if (e.id == target_) sticky = &e;
    if (best == nullptr || cost < bestCost) {
      best = &e;
      bestCost = cost;
    }
  }
  // Keep the enemy she is fighting while it stands on her platform.
  if (sticky != nullptr && platformOf(*sticky) == onPlatform && onPlatform >= 0) best = sticky;
  target_ = best != nullptr ? best->id : 0;
  return best;
}

Controls Pilot::engage(const Sight& s, const SeenEnemy& target, int onPlatform) const {
  const SeenHeroine& h = s.heroine;
  Controls c;
  const float dx = target.position.x - h.position.x;
  const int side = sign(dx);
  const float dist = std::fabs(dx);
  // Close enough for the weapon, far enough that the blow starts outside the enemy.
  const float lo = h.weaponStart + target.half.x + 0.15f;
  const float hi = std::max(lo + 0.3f, h.weaponStart + target.half.x + h.weaponReach - 0.25f);
  if (dist > hi) {
    c.hold = side;
  } else if (dist < lo) {
    // Too close: step back if the platform allows, else walk through to its other side.
    c.hold = roomToward(onPlatform, h.position.x, -side, lo - dist + 0.3f) ? -side : side;
  } else if ((h.facingRight ? 1 : -1) != side) {
    c.turn = side;
  }
  return c;
}

Controls Pilot::travel(const Sight& s, float goalX, int onPlatform) {
  const SeenHeroine& h = s.heroine;
  Controls c;
  goalX = std::clamp(goalX, terrain_.leftEnd - 0.05f, terrain_.rightEnd + 0.05f);
  const float dx = goalX - h.position.x;
  if (std::fabs(dx) < 0.2f) return c;
  const int dir = sign(dx);
  const auto count = static_cast<int>(terrain_.platforms.size());
  if (onPlatform >= 0) {
    landing_ = -1;
    const Platform& p = terrain_.platforms[static_cast<std::size_t>(onPlatform)];
    const float leftEdge = p.left - kBlockHalf;
    const float rightEdge = p.right + kBlockHalf;
    const int next = onPlatform + dir;
    if ((goalX >= leftEdge && goalX <= rightEdge) || next < 0 || next >= count) {
      c.hold = dir;
      return c;
    }
    const Platform& n = terrain_.platforms[static_cast<std::size_t>(next)];
    if (n.top() < p.top() - 0.5f) {
      c.hold = dir;  // walk off onto the lower platform
      airDir_ = dir;
      return c;
    }
    // A gap or a step up: stand at the edge, jump straight up, go once above the far top.
    const float edge = dir > 0 ? rightEdge : leftEdge;
    const float stand = edge - static_cast<float>(dir) * kTakeOff;
    if (static_cast<float>(dir) * (stand - h.position.x) > 0.12f) {
      c.hold = dir;
    } else {
      c.jump = h.grounded;
      airDir_ = dir;
    }
    return c;
  }
  // In the air.
  if (landing_ < 0) {
    const int from = lastPlatform_ >= 0 ? lastPlatform_ : terrain_.platformAt(h.position.x);
    const int dirAir = airDir_ != 0 ? airDir_ : dir;
    landing_ = std::clamp(from + dirAir, 0, std::max(0, count - 1));
    if (from < 0) landing_ = -1;
  }
  if (landing_ < 0 || landing_ >= count) {
    c.hold = dir;
    return c;
  }
  const Platform& l = terrain_.platforms[static_cast<std::size_t>(landing_)];
  const float leftEdge = l.left - kBlockHalf;
  const float rightEdge = l.right + kBlockHalf;
  const bool over = h.position.x >= leftEdge + 0.3f && h.position.x <= rightEdge - 0.3f;
  if (h.feet() > l.top() + kClearance || over) {
    const bool fromLeft = airDir_ >= 0;
    float aim = fromLeft ? leftEdge + kLandingDepth : rightEdge - kLandingDepth;
    if (goalX >= leftEdge + 0.3f && goalX <= rightEdge - 0.3f) aim = goalX;
    const float toAim = aim - h.position.x;
    if (std::fabs(toAim) > 0.1f) c.hold = sign(toAim);
  }
  return c;
}

int Pilot::dodge(const Sight& s, int onPlatform) const {
  // A blow about to land within its reach: step out of it, away from the nearest such enemy
  // when the platform leaves room, else the other way.
  const SeenHeroine& h = s.heroine;
  const SeenEnemy* nearest = nullptr;
  for (const SeenEnemy& e : s.enemies) {
    if (!e.windingUp || e.blowIn > kDodgeLead) continue;
    if (std::fabs(e.position.y - h.position.y) > 1.0f) continue;
    const float dist = std::hypot(e.position.x - h.position.x, e.position.y - h.position.y);
    if (dist > e.reach + kDodgeMargin) continue;
    if (nearest == nullptr ||
        std::fabs(e.position.x - h.position.x) < std::fabs(nearest->position.x - h.position.x))
      nearest = &e;
  }
  if (nearest == nullptr) return 0;
  const float dx = nearest->position.x - h.position.x;
  const int away = -sign(dx);
  const float needed = nearest->reach + kDodgeMargin - std::fabs(dx);
  if (roomToward(onPlatform, h.position.x, away, needed)) return away;
  if (roomToward(onPlatform, h.position.x, -away, needed + 2.0f * std::fabs(dx))) return -away;
  return 0;
}

Controls Pilot::decide(const Sight& s) {
  const SeenHeroine& h = s.heroine;
  if (!h.present || h.dead) {
    landing_ = -1;
    return {};
  }
  const int onPlatform = standingOn(h);
  if (onPlatform >= 0) lastPlatform_ = onPlatform;

  Controls c;
  if (reenter_ && s.kills >= s.killsNeeded && s.hasLevelEnd) {
    // Out of the level end's volume first, then back in.
    const float outside = s.levelEnd.x - 2.5f;
    if (h.position.x > outside) {
      return travel(s, outside - 0.3f, onPlatform);
    }
    reenter_ = false;
  }
  const SeenEnemy* target = chooseTarget(s, onPlatform >= 0 ? onPlatform : lastPlatform_);
  thought_ = {onPlatform, target != nullptr ? platformOf(*target) : -1, '-'};
  const int away = onPlatform >= 0 ? dodge(s, onPlatform) : 0;
  if (away != 0) {
    thought_.mode = 'd';
    c.hold = away;
  } else if (target != nullptr && onPlatform >= 0 && platformOf(*target) == onPlatform) {
    thought_.mode = 'e';
    c = engage(s, *target, onPlatform);
  } else if (target != nullptr) {
    thought_.mode = 't';
    c = travel(s, target->position.x, onPlatform);
  } else if (s.hasLevelEnd) {
    thought_.mode = 'g';
    c = travel(s, s.levelEnd.x, onPlatform);
  }

  // Strike whatever the blow would reach, whenever she can.
  const int facing = h.facingRight ? 1 : -1;
  if (h.grounded && h.attackReady && c.turn == 0) {
    for (const SeenEnemy& e : s.enemies) {
      if (canHit(h, e, facing)) {
        c.attack = true;
        break;
      }
    }
  }
  return c;
}

}  // namespace bot

/*
 * Turns the running scene into plain data the bot decides from. readTerrain sorts the ground
 * blocks and joins them into platforms ordered by left end, an order the binary search in
 * platformUnder relies on. Eyes keeps references to the heroine, her weapon controller, the
 * enemies and the level end between frames; its look renews them through search when needed, then
 * copies their present state into a new Sight. Whatever is absent leaves its fields at their
 * defaults.
 */
#include "bot/sight.h"

#include <algorithm>
#include <cmath>

#include "content/play_templates.h"
#include "flow/level_manager.h"
#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "play/completed_level_trigger.h"
#include "play/enemy.h"
#include "play/player.h"
#include "play/weapon.h"
#include "play/weapon_controller.h"
#include "progress/character_data.h"
#include "progress/weapon_data.h"

namespace bot {
namespace {

bool shown(const mir::Ref<mir::Object>& o) {
  const mir::Object* object = o.get();
  return object != nullptr && object->activeInHierarchy();
}

constexpr float kBlockHalf = 0.5f;
/// Half a wall and half the heroine: how near a wall's centre her centre comes.
constexpr float kWallReach = 0.95f;

}  // namespace

// Height plays no part here. Platforms that touch share an edge, and the first match wins: with
// runs 0 to 3 and 4 to 6, x = 3.5 fits both and gives the left one.
int Terrain::platformAt(float x) const {
  for (std::size_t i = 0; i < platforms.size(); ++i)
    if (x >= platforms[i].left - kBlockHalf && x <= platforms[i].right + kBlockHalf)
      return static_cast<int>(i);
  return -1;
}

// Of the platforms covering x, takes the highest whose top is at most 0.3 above the feet, so a
// ledge overhead is passed over. With tops at 0.5 and 2.5, feet at 2.3 give the upper one (2.5 is
// within 2.6) and feet at 2.0 the lower.
int Terrain::platformUnder(float x, float feet) const {
  int best = -1;
  // Platforms run left to right by their left end: only those whose left end lies within the
  // widest platform of x can cover it (a block more either way: the test below decides).
  std::size_t from = 0;
  std::size_t to = platforms.size();
  // Narrowing needs a known width and a finite x; otherwise the whole list is scanned. With widest
  // 8 and x 20, only left ends from 10.5 to 21.5 are tested.
  if (widest >= 0.0f && std::isfinite(x)) {
    const auto byLeft = [](const Platform& p, float v) { return p.left < v; };
    from = static_cast<std::size_t>(std::lower_bound(platforms.begin(), platforms.end(),
                                                     x - kBlockHalf - widest - 1.0f, byLeft) -
                                    platforms.begin());
    to = static_cast<std::size_t>(
        std::upper_bound(platforms.begin(), platforms.end(), x + kBlockHalf + 1.0f,
                         [](float v, const Platform& p) { return v < p.left; }) -
        platforms.begin());
  }
  for (std::size_t i = from; i < to; ++i) {
    const Platform& p = platforms[i];
    if (x < p.left - kBlockHalf || x > p.right + kBlockHalf) continue;
    if (p.top() > feet + 0.3f) continue;
    if (best < 0 || p.top() > platforms[static_cast<std::size_t>(best)].top())
      best = static_cast<int>(i);
  }
  return best;
}

Terrain readTerrain(const mir::Engine& engine) {
  std::vector<Block> blocks;
  for (const mir::Object* o : engine.findAllWithTag("Ground")) {
    const mir::Vec3 p = o->position();
    blocks.push_back({p.x, p.y});
  }
  std::sort(blocks.begin(), blocks.end(),
            [](const Block& a, const Block& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  Terrain terrain;
  // The walls at the level's ends: where the camera stops and she cannot walk on.
  const int walls = engine.layers().index(content::kWallLayer);
  std::vector<float> wallX;
  for (const mir::Object* o : engine.allObjects())
    if (walls >= 0 && o->layer() == walls && o->activeInHierarchy())
      wallX.push_back(o->position().x);
  // With fewer than two walls the ends keep their defaults of -1e9 and 1e9. Walls at -10 and 50
  // leave her centre the range -9.05 to 49.05.
  if (wallX.size() >= 2) {
    std::sort(wallX.begin(), wallX.end());
    terrain.leftEnd = wallX.front() + kWallReach;
    terrain.rightEnd = wallX.back() - kWallReach;
  }
  for (const Block& b : blocks) {
    if (!terrain.platforms.empty()) {
      Platform& last = terrain.platforms.back();
      // The small margins absorb rounding in the block positions. Blocks of one height at x 0, 1,
      // 2 and 4 give two platforms, 0 to 2 and 4 to 4.
      if (std::fabs(last.y - b.y) < 0.01f && b.x - last.right <= 1.01f) {
        last.right = std::max(last.right, b.x);
        continue;
      }
    }
    terrain.platforms.push_back({b.x, b.x, b.y});
  }
  // Lifts the width from its negative mark for unknown, which lets platformUnder narrow its
  // search.
  terrain.widest = 0.0f;
  for (const Platform& p : terrain.platforms)
    terrain.widest = std::max(terrain.widest, p.right - p.left);
  return terrain;
}

Sight look(const mir::Engine& engine) {
  Eyes eyes;
  return eyes.look(engine);
}

void Eyes::search(const mir::Engine& engine) {
  heroine_ = engine.findComponent<Player>();
  weapons_ = engine.findComponent<WeaponController>();
  end_ = engine.findComponent<CompletedLevelTrigger>();
  enemies_.clear();
  for (Enemy* e : engine.findComponents<Enemy>()) enemies_.emplace_back(e);
  sinceSearch_ = 0;
}

Sight Eyes::look(const mir::Engine& engine) {
  constexpr int kSearchEvery = 60;
  // The count rises only while both references hold, since the test stops at the first true part.
  // Without a heroine or weapon controller every look searches; otherwise the 60th look after a
  // search does.
  if (!heroine_ || !weapons_ || ++sinceSearch_ >= kSearchEvery) search(engine);
  Sight s;
  s.scene = engine.activeSceneName();
  s.gameSeconds = engine.clock().timeSeconds();
  const float now = engine.clock().time();

  if (const Player* heroine = heroine_.get()) {
    SeenHeroine& h = s.heroine;
    h.present = true;
    const mir::Object& o = heroine->object();
    h.position = o.position().xy();
    if (const auto* box = o.get<mir::BoxCollider>()) h.halfHeight = box->size().y * 0.5f;
    if (const auto* body = o.get<mir::Rigidbody>()) h.velocity = body->velocity();
    h.grounded = heroine->isGrounded;
    h.dead = heroine->dead;
    h.facingRight = o.rotationY() == 0.0f;
    h.attackReady = !heroine->attacking;
    h.health = heroine->currentHealth();
    h.maxHealth = heroine->startingHealth;
    if (heroine->PlayerInfo) h.id = heroine->PlayerInfo->getcharacterId();
    if (const WeaponController* wc = weapons_.get()) {
      if (const Weapon* w = wc->selectedWeapon.get()) {
        const mir::Vec3 wp = w->object().position();
        h.weaponStart = std::fabs(wp.x - h.position.x);
        h.weaponReach = w->meleeRange;
        h.weaponCooldown = w->msBetweenShots / 1000.0f;
        if (w->weaponInfo) h.weapon = w->weaponInfo->getWeaponId();
        // Both locks must be over: no attack running, and the weapon's next shot time already
        // past.
        h.attackReady = h.attackReady && now > w->nextShotTime;
      }
    }
  }

  s.enemies.reserve(enemies_.size());
  for (const mir::Ref<Enemy>& ref : enemies_) {
    const Enemy* e = ref.get();
    // The list is rebuilt only by search, so an enemy that has died or been switched off since
    // then may still be in it and is dropped here.
    if (e == nullptr || e->dead || !e->object().activeInHierarchy()) continue;
    SeenEnemy seen;
    seen.id = reinterpret_cast<std::uintptr_t>(e);
    seen.position = e->object().position().xy();
    if (const auto* box = e->object().get<mir::BoxCollider>()) seen.half = box->size() * 0.5f;
    seen.facingRight = e->faceRight;
    seen.windingUp = e->state == Enemy::ATTACK;
    // A blow begun at 10.0 with an attack time of 0.6 is 0.35 away at 10.25. Once overdue it stays
    // at 0 rather than going negative.
    seen.blowIn = seen.windingUp ? std::max(0.0f, e->startAttack + e->attackTime - now) : 0.0f;
    seen.reach = e->attackRange + 0.5f;
    seen.health = e->currentHealth();
    s.enemies.push_back(seen);
  }

  if (const CompletedLevelTrigger* end = end_.get()) {
    s.hasLevelEnd = true;
    s.levelEnd = end->object().position().xy();
  }

  // Without a level manager the kill counts stay 0 and every screen counts as down.
  if (const LevelManager* lm = LevelManager::Instance.get()) {
    s.kills = lm->current_kills;
    s.killsNeeded = lm->killsneeded;
    SeenScreens& sc = s.screens;
    sc.pause = shown(lm->PausePanel);
    sc.won = shown(lm->WonPanel);
    sc.lost = shown(lm->LossPanel);
    sc.likePrompt = shown(lm->likethegameScreen);
    sc.ratePrompt = shown(lm->rateScreen);
    sc.killGoalPanel = shown(lm->KillAllEnemyPanel);
    sc.reviveWithKeys = shown(lm->enoughKeysPanel);
    sc.reviveWithCoins = shown(lm->enoughMoneyPanel);
    sc.reviveNeither = shown(lm->noKeyNoMoneyPanel);
  }
  return s;
}

}  // namespace bot

#pragma once
// What a player sees of a running level: the ground blocks, the gaps between them, the
// enemies and what they are doing (walking, winding up a blow, dying), the coins, the
// checkpoint flags, the level end, the heroine herself and the screens that are up. The bot
// decides from this alone. Reading it never changes the scene.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/ref.h"

class CompletedLevelTrigger;
class Enemy;
class Player;
class WeaponController;

namespace mir {
class Engine;
}

namespace bot {

/// One column of ground: a 1-unit block centred on (x, y).
struct Block {
  float x = 0.0f;
  float y = 0.0f;
};

/// A run of blocks at one height with no gap: from the left block centre to the right one.
struct Platform {
  float left = 0.0f;
  float right = 0.0f;
  float y = 0.0f;  // block centre
  [[nodiscard]] float top() const noexcept { return y + 0.5f; }
};

/// The ground of a level, read once when the level has been built (blocks never move).
struct Terrain {
  std::vector<Platform> platforms;  // left to right
  /// The widest platform's right - left, when known (negative: every platform is looked at).
  float widest = -1.0f;
  /// The x range the level's end walls leave her centre.
  float leftEnd = -1e9f;
  float rightEnd = 1e9f;

  /// Index of the platform whose columns cover `x` (within half a block), or -1.
  [[nodiscard]] int platformAt(float x) const;
  /// Index of the platform right under a point (covering x, top at or below `feet` + 0.3), or -1.
  [[nodiscard]] int platformUnder(float x, float feet) const;
};

/// An enemy as the player sees it.
struct SeenEnemy {
  /// Tells enemies apart from frame to frame while they live.
  std::uintptr_t id = 0;
  mir::Vec2 position;
  bool facingRight = true;
  /// Half its width and height.
  mir::Vec2 half{0.4f, 0.75f};
  /// Winding up a blow (the attack animation plays); `blowIn` is the seconds until it lands.
  bool windingUp = false;
  float blowIn = 0.0f;
  /// Reach of its blow, from its centre.
  float reach = 4.5f;
  float health = 0.0f;
};

/// The heroine as the player sees her.
struct SeenHeroine {
  bool present = false;
  /// Her heroine id and the id of the weapon she holds ("" before it is equipped).
  std::string id;
  std::string weapon;
  mir::Vec2 position;
  mir::Vec2 velocity;
  float halfHeight = 0.8f;
  bool grounded = false;
  bool dead = false;
  bool facingRight = true;
  bool attackReady = true;  // her attack lock is over
  float health = 0.0f;
  float maxHealth = 0.0f;
  /// The held weapon: where its blow starts ahead of her and how far it reaches.
  float weaponStart = 0.35f;
  float weaponReach = 1.0f;
  float weaponCooldown = 0.1f;
  [[nodiscard]] float feet() const noexcept { return position.y - halfHeight; }
};

/// The screens of the level scene that may be up.
struct SeenScreens {
  bool pause = false;
  bool won = false;
  bool lost = false;
  bool likePrompt = false;
  bool ratePrompt = false;
  bool killGoalPanel = false;
  bool reviveWithKeys = false;
  bool reviveWithCoins = false;
  bool reviveNeither = false;
};

/// Everything seen in one frame.
struct Sight {
  std::string scene;
  SeenHeroine heroine;
  std::vector<SeenEnemy> enemies;  // alive ones only
  bool hasLevelEnd = false;
  mir::Vec2 levelEnd;
  int kills = 0;
  int killsNeeded = 0;
  SeenScreens screens;
  double gameSeconds = 0.0;
};

/// Reads the ground of the running level.
[[nodiscard]] Terrain readTerrain(const mir::Engine& engine);
/// Reads what the running scene shows now.
[[nodiscard]] Sight look(const mir::Engine& engine);

/// Looking frame after frame at one level: remembers where the heroine, her weapon, the
/// enemies and the level end are, so a frame's look does not search the whole scene. Enemies
/// only ever leave a running level; it searches again when the heroine changes and once a
/// second anyway.
class Eyes {
 public:
  [[nodiscard]] Sight look(const mir::Engine& engine);

 private:
  void search(const mir::Engine& engine);

  mir::Ref<Player> heroine_;
  mir::Ref<WeaponController> weapons_;
  mir::Ref<CompletedLevelTrigger> end_;
  std::vector<mir::Ref<Enemy>> enemies_;
  int sinceSearch_ = 0;
};

}  // namespace bot

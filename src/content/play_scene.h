#pragma once
// The play side of the level scene: the in-level health bar, the camera and its follow, the
// heroine's controller with her input, the weapon controller, the kill zone under the level,
// the on-screen controls and the kill-goal panel.
//
// Objects (names are what tests and the headless backend press):
//  - "HealthBar": slider and HealthBar, top left;
//  - "Main Camera": camera (5 units half height) at (-9, 0, -10) with CameraTrack following
//    in x right of -12 and in y above -1, 3 units ahead of the heroine;
//  - "PlayerController": PlayerController and PlayerInputManager at the heroine's start spot
//    (-12, -2.9), over the first platform of every level, holding the three heroine templates;
//  - "WeaponController": holding the 18 weapon templates;
//  - "KillZone": a trigger volume with Killer spanning every level, its top at y -8, under the
//    lowest ground (blocks reach down to -4.8);
//  - "LeftButton", "RightButton" (press and release), "JumpButton", "AttackButton" (press);
//    the keyboard's left, right, jump and attack keys do the same;
//  - "KillAllEnemyPanel": hidden; its "KillAllEnemyPanelClose" button hides it and resumes
//    the game.

#include "platform/engine/engine.h"

class CameraTrack;
class HealthBar;
class Killer;
class LevelManager;
class PlayerController;
class PlayerInputManager;
class WeaponController;

namespace content {

/// Where the first heroine of every level stands.
inline constexpr mir::Vec3 kHeroineStart{-12.0f, -2.9f, 0.0f};

/// What `buildPlaySide` made.
struct PlaySide {
  HealthBar* healthBar = nullptr;
  CameraTrack* camera = nullptr;
  PlayerController* controller = nullptr;
  PlayerInputManager* input = nullptr;
  WeaponController* weapons = nullptr;
  Killer* killZone = nullptr;
  mir::Object* killAllEnemyPanel = nullptr;
};

/// Builds the play side in `engine` (physics, layers and templates are set up first when
/// missing). The kill-goal panel is handed to `manager` when one is given.
PlaySide buildPlaySide(mir::Engine& engine, LevelManager* manager);

}  // namespace content

#pragma once
// Authored content of play: the heroine and weapon templates, the balance tables and data
// assets they read, and the physics that the level templates need for play.
//
// Templates:
//  - "isisx", "isisy", "isisz": the heroines, in tier order. Each is tagged "Player" with a
//    dynamic body (rotation locked), a 0.8 x 1.6 box, animation parameters and a Player that
//    reads the heroine health table ("Health/heroines", rows E1X, E1Y, E1Z = 180, 370, 730);
//    children "GunHold" (tagged "GunHold") and "PlayerCamTarget" (tagged "PlayerCamTarget").
//  - "Weapon_w1x" ... "Weapon_w6z": the 18 weapons in catalogue order (w1x, w1y, w1z, w2x, ...),
//    each with its weaponData asset and the reach and cooldown of its kind.
// The enemy templates (registered with their body and box by the level content) get here
// their animation parameters, the enemy tables ("Health/enemies", "DamageValue/enemies"), a
// mask that sees the layer "Player" only and a 2 s give-up time for chases.
//
// The walls at the level's ends ("dontMove") go on the layer "Walls", which holds the heroine
// and lets enemies through.
//
// Physics: enemies pass through each other, the heroine and the walls; dead bodies touch only
// the scenery.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/files.h"

class Player;
class Weapon;
class characterData;
class weaponData;

namespace content {

/// The layer of the walls at the level's ends.
inline constexpr const char* kWallLayer = "Walls";

/// The heroine ids, in tier order.
inline constexpr const char* kHeroineIds[3] = {"isisx", "isisy", "isisz"};

/// Installs the physics world (if missing), registers the game's layers and sets the play
/// collision matrix.
void configurePlayPhysics(mir::Engine& engine);

/// Registers the level templates (when missing), completes them for play, loads the play
/// tables and data assets from `folder` and registers the heroine and weapon templates. Once
/// per engine; later calls do nothing. A file that cannot be read writes one log line naming
/// it, and what needs it goes without.
void registerPlayTemplates(mir::Engine& engine,
                           const std::filesystem::path& folder = mir::contentFolder());

/// True when every table and data asset that registerPlayTemplates reads from `folder` loads:
/// the three tables, the heroine and the weapon files, each heroine's and weapon's id matching
/// its file's name. Otherwise false with `error` naming the first broken file and its field.
[[nodiscard]] bool checkPlayContent(const std::filesystem::path& folder, std::string& error);

/// The heroine templates in tier order (registering the templates when needed).
[[nodiscard]] std::vector<mir::Ref<Player>> heroineTemplates(mir::Engine& engine);
/// The weapon templates in catalogue order (registering the templates when needed).
[[nodiscard]] std::vector<mir::Ref<Weapon>> weaponTemplates(mir::Engine& engine);

/// The weapon ids in catalogue order: w1x, w1y, w1z, w2x, ...
[[nodiscard]] std::vector<std::string> weaponIds();
/// The data asset of heroine `id` (registering the templates when needed); null when missing.
[[nodiscard]] std::shared_ptr<characterData> heroineAsset(mir::Engine& engine,
                                                          const std::string& id);
/// The data asset of weapon `id` (registering the templates when needed); null when missing.
[[nodiscard]] std::shared_ptr<weaponData> weaponAsset(mir::Engine& engine, const std::string& id);

}  // namespace content

/*
 * Plays the whole game as a player would, by clicking named buttons in a headless engine: menu,
 * shop, map, then level after level until one is lost or the last is won. Between levels it reads
 * the save to see whether something is worth buying or choosing, and goes back through the menu
 * only then. The save is read afresh for each decision, while changes are made through the
 * buttons, with frames run after a click so that the game can react. Waits are counted in frames
 * and bounded, so a screen that does not appear ends in a failure and not in an endless loop.
 */
#include "bot/campaign.h"

#include <string>
#include <vector>

#include "bot/sight.h"
#include "content/game_scenes.h"
#include "content/play_session.h"
#include "flow/level_manager.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/engine/engine.h"
#include "progress/save_data.h"

namespace bot {
namespace {

constexpr const char* kShopScene = "Shop";
constexpr int kLastLevel = 25;
constexpr int kFirstGrassLevel = 13;
/// Coins kept back after a purchase, for a revive bought with coins.
constexpr int kReserve = 250;
constexpr int kWaitFrames = 600;

// Position in this string is the tier index, 0 to 2; it must agree with tierIndex.
constexpr const char* kTiers = "xyz";

/// What the shop shows of the player's purse and of what is owned. Read only.
struct Holdings {
  int coins = 0;
  int keys = 0;
  std::string heroine;  // the heroine chosen now
  std::string weapon;   // the weapon chosen for her tier
  bool ownsHeroine[3] = {false, false, false};
  int heroinePrice[3] = {0, 0, 0};
  // Indexed by tier, then by weapon number less one: w4y is [1][3].
  bool ownsWeapon[3][6] = {};
  int weaponPrice[3][6] = {};
};

int tierIndex(char tier) {
  return tier == 'x' ? 0 : tier == 'y' ? 1 : 2;
}

// Takes a snapshot of the save, which goes stale as soon as a click changes something. With no
// save it returns the defaults: no coins, and nothing owned.
Holdings holdings() {
  Holdings h;
  const saveData* save = saveData::Instance.get();
  if (save == nullptr) return h;
  const PlayerData& r = save->mData;
  h.coins = r.TotalCoins;
  h.keys = r.totalLifeKeys;
  h.heroine = r.selectedPlayer.value_or("isisx");
  if (r.characterInfos)
    for (const characterInfo& c : *r.characterInfos) {
      // Heroine ids have five characters, such as isisx. The size test also keeps back() from
      // being called on an empty string.
      if (!c.characterId || c.characterId->size() != 5) continue;
      const int t = tierIndex(c.characterId->back());
      h.ownsHeroine[t] = c.unlocked;
      h.heroinePrice[t] = c.price;
    }
  if (r.weaponsInfos)
    for (const weaponInfo& w : *r.weaponsInfos) {
      if (!w.weaponId || w.weaponId->size() != 3) continue;
      // The digit gives the index, so w6x is 5. A character outside '1' to '6' falls out of the
      // range and the entry is skipped, which keeps the array access in bounds.
      const int kind = (*w.weaponId)[1] - '1';
      if (kind < 0 || kind > 5) continue;
      const int t = tierIndex(w.weaponId->back());
      h.ownsWeapon[t][kind] = w.unlocked;
      h.weaponPrice[t][kind] = w.price;
    }
  // The save keeps one chosen weapon per tier, so the heroine's last letter decides which of the
  // three counts.
  const int t = tierIndex(h.heroine.empty() ? 'x' : h.heroine.back());
  const std::optional<std::string>& chosen = t == 0   ? r.selectedXweaponID
                                             : t == 1 ? r.selectedYweaponID
                                                      : r.selectedZweaponID;
  h.weapon = chosen.value_or("");
  return h;
}

std::string heroineId(int tier) {
  return std::string("isis") + kTiers[tier];
}

std::string weaponId(int tier, int kind) {
  return "w" + std::to_string(kind + 1) + kTiers[tier];
}

// Falls back to tier 0 when no heroine is marked as owned; bestOwnedWeapon does the same with the
// first weapon.
int bestOwnedHeroine(const Holdings& h) {
  for (int t = 2; t >= 0; --t)
    if (h.ownsHeroine[t]) return t;
  return 0;
}

int bestOwnedWeapon(const Holdings& h, int tier) {
  for (int k = 5; k >= 0; --k)
    if (h.ownsWeapon[tier][k]) return k;
  return 0;
}

}  // namespace

Campaign::Campaign(mir::Engine& engine, mir::HeadlessBackend& backend,
                   content::PlaySession& session)
    : engine_(engine), backend_(backend), session_(session), runner_(engine, backend, session) {}

// Tries the click once a frame, for at most `frames` frames, so a button that appears late is
// still caught. The step after a hit lets the game act on the click. False means that the button
// did not appear in time or that the game stopped stepping.
bool Campaign::tap(const std::string& name, int frames) {
  for (int i = 0; i < frames; ++i) {
    if (runner_.click(name)) {
      runner_.step();
      return true;
    }
    if (!runner_.step()) return false;
  }
  return false;
}

bool Campaign::waitForScene(const std::string& scene) {
  return session_.runUntil([&] { return engine_.activeSceneName() == scene; }, kWaitFrames);
}

void Campaign::settle(int frames) {
  for (int i = 0; i < frames; ++i) runner_.step();
}

// Closes at most one dialog, the first in the list that can be clicked, and runs a frame. Callers
// that may face several call it again.
bool Campaign::closeDialogs() {
  for (const char* ok : {"YouUnlockedItOk", "YouHaveItOk", "NoMoneyOk", "BuyItFirstOk",
                         "CongratsOk", "UnlockItFirstOk"})
    if (runner_.click(ok)) {
      runner_.step();
      return true;
    }
  return false;
}

// `price` is not checked here; it goes into the purchase record, along with the level being
// shopped for. The search turns pages to the right only and stops when there is no further page.
bool Campaign::buy(const std::string& item, const std::string& what, int price) {
  // The item's page may be further on: turn pages until its buy control shows.
  for (int page = 0; page < 5; ++page) {
    if (runner_.click("Buy_" + item) || runner_.click(item)) {
      settle(2);
      closeDialogs();
      settle(2);
      purchases_.push_back({shoppingFor_, what, price});
      return true;
    }
    if (!runner_.click("ShopRightButton")) break;
    settle(3);
  }
  return false;
}

// Plans up to three purchases in order of worth: the next heroine, a weapon for her tier, then
// keys. The coins left are tracked through the list, and each item must leave the reserve
// untouched.
std::vector<Campaign::Want> Campaign::shoppingList() const {
  const Holdings h = holdings();
  std::vector<Want> wants;
  int coins = h.coins;
  const int top = bestOwnedHeroine(h);
  int tier = top;
  // With 1300 coins and a price of 1000 the heroine is taken, since 1250 are needed; 300 remain,
  // so a weapon may then cost at most 50. `tier` moves on to the new heroine, so that the weapon
  // is picked for her.
  if (top < 2 && !h.ownsHeroine[top + 1] && coins >= h.heroinePrice[top + 1] + kReserve) {
    tier = top + 1;
    wants.push_back({"Buy_" + heroineId(tier), heroineId(tier), h.heroinePrice[tier]});
    coins -= h.heroinePrice[tier];
  }
  const int owned = bestOwnedWeapon(h, tier);
  // Goes from the strongest weapon down and takes the first that is affordable, stopping above the
  // best one already owned.
  for (int k = 5; k > owned; --k) {
    if (h.ownsWeapon[tier][k]) break;
    if (coins >= h.weaponPrice[tier][k] + kReserve) {
      wants.push_back({"Buy_" + weaponId(tier, k), weaponId(tier, k), h.weaponPrice[tier][k]});
      coins -= h.weaponPrice[tier][k];
      break;
    }
  }
  // Needs 650 coins: 400 for the keys and 250 kept back.
  if (h.keys < 2 && coins >= 400 + kReserve) wants.push_back({"BuyKeys5", "5 keys", 400});
  return wants;
}

bool Campaign::wantsChoice() const {
  const Holdings h = holdings();
  const int tier = bestOwnedHeroine(h);
  return h.heroine != heroineId(tier) || h.weapon != weaponId(tier, bestOwnedWeapon(h, tier));
}

bool Campaign::chooseBest() {
  // On the menu: the strongest heroine owned, then the strongest weapon of her tier.
  const Holdings h = holdings();
  const int tier = bestOwnedHeroine(h);
  if (h.heroine != heroineId(tier)) {
    if (!tap("HeroinesButton")) return false;
    settle(2);
    if (!tap("Select_" + heroineId(tier))) return false;
    settle(2);
    closeDialogs();
    tap("CloseHeroinesButton", 10);
    settle(2);
  }
  const std::string weapon = weaponId(tier, bestOwnedWeapon(h, tier));
  // The holdings are read again because a change of heroine also changes which tier's weapon
  // counts as chosen; `h` still describes the old one.
  if (holdings().weapon != weapon) {
    if (!tap("WeaponsButton")) return false;
    settle(2);
    bool chosen = false;
    for (int page = 0; page < 4 && !chosen; ++page) {
      if (runner_.click("Select_" + weapon)) {
        chosen = true;
        settle(2);
        break;
      }
      runner_.click("WeaponsRightButton");
      settle(3);
    }
    // The panel is closed before a failure is returned, so that it does not stay over the menu.
    closeDialogs();
    tap("CloseWeaponsButton", 10);
    settle(2);
    if (!chosen) return false;
  }
  return true;
}

// False means that the way into or out of the shop failed. A purchase or a choice that does not
// work out is let pass, and the campaign plays on with what the player has.
bool Campaign::shopAndChoose() {
  // From the menu: the shop when something is worth buying, then the choices.
  const std::vector<Want> wants = shoppingList();
  if (!wants.empty()) {
    if (!tap("ShopButton") || !waitForScene(kShopScene)) return false;
    settle(3);
    for (const Want& w : wants) buy(w.control, w.what, w.price);
    if (!tap("BackButton") || !waitForScene(content::kMenuScene)) return false;
    settle(3);
  }
  // Asked after the shop, so that whatever was just bought is chosen now.
  if (wantsChoice()) chooseBest();
  return true;
}

bool Campaign::openOnMap(int level) {
  // On "Maps": the level's button, on the Grass map for the second map's levels (opening the
  // map with its video the first time).
  const std::string button = "L" + std::to_string(level);
  // Each pass makes one move and then looks again, trying the level's own button first. Dialogs
  // come before the map controls, and turning the page is the last resort.
  for (int tries = 0; tries < 12; ++tries) {
    settle(3);
    if (runner_.click(button)) {
      // A click may not leave the map, so the scene is watched for up to 240 frames; if it stays,
      // the next pass deals with whatever is showing.
      const bool left =
          session_.runUntil([&] { return engine_.activeSceneName() != content::kMapScene; }, 240);
      if (left) return runner_.waitForLevel();
      continue;
    }
    if (closeDialogs()) continue;
    if (runner_.click("WatchMapVideoButton")) {
      ++videos_;
      settle(30);
      const saveData* save = saveData::Instance.get();
      // The flag is true once the map is open, despite its name, so this is reached when the video
      // did unlock it.
      if (save != nullptr && save->mData.lockOfGrassMap) mapOpenedByVideo_ = true;
      continue;
    }
    if (runner_.click("GrassMapButton")) continue;
    runner_.click("MapRightButton");
  }
  const saveData* save = saveData::Instance.get();
  // Starting a level without its button is kept for levels 13 and up on a map that is still
  // locked. Any other failure to find the button is reported as such.
  if (level < kFirstGrassLevel || save == nullptr || save->mData.lockOfGrassMap) return false;
  // The Grass map stays locked when its video does not play (a build whose rewarded videos
  // show nothing): the level starts as its button would, and the report says so.
  if (!lockedMapNoted_) {
    lockedMapNoted_ = true;
    note_ = "the Grass map stayed locked (its video did not play): levels from " +
            std::to_string(level) + " on were started as their map buttons start them";
  }
  content::startLevelFromMap(level);
  session_.runUntil([&] { return engine_.activeSceneName() != content::kMapScene; }, 240);
  return runner_.waitForLevel();
}

// Level 1 is entered before the loop, and each pass enters the next level at its end, so
// runner_.play can rely on its level being up. A lost level ends the campaign without marking the
// run as not started.
RunReport Campaign::play(const LevelLimits& limits, const LevelDone& done) {
  RunReport run;
  if (!session_.reachMenu()) {
    run.started = false;
    run.note = "the menu scene did not come up";
    return run;
  }
  settle(3);
  tap("TutorialClose", 30);  // a first start opens the tutorial over the menu
  settle(3);
  level_ = 1;
  shoppingFor_ = 1;
  if (!shopAndChoose() || !tap("PlayButton") || !waitForScene(content::kMapScene) ||
      !openOnMap(1)) {
    run.started = false;
    run.note = "level 1 did not start from the map";
    return run;
  }
  for (level_ = 1; level_ <= kLastLevel; ++level_) {
    LevelReport report = runner_.play(level_, limits);
    const bool won = report.won;
    if (done) done(report);
    run.levels.push_back(std::move(report));
    if (!won || level_ == kLastLevel) break;
    const int next = level_ + 1;
    shoppingFor_ = next;
    // Computed after the level, so the coins just earned count.
    const bool shopping = !shoppingList().empty() || wantsChoice();
    bool entered = false;
    if (shopping) {
      // Through the map to the shop and the menu, then back to the map.
      entered = tap("MapButton") && waitForScene(content::kMapScene) && tap("BackButton") &&
                waitForScene(content::kMenuScene) && shopAndChoose() && tap("PlayButton") &&
                waitForScene(content::kMapScene) && openOnMap(next);
    } else if (tap("NextLevelButton")) {
      // "Next level" goes on into the level, or to the map before a locked second map.
      session_.runUntil(
          [&] {
            const std::string& scene = engine_.activeSceneName();
            // Right after the click the old level is still active with its won screen, so the
            // scene name alone would end the wait too early; the won screen has to be gone as
            // well.
            return scene == content::kMapScene ||
                   (scene == content::kLevelScene && !look(engine_).screens.won);
          },
          kWaitFrames);
      entered = engine_.activeSceneName() == content::kMapScene ? openOnMap(next)
                                                                : runner_.waitForLevel();
    }
    if (!entered) {
      run.started = false;
      run.note = "level " + std::to_string(next) + " did not start";
      break;
    }
  }
  if (mapOpenedByVideo_) {
    const std::string opened = "the Grass map opened through its video";
    note_ = note_.empty() ? opened : note_ + "; " + opened;
  }
  // Joins the campaign's own remarks to the reason for stopping, if there is one, so that neither
  // overwrites the other.
  if (!note_.empty()) run.note = run.note.empty() ? note_ : run.note + "; " + note_;
  engine_.quit();
  return run;
}

RunReport playCampaign(mir::Engine& engine, const LevelLimits& limits, const LevelDone& done,
                       std::vector<Purchase>* purchases) {
  mir::HeadlessBackend backend(engine);
  content::PlaySession session(engine, backend);
  Campaign campaign(engine, backend, session);
  RunReport run = campaign.play(limits, done);
  // Handed over before `campaign` goes out of scope; a caller that passes null gets just the
  // report.
  if (purchases != nullptr) *purchases = campaign.purchases();
  return run;
}

}  // namespace bot

#pragma once
// The campaign as a player plays it from a first start: closes the tutorial, plays level 1,
// 2, ... 25 in order through the map and "Next level", and between levels spends its coins
// as a sensible player does: the next heroine when she is affordable, then the strongest
// weapon of her tier it can pay, a pack of keys when low on keys, always keeping coins for a
// revive; then chooses the strongest heroine and weapon it owns. All through the menus' own
// controls. It opens the second map with the map's video.

#include <string>
#include <vector>

#include "bot/bot_run.h"
#include "bot/level_run.h"

namespace mir {
class Engine;
class HeadlessBackend;
}  // namespace mir

namespace content {
class PlaySession;
}

namespace bot {

class Campaign {
 public:
  Campaign(mir::Engine& engine, mir::HeadlessBackend& backend, content::PlaySession& session);

  /// Plays the campaign from the first scene (an engine with nothing run yet) until level 25
  /// is won or a level is given up.
  RunReport play(const LevelLimits& limits = {}, const LevelDone& done = {});
  [[nodiscard]] const std::vector<Purchase>& purchases() const noexcept { return purchases_; }
  /// Rewarded videos the campaign watched (the second map's).
  [[nodiscard]] int videos() const noexcept { return videos_; }

 private:
  struct Want {
    std::string control;
    std::string what;
    int price = 0;
  };
  bool tap(const std::string& name, int frames = 120);
  bool waitForScene(const std::string& scene);
  void settle(int frames);
  bool closeDialogs();
  bool buy(const std::string& control, const std::string& what, int price);
  [[nodiscard]] std::vector<Want> shoppingList() const;
  [[nodiscard]] bool wantsChoice() const;
  bool chooseBest();
  bool shopAndChoose();
  bool openOnMap(int level);

  mir::Engine& engine_;
  mir::HeadlessBackend& backend_;
  content::PlaySession& session_;
  LevelRunner runner_;
  std::vector<Purchase> purchases_;
  int level_ = 0;
  int shoppingFor_ = 0;  // the level the purchases are made for
  int videos_ = 0;
  bool lockedMapNoted_ = false;
  bool mapOpenedByVideo_ = false;
  std::string note_;
};

/// Plays the campaign in an engine with the game's scenes registered (and nothing run yet);
/// the purchases go to `purchases` when given.
RunReport playCampaign(mir::Engine& engine, const LevelLimits& limits = {},
                       const LevelDone& done = {}, std::vector<Purchase>* purchases = nullptr);

}  // namespace bot

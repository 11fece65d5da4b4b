#pragma once
// A whole run of the bot: from the first scene through the menu into the levels asked for,
// one report per level, and the run's report as a table or one JSON document.

#include <functional>
#include <string>
#include <vector>

#include "bot/level_run.h"
#include "progress/player_data.h"

namespace mir {
class Engine;
}

namespace bot {

/// What a run did.
struct RunReport {
  std::vector<LevelReport> levels;
  /// False when the game did not reach the menu or a level did not start.
  bool started = true;
  std::string note;
  [[nodiscard]] bool allWon() const;
  [[nodiscard]] double gameSeconds() const;
  [[nodiscard]] double wallSeconds() const;
};

/// Called after every level.
using LevelDone = std::function<void(const LevelReport&)>;

/// Installs the in-process stand-ins of the online services in `engine` (the bot never reaches
/// the network), with the player watching every rewarded video it asks for to its end.
void installBotServices(mir::Engine& engine);

/// Plays `levels` in order in an engine with the game's scenes registered (and nothing run
/// yet): the first scene, the menu, then each level as its map button starts it.
RunReport playLevels(mir::Engine& engine, const std::vector<int>& levels,
                     const LevelLimits& limits = {}, const LevelDone& done = {});

/// A first-start record that owns and plays the heroine of `tier` ('x', 'y' or 'z') with the
/// strongest weapon of her tier, with the tutorial closed and every level open: a tester's
/// save for playing a single late level.
[[nodiscard]] PlayerData testerRecord(char tier);

/// One line per level and a total line.
[[nodiscard]] std::string reportTable(const RunReport& report);
/// One purchase of a campaign: before which level, what and for how many coins.
struct Purchase {
  int beforeLevel = 0;
  std::string what;
  int price = 0;
};

/// The report as one JSON document, with the purchases of a campaign.
[[nodiscard]] std::string reportJson(const RunReport& report,
                                     const std::vector<Purchase>& purchases = {});
/// The progress line of one level.
[[nodiscard]] std::string progressLine(const LevelReport& level);

}  // namespace bot

// `mirendal bot`: a player program that plays levels headless through the player's controls
// and reports how each went.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/commands.h"
#include "app/options.h"
#include "bot/bot_run.h"
#include "bot/campaign.h"
#include "content/game_scenes.h"
#include "content/level_templates.h"
#include "platform/clients/service_clients.h"
#include "platform/clients/services_setting.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "progress/player_record_codec.h"
#include "progress/save_file.h"

namespace mir::app {

namespace {

constexpr const char* kBotAbout =
    "A player program: plays levels headless through the controls a player has and reports "
    "how each went.";

constexpr const char* kBotFooter =
    "It holds left and right, taps jump and attack, and answers the screens (the kill-goal "
    "notice, the revive offers, the prompts, the loss screen's restart); it decides from what "
    "the scene shows and never changes the game itself. Each level starts as its map button "
    "starts it.\n"
    "Per level: won or not, attempts, deaths, revives and what paid for them, kills of the "
    "goal, coins collected, the bonus, game seconds and wall seconds.\n"
    "Exit codes: 0 every level won, 1 a level was lost or did not start, 2 bad usage.";

struct BotOptions {
  int level = 0;
  std::string levels;
  char tier = 0;
  std::string tierText;
  std::uint64_t seed = 0;
  bool json = false;
  bool progress = false;
  bool campaign = false;
  std::string dataDir;
};

int usageError(const std::string& message) {
  std::cerr << "mirendal bot: " << message << " (see mirendal bot --help)\n";
  return 2;
}

// "A-B" with 1 <= A <= B <= 25.
bool parseRange(const std::string& text, int& first, int& last) {
  const auto dash = text.find('-');
  if (dash == std::string::npos) return false;
  long long a = 0;
  long long b = 0;
  if (!parseWhole(text.substr(0, dash), a) || !parseWhole(text.substr(dash + 1), b)) return false;
  if (a < 1 || b > content::kLevelCount || a > b) return false;
  first = static_cast<int>(a);
  last = static_cast<int>(b);
  return true;
}

/// A new empty folder for a run that was given none.
std::filesystem::path temporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mirendal-bot-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

int runBot(const BotOptions& o) {
  int first = o.level > 0 ? o.level : 1;
  int last = first;
  if (!o.levels.empty() && !parseRange(o.levels, first, last))
    return usageError("--levels wants A-B with 1 <= A <= B <= 25, not '" + o.levels + "'");
  std::string error;
  const bool temporary = o.dataDir.empty();
  const std::filesystem::path folder =
      temporary ? temporaryFolder() : std::filesystem::path(o.dataDir);
  if (folder.empty()) {
    std::cerr << "mirendal bot: no temporary folder could be made\n";
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (o.tier != 0) {
    const std::filesystem::path save = folder / "playerData.data";
    if (std::filesystem::exists(save)) {
      std::cerr << "mirendal bot: --tier starts from a tester's save; " << save
                << " already holds a record\n";
      return 2;
    }
    if (!replaceFileAtomically(save, encodePlayerRecord(bot::testerRecord(o.tier)), error)) {
      std::cerr << "mirendal bot: " << error << "\n";
      return 2;
    }
  }

  std::vector<int> levels;
  for (int l = first; l <= last; ++l) levels.push_back(l);

  EngineConfig config;
  config.seed = o.seed;
  config.dataFolder = folder;
  config.durableSaves = !temporary;  // a folder removed afterwards needs no flushes
  bot::RunReport run;
  std::vector<bot::Purchase> purchases;
  {
    Engine engine(config);
    engine.log().setSink([](std::string_view) {});
    ServicesSetting local;  // in-process stand-ins: the bot never reaches the network
    std::unique_ptr<ServiceClients> clients = ServiceClients::make(local, engine.dataFolder());
    // The player watches a rewarded video it asks for to its end.
    if (clients->localAds != nullptr)
      clients->localAds->setPresenter(
          [](const std::function<void(bool)>& finish) { finish(true); });
    ServiceClients::install(engine, std::move(clients));
    content::registerGameScenes(engine);
    const bot::LevelDone progress = [&o](const bot::LevelReport& l) {
      if (o.progress) std::cerr << "mirendal bot: " << bot::progressLine(l) << std::endl;
    };
    if (o.campaign) {
      run = bot::playCampaign(engine, {}, progress, &purchases);
    } else {
      run = bot::playLevels(engine, levels, {}, progress);
    }
  }
  if (temporary) std::filesystem::remove_all(folder, ec);

  if (o.json) {
    std::cout << bot::reportJson(run, purchases) << "\n";
  } else {
    std::cout << bot::reportTable(run);
    for (const bot::Purchase& p : purchases)
      std::cout << "bought before level " << p.beforeLevel << ": " << p.what << " for " << p.price
                << " coins\n";
  }
  return run.allWon() ? 0 : 1;
}

Command addBotCommand(CLI::App& app) {
  auto options = std::make_shared<BotOptions>();
  BotOptions& o = *options;
  CLI::App* bot = app.add_subcommand("bot", kBotAbout);
  bot->footer(kBotFooter);
  CLI::Option* level = bot->add_option("--level", o.level, "play level N (default 1)")
                           ->check(wholeNumber(1, content::kLevelCount, "a level number"));
  CLI::Option* levels =
      bot->add_option("--levels", o.levels, "play levels A to B in order (A-B)")->excludes(level);
  CLI::Option* campaign =
      bot->add_flag("--campaign", o.campaign,
                    "play from a first start through the menus: the tutorial, level 1 to 25 in "
                    "order through the map and \"Next level\", and the shop between levels")
          ->excludes(level)
          ->excludes(levels);
  bot->add_option("--tier", o.tierText,
                  "start from a tester's save: the heroine of tier x, y or z with her tier's "
                  "strongest weapon, every level open (a fresh data folder only)")
      ->check(CLI::IsMember({"x", "y", "z"}))
      ->excludes(campaign);
  bot->add_option("--seed", o.seed, "seed of the random source (default 0)")->check(seedNumber());
  bot->add_flag("--json", o.json, "the report as one JSON document on stdout");
  bot->add_option("--data-dir", o.dataDir,
                  "the persistent data folder to play with (default: a new temporary folder, "
                  "removed afterwards; the player's own save is never touched)")
      ->check(pathName());
  bot->add_flag("--progress", o.progress, "a line per level on stderr as it ends");
  return {bot, [options] {
            if (!options->tierText.empty()) options->tier = options->tierText[0];
            return runBot(*options);
          }};
}

}  // namespace mir::app

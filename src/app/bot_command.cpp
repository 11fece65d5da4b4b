// `mirendal bot`: a player program that plays levels headless through the player's controls
// and reports how each went.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/bar_chart.h"
#include "app/commands.h"
#include "app/data_folder.h"
#include "app/options.h"
#include "bot/bot_run.h"
#include "bot/campaign.h"
#include "content/game_scenes.h"
#include "content/level_templates.h"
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

// The parser fills these fields. A level of 0, a tier of 0 and an empty string each mean that the
// option was not given; tier is derived from tierText just before the run starts.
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
  std::string reportPng;
  int repeat = 1;
};

int usageError(const std::string& message) {
  std::cerr << "mirendal bot: " << message << " (see mirendal bot --help)\n";
  return 2;
}

// "A-B" with 1 <= A <= B <= 25.
bool parseRange(const std::string& text, int& first, int& last) {
  // Splits at the first dash, so "3-7" gives 3 and 7, and a lone "5" is refused. The outputs are
  // written only once both ends have passed, so a failed call leaves the caller's values as they
  // were.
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
  // mkdtemp overwrites the six X in place, which is why the pattern is a mutable string. On
  // failure the returned path is empty, and runBot tests for that.
  std::string pattern = (std::filesystem::temp_directory_path() / "mirendal-bot-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

/// Resident memory of this process in bytes (0 when the system does not say).
std::uint64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  std::uint64_t resident = 0;
  // The first two fields of statm are the total and the resident size, both counted in pages: 5120
  // resident pages of 4096 bytes make 20 MiB.
  if (!(statm >> pages >> resident)) return 0;
  const long page = ::sysconf(_SC_PAGESIZE);
  return resident * static_cast<std::uint64_t>(page > 0 ? page : 4096);
}

/// The run as a picture: game seconds, deaths and coins of every level, each on its own scale.
bool drawRunReport(const bot::RunReport& run, const std::filesystem::path& png,
                   std::string& error) {
  BarChart chart;
  chart.title = run.allWon() ? "Bot run: every level won" : "Bot run: NOT every level won";
  chart.emptyText = "no level was played";
  BarPanel seconds{"game seconds", {{"game s", {0.30f, 0.55f, 0.90f, 1.0f}, {}}}, true};
  BarPanel deaths{"deaths", {{"deaths", {0.90f, 0.35f, 0.30f, 1.0f}, {}}}, true};
  BarPanel coins{"coins collected", {{"coins", {0.95f, 0.78f, 0.25f, 1.0f}, {}}}, true};
  for (const bot::LevelReport& l : run.levels) {
    // A lost level is marked in its label: level 7 shows as "L7" when won and as "L!7" when not.
    chart.labels.push_back((l.won ? "L" : "L!") + std::to_string(l.level));
    // Rounded so that the number over the narrow bar has no decimals: 83.6 seconds shows as 84.
    seconds.series[0].values.push_back(std::round(l.gameSeconds));
    deaths.series[0].values.push_back(l.deaths);
    coins.series[0].values.push_back(l.coins);
  }
  chart.panels = {std::move(seconds), std::move(deaths), std::move(coins)};
  return drawBarChart(chart, png, error);
}

/// One run of the levels (or the campaign) from `folder`; false with `error` set when the run
/// could not be set up. `unsaved` says when the run's progress did not reach the save file.
bool playOnce(const BotOptions& o, const std::vector<int>& levels,
              const std::filesystem::path& folder, bool temporary, bot::RunReport& run,
              std::vector<bot::Purchase>& purchases, std::string& error, std::string& unsaved) {
  std::error_code ec;
  makeOwnerOnlyFolders(folder, ec);
  // The tester's record has to be in the folder before the engine is made on it. An existing save
  // is refused and not overwritten, so a tier run needs a folder without a record.
  if (o.tier != 0) {
    const std::filesystem::path save = folder / "playerData.data";
    if (std::filesystem::exists(save)) {
      error = "--tier starts from a tester's save; " + save.string() + " already holds a record";
      return false;
    }
    if (!replaceFileAtomically(save, encodePlayerRecord(bot::testerRecord(o.tier)), error))
      return false;
  }
  EngineConfig config;
  config.seed = o.seed;
  config.dataFolder = folder;
  config.durableSaves = !temporary;  // a folder removed afterwards needs no flushes
  Engine engine(config);
  // The empty sink drops the engine's log lines, which leaves the terminal to the command's own
  // messages.
  engine.log().setSink([](std::string_view) {});
  bot::installBotServices(engine);
  content::registerGameScenes(engine);
  // The callback refers to the caller's options, which outlive both play calls below. It reports
  // on stderr, so stdout stays clear for the table or the JSON.
  const bot::LevelDone progress = [&o](const bot::LevelReport& l) {
    if (o.progress) std::cerr << "mirendal bot: " << bot::progressLine(l) << std::endl;
  };
  // A campaign doesn't use the levels list, and it alone fills purchases; after a plain run of
  // levels that vector stays empty.
  run = o.campaign ? bot::playCampaign(engine, {}, progress, &purchases)
                   : bot::playLevels(engine, levels, {}, progress);
  engine.quit();  // the quit save, if the run did not end with it
  // Asked only after quit, so the answer takes the quit save into account as well.
  unsaved = unsavedProgressLine(engine);
  return true;
}

}  // namespace

// Plays the chosen levels as many times as asked and returns the exit code. Usage and set-up
// errors end it at once with 2, while a lost level or unsaved progress is remembered and the
// remaining repetitions still run.
int runBot(const BotOptions& o) {
  // Without --level this is level 1. The range from --levels replaces both ends, and a single
  // level is simply a range of one.
  int first = o.level > 0 ? o.level : 1;
  int last = first;
  if (!o.levels.empty() && !parseRange(o.levels, first, last))
    return usageError("--levels wants A-B with 1 <= A <= B <= 25, not '" + o.levels + "'");
  std::vector<int> levels;
  for (int l = first; l <= last; ++l) levels.push_back(l);

  // Both flags gather over all repetitions, so one bad repetition is enough to make the final exit
  // code 1.
  bool allWon = true;
  bool progressLost = false;
  // Several repetitions form one JSON array, a single run a bare document. With two repetitions
  // the text is "[", the first report, a comma, the second report and "]"; it is printed after the
  // loop.
  std::string json = o.repeat > 1 ? "[\n" : "";
  for (int k = 1; k <= o.repeat; ++k) {
    // Every repetition starts from what it was given: a new temporary folder, or a folder of
    // its own under --data-dir when there are several.
    const bool temporary = o.dataDir.empty();
    std::filesystem::path folder;
    if (temporary)
      folder = temporaryFolder();
    else if (o.repeat > 1)
      folder = std::filesystem::path(o.dataDir) / ("repetition-" + std::to_string(k));
    else
      folder = o.dataDir;
    // Only a failed temporaryFolder leads here, since an empty --data-dir already counts as none
    // given.
    if (folder.empty()) {
      std::cerr << "mirendal bot: no temporary folder could be made\n";
      return 2;
    }
    bot::RunReport run;
    std::vector<bot::Purchase> purchases;
    std::string error;
    // A folder given is checked the way `play` checks it, before anything is played.
    if (!temporary && !checkDataFolder(folder, error)) return usageError(error);
    // The lock is declared in the loop body, so it is held until this repetition ends, through the
    // whole of playOnce. A temporary folder has a fresh unique name and takes no lock.
    std::unique_ptr<DataFolderLock> lock;
    if (!temporary && !(lock = DataFolderLock::take(folder, error))) return usageError(error);
    std::string unsaved;
    const bool played = playOnce(o, levels, folder, temporary, run, purchases, error, unsaved);
    std::error_code ec;
    // Removed before the result is looked at, so a run that failed to set up leaves no folder
    // behind either. The engine is already gone, as it lives inside playOnce.
    if (temporary) std::filesystem::remove_all(folder, ec);
    if (!played) {
      std::cerr << "mirendal bot: " << error << "\n";
      return 2;
    }
    allWon = allWon && run.allWon();
    if (!unsaved.empty()) {
      std::cerr << "mirendal bot: " << unsaved << "\n";
      progressLost = true;
    }

    if (o.json) {
      json += bot::reportJson(run, purchases);
      if (o.repeat > 1) json += k < o.repeat ? ",\n" : "\n]";
    } else {
      if (o.repeat > 1) std::cout << "repetition " << k << " of " << o.repeat << "\n";
      std::cout << bot::reportTable(run);
      for (const bot::Purchase& p : purchases)
        std::cout << "bought before level " << p.beforeLevel << ": " << p.what << " for " << p.price
                  << " coins\n";
    }
    // Drawn from the last repetition alone; earlier ones leave no trace in the picture.
    if (!o.reportPng.empty() && k == o.repeat) {
      if (!drawRunReport(run, o.reportPng, error)) {
        std::cerr << "mirendal bot: " << error << "\n";
        return 1;
      }
      std::cerr << "mirendal bot: report picture written to " << o.reportPng << "\n";
    }
    // Measured after playOnce has destroyed its engine, so figures that keep rising from line to
    // line point to memory held across repetitions.
    if (o.repeat > 1) {
      char line[128];
      std::snprintf(line, sizeof line,
                    "mirendal bot: repetition %d of %d: %s, resident memory %.1f MiB", k, o.repeat,
                    run.allWon() ? "all won" : "NOT all won",
                    static_cast<double>(residentBytes()) / (1024.0 * 1024.0));
      std::cerr << line << std::endl;
    }
  }
  if (o.json) std::cout << json << "\n";
  return allWon && !progressLost ? 0 : 1;
}

Command addBotCommand(CLI::App& app) {
  // The parser writes into these options after this function has returned. They are therefore
  // shared, and the copy of the pointer in the returned run function keeps them alive; with a
  // local object the bound references would dangle.
  auto options = std::make_shared<BotOptions>();
  BotOptions& o = *options;
  CLI::App* bot = app.add_subcommand("bot", kBotAbout);
  bot->footer(kBotFooter);
  CLI::Option* level = bot->add_option("--level", o.level, "play level N (default 1)")
                           ->check(wholeNumber(1, content::kLevelCount, "a level number"));
  CLI::Option* levels =
      bot->add_option("--levels", o.levels, "play levels A to B in order (A-B)")->excludes(level);
  // A campaign sets its own order of levels and begins from a first start, so it can't be combined
  // with --level or --levels, nor with the tester's save of --tier.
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
  bot->add_option("--report", o.reportPng,
                  "also draw the run into this PNG file: game seconds, deaths and coins of "
                  "every level (the last repetition's)")
      ->check(outputFile());
  bot->add_option("--repeat", o.repeat,
                  "play the run N times in one process, each from its own fresh data folder "
                  "(under --data-dir: DIR/repetition-K), with the resident memory after each "
                  "on stderr")
      ->check(wholeNumber(1, 1000, "a number of repetitions"));
  return {bot, [options] {
            // Done here and not at declaration because the text is filled in only by parsing. The
            // member check admits just x, y or z, so the first character is the whole value;
            // without the option tier stays 0 and playOnce writes no save.
            if (!options->tierText.empty()) options->tier = options->tierText[0];
            return runBot(*options);
          }};
}

}  // namespace mir::app

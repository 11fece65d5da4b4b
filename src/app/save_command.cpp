// `mirendal save`: save-file tools.
//
//   mirendal save inspect [FILE] [--json] [--data-dir DIR]
//   mirendal save defaults --out FILE
//   mirendal save stress --count N [--data-dir DIR] [--progress]

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/data_folder.h"
#include "app/options.h"
#include "platform/engine/engine.h"
#include "platform/engine/files.h"
#include "progress/default_catalogue.h"
#include "progress/game_manager.h"
#include "progress/player_record_codec.h"
#include "progress/player_record_text.h"
#include "progress/save_data.h"
#include "progress/save_file.h"

namespace mir::app {

namespace {

// One set of values shared by the three tools; each reads only the fields its own options fill.
struct SaveOptions {
  std::string file;  // inspect: the save file (default: the data folder's)
  bool json = false;
  std::string dataDir;
  std::string out;
  long long count = 0;
  bool progress = false;
};

std::filesystem::path dataFolderFrom(const SaveOptions& options) {
  return options.dataDir.empty() ? defaultDataFolder() : std::filesystem::path(options.dataDir);
}

// An explicit FILE wins, and `--data-dir` then has no effect. Exit code 2 covers both a file that
// cannot be read and one that does not decode.
int inspect(const SaveOptions& options) {
  const std::filesystem::path file = options.file.empty()
                                         ? dataFolderFrom(options) / "playerData.data"
                                         : std::filesystem::path(options.file);
  std::vector<std::uint8_t> bytes;
  std::string error;
  // The limit is built from the codec's own payload limit, so raising that one raises this one
  // too.
  if (!readFileFront(file, kPlayerRecordMaxPayload + 64, bytes, error)) {
    std::cerr << "mirendal save inspect: " << error << "\n";
    return 2;
  }
  const PlayerRecordRead read = decodePlayerRecord(bytes);
  // `read.record` is dereferenced below, so this check has to come first.
  if (!read.ok()) {
    std::cerr << "mirendal save inspect: " << file.string()
              << " is not a player record: " << read.error << "\n";
    return 2;
  }
  if (options.json) {
    std::cout << playerRecordJson(*read.record) << "\n";
  } else {
    std::cout << playerRecordText(*read.record);
  }
  return 0;
}

// Encodes the first-start record in the same format `inspect` decodes. A failed write gives 1,
// unlike the 2 the other tools use for unusable input.
int defaults(const SaveOptions& options) {
  const std::string& out = options.out;
  std::string error;
  if (!replaceFileAtomically(out, encodePlayerRecord(firstStartRecord()), error)) {
    std::cerr << "mirendal save defaults: " << error << "\n";
    return 1;
  }
  std::cerr << "wrote the record of a first start to " << out << "\n";
  return 0;
}

// Runs a real engine on the data folder and picks up coins through the game manager, so the
// folder's own save is what gets written. The exit code is 2 when the folder cannot be used, 1
// when any save failed and 0 otherwise.
int stress(const SaveOptions& options) {
  const long long count = options.count;
  const bool progress = options.progress;

  EngineConfig config;
  config.dataFolder = dataFolderFrom(options);
  std::string error;
  if (!checkDataFolder(config.dataFolder, error)) {
    std::cerr << "mirendal save stress: " << error << "\n";
    return 2;
  }
  // Taken before the engine exists and declared ahead of it, so the lock is held until the engine
  // is gone.
  const std::unique_ptr<DataFolderLock> lock = DataFolderLock::take(config.dataFolder, error);
  if (!lock) {
    std::cerr << "mirendal save stress: " << error << "\n";
    return 2;
  }
  Engine engine(config);
  long long failures = 0;
  // Failed saves are noticed only by their log line: `rfind` with position 0 tests whether the
  // line starts with this text. If the wording of that message changes, this must change with it,
  // or failures go uncounted. Other log lines are dropped.
  engine.log().setSink([&failures](std::string_view line) {
    if (line.rfind("Failed saving local data", 0) == 0) {
      ++failures;
      std::cerr << line << "\n";
    }
  });
  // The loop below works through the `Instance` pointers of these two components, so both are
  // added, and one frame is run, before the clock starts.
  Object& persistence = engine.createObject("Persistence");
  persistence.add<saveData>();
  persistence.add<GameManager>();
  engine.frame(0.0);

  const auto started = std::chrono::steady_clock::now();
  for (long long i = 0; i < count; ++i) {
    GameManager::Instance->IncreaseCollectedCoins(2);
    if (progress) {
      std::printf("saved %d\n", saveData::Instance->mData.totalCollectedCoins);
      // When stdout is a pipe it is buffered in blocks; flushing lets a reader see each line as
      // its pickup is done, even if the process is killed soon after.
      std::fflush(stdout);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Failed saves count towards the rate too, and so does the time spent printing progress. For
  // example, 1000 pickups in 0.5 s print 2000.0. The test on `seconds` avoids a division by zero
  // when the clock has not moved, as can happen with a count of 0.
  std::printf("%lld saves in %.3f s: %.1f saves per second\n", count, seconds,
              seconds > 0.0 ? static_cast<double>(count) / seconds : 0.0);
  if (failures > 0) {
    std::cerr << "mirendal save stress: " << failures << " saves failed\n";
    return 1;
  }
  return 0;
}

}  // namespace

// The parser keeps references to the fields of `o` and fills them when the command line is parsed,
// after this function has returned. The returned callback holds a copy of the shared pointer,
// which keeps the struct alive, so the Command must be kept until parsing is over.
Command addSaveCommand(CLI::App& app) {
  auto options = std::make_shared<SaveOptions>();
  SaveOptions& o = *options;
  CLI::App* save = app.add_subcommand("save", "The save-file tools.");

  CLI::App* inspectTool = save->add_subcommand(
      "inspect",
      "decode a save file (default: playerData.data in the data folder) and print the record, "
      "fields in declared order; exit 2 when it does not decode");
  inspectTool->add_option("FILE", o.file, "the save file")->check(pathName());
  inspectTool->add_flag("--json", o.json, "as JSON");
  inspectTool->add_option("--data-dir", o.dataDir, "the persistent data folder")->check(pathName());

  CLI::App* defaultsTool = save->add_subcommand("defaults", "write the record of a first start");
  defaultsTool->add_option("--out", o.out, "the file to write")->required()->check(outputFile());

  CLI::App* stressTool = save->add_subcommand(
      "stress",
      "N coin pickups through the game manager, each a full save, then the saves per second");
  // Zero is allowed and just prints the closing line; the upper bound fits easily in the `long
  // long` field.
  stressTool->add_option("--count", o.count, "the number of pickups")
      ->required()
      ->check(wholeNumber(0, 1000000000000));
  stressTool->add_option("--data-dir", o.dataDir, "the persistent data folder")->check(pathName());
  stressTool->add_flag("--progress", o.progress,
                       "print \"saved <collected coins>\" after every save");

  // Runs after parsing, when `parsed()` tells which tool was named. A plain `mirendal save`
  // matches none of them and ends with the hint and exit code 2.
  return {save, [=] {
            if (inspectTool->parsed()) return mir::app::inspect(*options);
            if (defaultsTool->parsed()) return mir::app::defaults(*options);
            if (stressTool->parsed()) return mir::app::stress(*options);
            std::cerr << "mirendal save: which tool? (see mirendal save --help)\n";
            return 2;
          }};
}

}  // namespace mir::app

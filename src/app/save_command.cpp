// `mirendal save`: save-file tools.
//
//   mirendal save inspect [FILE] [--json] [--data-dir DIR]
//   mirendal save defaults --out FILE
//   mirendal save stress --count N [--data-dir DIR] [--progress]

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/commands.h"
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

constexpr const char* kUsage =
    "usage: mirendal save <tool> [options]\n"
    "\n"
    "tools:\n"
    "  inspect [FILE] [--json] [--data-dir DIR]\n"
    "      decode a save file (default: playerData.data in the data folder) and print the\n"
    "      record, fields in declared order; exit 2 when it does not decode\n"
    "  defaults --out FILE\n"
    "      write the record of a first start\n"
    "  stress --count N [--data-dir DIR] [--progress]\n"
    "      N coin pickups through the game manager, each a full save, then the saves per\n"
    "      second; --progress prints \"saved <collected coins>\" after every save\n";

std::filesystem::path dataFolderFrom(const Args& args) {
  const std::string dir = flagValue(args, "--data-dir");
  return dir.empty() ? defaultDataFolder() : std::filesystem::path(dir);
}

// The first argument that is neither a flag nor the value of one.
std::string positional(const Args& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--data-dir" || args[i] == "--out" || args[i] == "--count") {
      ++i;
      continue;
    }
    if (args[i].rfind("--", 0) != 0) return args[i];
  }
  return {};
}

int inspect(const Args& args) {
  const std::string given = positional(args);
  const std::filesystem::path file =
      given.empty() ? dataFolderFrom(args) / "playerData.data" : std::filesystem::path(given);
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!readFileFront(file, kPlayerRecordMaxPayload + 64, bytes, error)) {
    std::cerr << "mirendal save inspect: " << error << "\n";
    return 2;
  }
  const PlayerRecordRead read = decodePlayerRecord(bytes);
  if (!read.ok()) {
    std::cerr << "mirendal save inspect: " << file.string()
              << " is not a player record: " << read.error << "\n";
    return 2;
  }
  if (hasFlag(args, "--json")) {
    std::cout << playerRecordJson(*read.record) << "\n";
  } else {
    std::cout << playerRecordText(*read.record);
  }
  return 0;
}

int defaults(const Args& args) {
  const std::string out = flagValue(args, "--out");
  if (out.empty()) {
    std::cerr << "mirendal save defaults: --out FILE is required\n";
    return 2;
  }
  std::string error;
  if (!replaceFileAtomically(out, encodePlayerRecord(firstStartRecord()), error)) {
    std::cerr << "mirendal save defaults: " << error << "\n";
    return 1;
  }
  std::cerr << "wrote the record of a first start to " << out << "\n";
  return 0;
}

int stress(const Args& args) {
  long long count = 0;
  if (!parseInt(flagValue(args, "--count"), count) || count < 0) {
    std::cerr << "mirendal save stress: --count N (a whole number, 0 or more) is required\n";
    return 2;
  }
  const bool progress = hasFlag(args, "--progress");

  EngineConfig config;
  config.dataFolder = dataFolderFrom(args);
  Engine engine(config);
  long long failures = 0;
  engine.log().setSink([&failures](std::string_view line) {
    if (line.rfind("Failed saving local data", 0) == 0) {
      ++failures;
      std::cerr << line << "\n";
    }
  });
  Object& persistence = engine.createObject("Persistence");
  persistence.add<saveData>();
  persistence.add<GameManager>();
  engine.frame(0.0);

  const auto started = std::chrono::steady_clock::now();
  for (long long i = 0; i < count; ++i) {
    GameManager::Instance->IncreaseCollectedCoins(2);
    if (progress) {
      std::printf("saved %d\n", saveData::Instance->mData.totalCollectedCoins);
      std::fflush(stdout);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%lld saves in %.3f s: %.1f saves per second\n", count, seconds,
              seconds > 0.0 ? static_cast<double>(count) / seconds : 0.0);
  if (failures > 0) {
    std::cerr << "mirendal save stress: " << failures << " saves failed\n";
    return 1;
  }
  return 0;
}

}  // namespace

int runSave(const Args& args) {
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& tool = args.front();
  const Args rest(args.begin() + 1, args.end());
  if (tool == "--help" || tool == "-h" || hasFlag(rest, "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (tool == "inspect") return inspect(rest);
  if (tool == "defaults") return defaults(rest);
  if (tool == "stress") return stress(rest);
  std::cerr << "mirendal save: unknown tool '" << tool << "'\n" << kUsage;
  return 2;
}

}  // namespace mir::app

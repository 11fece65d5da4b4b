// `mirendal levels`: the level tools. Designers tune the game with them, and tests use them.
//   params [L] [--json]             the derived numbers of one level or all 25
//   generate L --seed N [--out F]   a fresh layout record for level L
//   rebuild L [--json] [--dir D]    builds level L headless from its record, lists every piece
//   check [DIR]                     checks every record in DIR (default data/levels)
//   show L [--dir D]                a picture of level L in the terminal
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/commands.h"
#include "content/level_building.h"
#include "content/level_templates.h"
#include "level/layout_record_check.h"
#include "level/layout_record_file.h"
#include "platform/codec/json_writer.h"
#include "play/enemy.h"

namespace mir::app {
namespace {

constexpr const char* kUsage =
    "usage: mirendal levels <tool> [options]\n"
    "\n"
    "tools:\n"
    "  params [L] [--json]             the derived numbers of level L, or of all 25\n"
    "  generate L --seed N [--out F]   a fresh layout record for level L (stdout or file F)\n"
    "  rebuild L [--json] [--dir D]    build level L from its record and list every piece\n"
    "  check [DIR]                     check every record in DIR (default data/levels)\n"
    "  show L [--dir D]                a picture of level L\n"
    "\n"
    "--dir D reads the records from D instead of data/levels.\n";

int usage(const std::string& problem) {
  std::cerr << "mirendal levels: " << problem << "\n" << kUsage;
  return 2;
}

/// The arguments that are not options (and not option values).
std::vector<std::string> positional(const Args& args) {
  static const char* kWithValue[] = {"--seed", "--out", "--dir"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool valued = false;
    for (const char* f : kWithValue) valued = valued || args[i] == f;
    if (valued) {
      ++i;
      continue;
    }
    if (args[i].rfind("--", 0) == 0) continue;
    out.push_back(args[i]);
  }
  return out;
}

bool parseLevel(const std::string& text, int& level) {
  long long n = 0;
  if (!parseInt(text, n) || n < -1000000 || n > 1000000) return false;
  level = static_cast<int>(n);
  return true;
}

std::filesystem::path recordsFolder(const Args& args) {
  const std::string dir = flagValue(args, "--dir");
  return dir.empty() ? level::layoutFolder() : std::filesystem::path(dir);
}

// ---- params -------------------------------------------------------------------------------

int runParams(const Args& args) {
  const auto pos = positional(args);
  std::vector<int> numbers;
  if (pos.size() > 1) return usage("params takes at most one level number");
  if (pos.size() == 1) {
    int L = 0;
    if (!parseLevel(pos[0], L)) return usage("not a level number: " + pos[0]);
    numbers.push_back(L);
  } else {
    for (int L = 1; L <= content::kLevelCount; ++L) numbers.push_back(L);
  }
  mir::Engine engine;
  mir::Object& holder = engine.createObject("LevelGenerator");
  const bool json = hasFlag(args, "--json");
  JsonWriter w(JsonLayout::Pretty);
  if (json)
    w.beginArray();
  else
    std::printf("%3s %12s %14s %16s %-16s %-13s %-13s %s\n", "L", "maxDistance", "numberOfCoins",
                "numberOfEnemies", "checkpositions", "upper q/cap", "higher q/cap", "choosedEnemy");
  for (const int L : numbers) {
    // A fresh generator per level: nothing carries over from the previous one.
    LevelGenerator& gen = holder.add<LevelGenerator>();
    gen.levelNumber = L;
    gen.getLevelNumbers();
    if (json) {
      w.beginObject();
      w.member("levelNumber", L);
      w.member("maxDistance", gen.maxDistance);
      w.member("numberOfCoins", gen.numberOfCoins);
      w.member("numberOfEnemies", gen.numberOfEnemies);
      w.member("numberOfCheckPoints", gen.numberOfCheckPoints);
      w.key("checkpositions").beginArray();
      for (const int c : gen.checkpositions) w.value(c);
      w.endArray();
      w.member("minNumberOfUpperLevelGround", gen.minNumberOfUpperLevelGround);
      w.member("maxNumberOfUpperLevelGround", gen.maxNumberOfUpperLevelGround);
      w.member("minNumberOfHigherLevelGround", gen.minNumberOfHigherLevelGround);
      w.member("maxNumberOfHigherLevelGround", gen.maxNumberOfHigherLevelGround);
      w.member("choosedEnemy", gen.choosedEnemy);
      w.endObject();
    } else {
      std::string cps;
      for (std::size_t i = 0; i < gen.checkpositions.size(); ++i)
        cps += (i ? ", " : "") + std::to_string(gen.checkpositions[i]);
      const std::string upper = std::to_string(gen.minNumberOfUpperLevelGround) + " / " +
                                std::to_string(gen.maxNumberOfUpperLevelGround);
      const std::string higher = std::to_string(gen.minNumberOfHigherLevelGround) + " / " +
                                 std::to_string(gen.maxNumberOfHigherLevelGround);
      std::printf("%3d %12d %14d %16d %-16s %-13s %-13s %d\n", L, gen.maxDistance,
                  gen.numberOfCoins, gen.numberOfEnemies, cps.c_str(), upper.c_str(),
                  higher.c_str(), gen.choosedEnemy);
    }
    engine.remove(gen);
  }
  if (json) {
    w.endArray();
    std::cout << w.str() << "\n";
  }
  return 0;
}

// ---- generate -----------------------------------------------------------------------------

int runGenerate(const Args& args) {
  const auto pos = positional(args);
  if (pos.size() != 1) return usage("generate takes one level number");
  int L = 0;
  if (!parseLevel(pos[0], L) || L < 1) return usage("not a level number (1 or more): " + pos[0]);
  long long seed = 0;
  if (!hasFlag(args, "--seed")) return usage("generate needs --seed N");
  if (!parseInt(flagValue(args, "--seed"), seed) || seed < 0)
    return usage("--seed takes a whole number, 0 or more");
  const level::LayoutFile file = content::generateLayout(L, static_cast<std::uint64_t>(seed));
  const std::string text = level::formatLayoutRecord(*file.record, L, file.seed);
  const std::string out = flagValue(args, "--out");
  if (out.empty()) {
    std::cout << text;
    return 0;
  }
  if (!level::writeTextFile(out, text)) {
    std::cerr << "mirendal levels generate: cannot write " << out << "\n";
    return 2;
  }
  return 0;
}

// ---- rebuild ------------------------------------------------------------------------------

/// Rebuilds level L from the records of `folder`; false (after a message) for bad input.
bool rebuildFromFolder(int L, const std::filesystem::path& folder, content::RebuiltLevel& out) {
  if (!std::filesystem::is_directory(folder)) {
    std::cerr << "mirendal levels: no records folder " << folder.string() << "\n";
    return false;
  }
  mir::Engine loader;  // load into a throwaway engine: only the records are kept
  loader.log().setSink([](std::string_view line) { std::cerr << line << "\n"; });
  auto levels = content::loadLevelRecords(loader, folder);
  out = content::rebuildLevel(L, std::move(levels));
  return true;
}

int runRebuild(const Args& args) {
  const auto pos = positional(args);
  if (pos.size() != 1) return usage("rebuild takes one level number");
  int L = 0;
  if (!parseLevel(pos[0], L)) return usage("not a level number: " + pos[0]);
  content::RebuiltLevel level;
  if (!rebuildFromFolder(L, recordsFolder(args), level)) return 2;
  const LevelGenerator& g = *level.generator;
  if (hasFlag(args, "--json")) {
    JsonWriter w(JsonLayout::Pretty);
    w.beginObject();
    w.member("levelNumber", L);
    w.member("killsneeded", level.manager->killsneeded);
    w.member("CoinsMade", g.CoinsMade);
    w.member("numberOfCreatedEnemies", g.numberOfCreatedEnemies);
    w.member("numberOfCreatedCheckPoint", g.numberOfCreatedCheckPoint);
    w.key("pieces").beginArray();
    for (const auto& p : level.pieces) {
      const Vec3 at = p.object->position();
      w.beginObject();
      w.member("path", p.path);
      w.member("template", p.templateField);
      w.member("x", at.x);
      w.member("y", at.y);
      w.endObject();
    }
    w.endArray();
    w.endObject();
    std::cout << w.str() << "\n";
  } else {
    std::printf(
        "level %d: %zu pieces, killsneeded %d, CoinsMade %d, "
        "numberOfCreatedEnemies %d, numberOfCreatedCheckPoint %d\n",
        L, level.pieces.size(), level.manager->killsneeded, g.CoinsMade, g.numberOfCreatedEnemies,
        g.numberOfCreatedCheckPoint);
    for (const auto& p : level.pieces) {
      const Vec3 at = p.object->position();
      std::printf("%-28s %-24s %10s %8s\n", p.path.empty() ? "(root)" : p.path.c_str(),
                  p.templateField.c_str(), formatFloatShortest(at.x).c_str(),
                  formatFloatShortest(at.y).c_str());
    }
  }
  return level.hadRecord ? 0 : 2;
}

// ---- check --------------------------------------------------------------------------------

int runCheck(const Args& args) {
  const auto pos = positional(args);
  if (pos.size() > 1) return usage("check takes at most one folder");
  const std::filesystem::path folder =
      pos.empty() ? level::layoutFolder() : std::filesystem::path(pos[0]);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "mirendal levels check: no folder " << folder.string() << "\n";
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.rfind("level_", 0) == 0 &&
        entry.path().extension() == ".json")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int problems = 0;
  const auto report = [&](const std::filesystem::path& file, const std::string& line) {
    std::cout << file.filename().string() << ": " << line << "\n";
    ++problems;
  };
  if (files.empty()) {
    std::cout << folder.string() << ": no layout records (level_NN.json)\n";
    return 1;
  }
  for (const auto& file : files) {
    level::LayoutFile record;
    std::string error;
    if (!level::readLayoutRecordFile(file, record, error)) {
      report(file, error.substr(error.find(": ") + 2));
      continue;
    }
    if (level::layoutRecordPath(folder, record.levelNumber).filename() != file.filename())
      report(file,
             "levelNumber " + std::to_string(record.levelNumber) + " does not match the file name");
    for (const auto& line : level::checkLayoutRecord(*record.record, record.levelNumber))
      report(file, line);
  }
  std::cerr << files.size() << " records checked, " << problems << " problems\n";
  return problems == 0 ? 0 : 1;
}

// ---- show ---------------------------------------------------------------------------------

int runShow(const Args& args) {
  const auto pos = positional(args);
  if (pos.size() != 1) return usage("show takes one level number");
  int L = 0;
  if (!parseLevel(pos[0], L)) return usage("not a level number: " + pos[0]);
  content::RebuiltLevel level;
  if (!rebuildFromFolder(L, recordsFolder(args), level)) return 2;
  if (!level.hadRecord) return 2;

  // Rows, top to bottom: the dontMove pieces; the level end and the body part; then for each
  // height (higher, upper, lower) its enemies, checkpoints, coins and blocks.
  constexpr std::size_t kWalls = 0;
  constexpr std::size_t kEnd = 1;
  constexpr std::size_t kRowsPerHeight = 4;
  const auto heightOfY = [](float y) -> std::size_t {  // 0 higher, 1 upper, 2 lower
    if (y > 0.0f) return 0;
    if (y > -2.5f) return 1;
    return 2;
  };
  int minX = 0;
  int maxX = 0;
  bool any = false;
  for (const auto& p : level.pieces) {
    if (p.templateField.rfind("backgroundObjects", 0) == 0) continue;
    const int x = static_cast<int>(std::lround(p.object->position().x));
    minX = any ? std::min(minX, x) : x;
    maxX = any ? std::max(maxX, x) : x;
    any = true;
  }
  if (!any) {
    std::cout << "level " << L << ": nothing placed\n";
    return 0;
  }
  const auto width = static_cast<std::size_t>(maxX - minX + 1);
  std::vector<std::string> rows(2 + 3 * kRowsPerHeight, std::string(width, ' '));
  const auto put = [&](std::size_t row, int x, char c) {
    char& cell = rows[row][static_cast<std::size_t>(x - minX)];
    cell = (cell == ' ' || cell == c) ? c : '*';
  };
  for (const auto& p : level.pieces) {
    const Vec3 at = p.object->position();
    const int x = static_cast<int>(std::lround(at.x));
    const std::string& t = p.templateField;
    const std::size_t base = 2 + heightOfY(at.y) * kRowsPerHeight;
    if (t.find("StartGround") != std::string::npos)
      put(base + 3, x, '[');
    else if (t.find("EndGround") != std::string::npos)
      put(base + 3, x, ']');
    else if (t.find("Ground") != std::string::npos)
      put(base + 3, x, '=');
    else if (t == "coinObject")
      put(base + 2, x, 'o');
    else if (t == "checkPointObject")
      put(base + 1, x, 'F');
    else if (t.rfind("enemiesObjects", 0) == 0) {
      const Enemy* e = p.object->get<Enemy>();
      const bool right = e != nullptr ? e->faceRight : !p.object->mirrored();
      put(base, x, right ? '>' : '<');
    } else if (t == "completedLevelTrigger")
      put(kEnd, x, 'E');
    else if (t.rfind("osirisBodyParts", 0) == 0)
      put(kEnd, x, 'B');
    else if (t == "dontMove")
      put(kWalls, x, 'D');
  }
  const auto rowLabel = [](std::size_t row) -> const char* {
    if (row == kWalls) return "walls  ";
    if (row == kEnd) return "end    ";
    static const char* kHeights[3] = {"higher ", "upper  ", "lower  "};
    return (row - 2) % kRowsPerHeight == 3 ? kHeights[(row - 2) / kRowsPerHeight] : "       ";
  };
  std::printf("level %d: x from %d to %d, killsneeded %d\n", L, minX, maxX,
              level.manager->killsneeded);
  constexpr std::size_t kChunk = 100;
  for (std::size_t from = 0; from < width; from += kChunk) {
    const std::size_t n = std::min(kChunk, width - from);
    std::string ruler(n, ' ');
    for (std::size_t i = 0; i < n; ++i) {
      const long x = static_cast<long>(from + i) + minX;
      if (x % 10 == 0) {
        const std::string label = std::to_string(x);
        for (std::size_t k = 0; k < label.size() && i + k < n; ++k) ruler[i + k] = label[k];
      }
    }
    std::printf("\n%s%s\n", "x      ", ruler.c_str());
    for (std::size_t r = 0; r < rows.size(); ++r)
      std::printf("%s%s\n", rowLabel(r), rows[r].substr(from, n).c_str());
  }
  std::printf(
      "\nblocks [ = ]  coin o  checkpoint F  enemy > < (facing)  level end E  body part B  "
      "dontMove D  two in one place *\n");
  return 0;
}

}  // namespace

int runLevels(const Args& args) {
  if (args.empty()) return usage("which tool?");
  const std::string& tool = args[0];
  const Args rest(args.begin() + 1, args.end());
  if (tool == "--help" || tool == "-h" || tool == "help" || hasFlag(rest, "--help")) {
    std::cout << kUsage;
    return 0;
  }
  if (tool == "params") return runParams(rest);
  if (tool == "generate") return runGenerate(rest);
  if (tool == "rebuild") return runRebuild(rest);
  if (tool == "check") return runCheck(rest);
  if (tool == "show") return runShow(rest);
  return usage("unknown tool '" + tool + "'");
}

}  // namespace mir::app

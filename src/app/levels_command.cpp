// `mirendal levels`: the level tools. Designers tune the game with them, and tests use them.
//   params [L] [--json]             the derived numbers of one level or all 25
//   generate L --seed N [--out F]   a fresh layout record for level L
//   rebuild L [--json] [--dir D]    builds level L headless from its record, lists every piece
//   check [DIR]                     checks every record in DIR (default data/levels)
//   show L [--dir D] [--png F]      a picture of level L in the terminal, or a PNG of it
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/options.h"
#include "content/level_building.h"
#include "content/level_templates.h"
#include "level/layout_record_check.h"
#include "level/layout_record_file.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/codec/json_writer.h"
#include "platform/media/sprite.h"
#include "platform/ui/camera.h"
#include "play/enemy.h"

namespace mir::app {
namespace {

// One set of options serves all the tools, and each reads only its own fields. An empty string
// means the option was not given.
struct LevelsOptions {
  int level = 0;
  bool levelGiven = false;  // params: one level, or all of them
  bool json = false;
  std::uint64_t seed = 0;
  std::string out;
  std::string dir;       // rebuild, show: the records folder
  std::string png;       // show: the picture file
  std::string checkDir;  // check: the folder to check
};

// Bounds the level numbers taken on the command line. Apart from generate, the tools that take a
// level also accept zero and negative numbers, down to minus this limit.
constexpr long long kLevelLimit = 1000000;

// Shared by rebuild and show; check picks its folder from its own argument.
std::filesystem::path recordsFolder(const LevelsOptions& options) {
  return options.dir.empty() ? level::layoutFolder() : std::filesystem::path(options.dir);
}

// ---- params -------------------------------------------------------------------------------

int runParams(const LevelsOptions& options) {
  std::vector<int> numbers;
  if (options.levelGiven) {
    numbers.push_back(options.level);
  } else {
    for (int L = 1; L <= content::kLevelCount; ++L) numbers.push_back(L);
  }
  mir::Engine engine;
  mir::Object& holder = engine.createObject("LevelGenerator");
  const bool json = options.json;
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
    // Works the fields printed below out of levelNumber, so that must be set first.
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
      // Joins the positions with commas: 40 and 80 become "40, 80".
      std::string cps;
      for (std::size_t i = 0; i < gen.checkpositions.size(); ++i)
        cps += (i ? ", " : "") + std::to_string(gen.checkpositions[i]);
      // The minimum is printed as the quota and the maximum as the cap, so 3 and 7 read "3 / 7".
      const std::string upper = std::to_string(gen.minNumberOfUpperLevelGround) + " / " +
                                std::to_string(gen.maxNumberOfUpperLevelGround);
      const std::string higher = std::to_string(gen.minNumberOfHigherLevelGround) + " / " +
                                 std::to_string(gen.maxNumberOfHigherLevelGround);
      std::printf("%3d %12d %14d %16d %-16s %-13s %-13s %d\n", L, gen.maxDistance,
                  gen.numberOfCoins, gen.numberOfEnemies, cps.c_str(), upper.c_str(),
                  higher.c_str(), gen.choosedEnemy);
    }
    // `gen` refers to the removed component from here on and must not be used again in this round.
    engine.remove(gen);
  }
  if (json) {
    w.endArray();
    std::cout << w.str() << "\n";
  }
  return 0;
}

// ---- generate -----------------------------------------------------------------------------

int runGenerate(const LevelsOptions& options) {
  const int L = options.level;
  const level::LayoutFile file = content::generateLayout(L, options.seed);
  const std::string text = level::formatLayoutRecord(*file.record, L, file.seed);
  const std::string& out = options.out;
  // Without --out only the record goes to stdout, so it can be piped or redirected; errors go to
  // stderr.
  if (out.empty()) {
    std::cout << text;
    return 0;
  }
  std::string error;
  if (!level::writeTextFile(out, text, error)) {
    std::cerr << "mirendal levels generate: " << error << "\n";
    return 1;
  }
  return 0;
}

// ---- rebuild ------------------------------------------------------------------------------

/// Rebuilds level L from the records of `folder`; false (after a message) for bad input: no
/// folder, or a record of level L that does not read. Records of other levels are not checked
/// here (`levels check` does that).
bool rebuildFromFolder(const char* tool, int L, const std::filesystem::path& folder,
                       content::RebuiltLevel& out) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "mirendal levels " << tool << ": no records folder " << folder.string() << "\n";
    return false;
  }
  // Levels outside this range are let through, since the command line accepts them. Whether they
  // had a record is then told by `hadRecord` of the rebuilt level.
  if (L >= 1 && L <= content::kLevelCount) {
    level::LayoutFile record;
    std::string error;
    // This first read is made for its error message; the record itself is dropped. The loader
    // below reads the folder again with its log silenced, so a bad record has to be caught here to
    // be explained.
    if (!level::readLayoutRecordFile(level::layoutRecordPath(folder, L), record, error)) {
      std::cerr << "mirendal levels " << tool << ": " << error << "\n";
      return false;
    }
  }
  mir::Engine loader;  // load into a throwaway engine, quietly: only the records are kept
  loader.log().setSink([](std::string_view) {});
  auto levels = content::loadLevelRecords(loader, folder);
  out = content::rebuildLevel(L, std::move(levels));
  return true;
}

// Exits with 2 both when the records cannot be read and when the level had none.
int runRebuild(const LevelsOptions& options) {
  const int L = options.level;
  content::RebuiltLevel level;
  if (!rebuildFromFolder("rebuild", L, recordsFolder(options), level)) return 2;
  const LevelGenerator& g = *level.generator;
  if (options.json) {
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
      // An empty path is shown as (root) here, while the JSON keeps it empty. The temporary
      // strings behind c_str() live until printf returns.
      std::printf("%-28s %-24s %10s %8s\n", p.path.empty() ? "(root)" : p.path.c_str(),
                  p.templateField.c_str(), formatFloatShortest(at.x).c_str(),
                  formatFloatShortest(at.y).c_str());
    }
  }
  // A level without a record is still listed above, so the exit status is what tells a script
  // about it.
  return level.hadRecord ? 0 : 2;
}

// ---- check --------------------------------------------------------------------------------

int runCheck(const LevelsOptions& options) {
  const std::filesystem::path folder =
      options.checkDir.empty() ? level::layoutFolder() : std::filesystem::path(options.checkDir);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::cerr << "mirendal levels check: no folder " << folder.string() << "\n";
    return 2;
  }
  // Every level's record, and any other level_NN.json there, whatever kind of entry it is.
  std::set<std::filesystem::path> files;
  bool anyRecord = false;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 tests only the start of the name, so it is a prefix check.
    if (name.rfind("level_", 0) == 0 && entry.path().extension() == ".json") {
      files.insert(entry.path());
      anyRecord = true;
    }
  }
  // A folder with no record at all gets this one line instead of a "missing" line for each level.
  if (!anyRecord) {
    std::cout << folder.string() << ": no layout records (level_NN.json)\n";
    return 1;
  }
  // Adds the files that ought to be there, so that absent ones are reported as missing. The set
  // keeps a path found both ways once and puts the report in path order.
  for (int L = 1; L <= content::kLevelCount; ++L) files.insert(level::layoutRecordPath(folder, L));
  int problems = 0;
  // Problems go to stdout and the closing summary to stderr, so stdout holds nothing but problems.
  // The count decides the exit status.
  const auto report = [&](const std::filesystem::path& file, const std::string& line) {
    std::cout << file.filename().string() << ": " << line << "\n";
    ++problems;
  };
  for (const auto& file : files) {
    // symlink_status does not follow links, so a dangling link is not called missing; it goes on
    // to the reader, which says why it cannot be read.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
      report(file, "missing");
      continue;
    }
    level::LayoutFile record;
    std::string error;
    if (!level::readLayoutRecordFile(file, record, error)) {
      // Cuts the path and the two characters after it from the front of the message, as `report`
      // prints the file name itself. For data/levels/level_03.json, 25 characters long, the text
      // is kept from position 27. The reader's messages must begin with the path for this to hold:
      // substr throws when the start lies past the end.
      report(file, error.substr(file.string().size() + 2));
      continue;
    }
    // Builds the file name the record's own number would have and compares the two, so a
    // level_03.json holding levelNumber 4 is reported. The content is then checked against the
    // number in the record.
    if (level::layoutRecordPath(folder, record.levelNumber).filename() != file.filename())
      report(file,
             "levelNumber " + std::to_string(record.levelNumber) + " does not match the file name");
    for (const auto& line : level::checkLayoutRecord(*record.record, record.levelNumber))
      report(file, line);
  }
  // The count includes files reported as missing or unreadable.
  std::cerr << files.size() << " records checked, " << problems << " problems\n";
  return problems == 0 ? 0 : 1;
}

// ---- show ---------------------------------------------------------------------------------

// The whole level in the game's pictures, one long PNG: views of one picture's width side by
// side, background layers held still so the views join.
int writeLevelPicture(int L, content::RebuiltLevel& level, const std::string& png) {
  constexpr float kPixelsPerUnit = 40.0f;
  constexpr int kViewWidth = 1600;
  mir::Engine& engine = *level.engine;
  // The bounds start inside out, so the first drawable piece sets all four. If none is found, x0
  // stays above x1, which is the test for an empty level below.
  float x0 = 1e30f;
  float x1 = -1e30f;
  float y0 = 1e30f;
  float y1 = -1e30f;
  for (const auto& p : level.pieces) {
    if (p.templateField.rfind("backgroundObjects", 0) == 0 || p.templateField == "dontMove")
      continue;  // the sky and the invisible walls would only stretch the picture
    const mir::Sprite* sprite = p.object->get<mir::Sprite>();
    const Vec3 at = p.object->position();
    // A piece without a sprite has no size to measure, and one at a far-off or non-finite x would
    // ruin the picture's width.
    if (sprite == nullptr || !std::isfinite(at.x) || std::fabs(at.x) > 1e6f) continue;
    // Positions are sprite centres: a sprite 4 wide at x 10 covers 8 to 12.
    x0 = std::min(x0, at.x - sprite->size().x * 0.5f);
    x1 = std::max(x1, at.x + sprite->size().x * 0.5f);
    y0 = std::min(y0, at.y - sprite->size().y * 0.5f);
    y1 = std::max(y1, at.y + sprite->size().y * 0.5f);
  }
  if (x0 > x1) {
    std::cerr << "mirendal levels show: level " << L << " places nothing to draw\n";
    return 1;
  }
  x0 -= 2.0f;
  x1 += 2.0f;
  y0 -= 1.0f;
  y1 += 4.0f;  // the level end's pylon rises above its volume
  // A level 100 units wide, margins included, becomes 4000 pixels and is drawn in three views,
  // starting at 0, 1600 and 3200.
  const int width = static_cast<int>(std::ceil((x1 - x0) * kPixelsPerUnit));
  const int height = static_cast<int>(std::ceil((y1 - y0) * kPixelsPerUnit));
  mir::Object& eye = engine.createObject("Main Camera");
  // The camera gets half the height in units and the screen the full height in pixels, which comes
  // to about 40 pixels a unit. The view centres below count on that same scale; if the two differ,
  // the views no longer join.
  mir::Camera& camera = eye.add<mir::Camera>((y1 - y0) * 0.5f);
  camera.setBackground({0.1f, 0.1f, 0.12f});
  engine.setScreenSize({static_cast<float>(kViewWidth), static_cast<float>(height)});
  engine.frame(0.0);
  mir::Picture whole;
  whole.width = width;
  whole.height = height;
  // The casts come before the multiplication, so a long picture's byte count is not worked out in
  // int. Pixels that no view fills stay transparent black.
  whole.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u, 0);
  mir::DrawOptions still;
  still.parallax = 0.0f;
  for (int left = 0; left < width; left += kViewWidth) {
    // The middle of the view in world units. With x0 at -2 the first centre is 18, showing -2 to
    // 38, and the second is 58, showing 38 to 78.
    const float centre = x0 + (static_cast<float>(left) + kViewWidth * 0.5f) / kPixelsPerUnit;
    eye.setPosition({centre, (y0 + y1) * 0.5f, -10.0f});
    mir::Picture view;
    std::string error;
    if (!mir::renderOffscreen(engine, view, error, mir::kDefaultFontPath, still)) {
      std::cerr << "mirendal levels show: " << error << "\n";
      return 1;
    }
    // The last view usually reaches past the picture, so only the columns that fit are taken: 800
    // of 1600 at left 3200 in a width of 4000.
    const int columns = std::min(kViewWidth, width - left);
    // Copies row by row because the two pictures have different row lengths. Each pixel takes 4
    // bytes, and the target row is entered at column `left`.
    for (int y = 0; y < height && y < view.height; ++y)
      std::copy_n(view.rgba.begin() + static_cast<std::ptrdiff_t>(y) * view.width * 4, columns * 4,
                  whole.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * width + left) * 4);
  }
  std::string error;
  if (!mir::savePng(whole, png, error)) {
    std::cerr << "mirendal levels show: " << error << "\n";
    return 1;
  }
  std::cerr << "mirendal levels show: wrote " << png << " (" << width << "x" << height << ")\n";
  return 0;
}

// Draws the level as text in two passes over the pieces: the first finds the range of x, the
// second puts one character per piece into a grid of rows. The grid is then printed in strips.
// With --png the picture is made by writeLevelPicture instead.
int runShow(const LevelsOptions& options) {
  const int L = options.level;
  content::RebuiltLevel level;
  if (!rebuildFromFolder("show", L, recordsFolder(options), level)) return 2;
  if (!level.hadRecord) return 2;
  if (!options.png.empty()) return writeLevelPicture(L, level, options.png);

  // Rows, top to bottom: the dontMove pieces; the level end and the body part; then for each
  // height (higher, upper, lower) its enemies, checkpoints, coins and blocks.
  constexpr std::size_t kWalls = 0;
  constexpr std::size_t kEnd = 1;
  // Rows 0 and 1 are the walls and the end; the heights follow at rows 2, 6 and 10, making 14 in
  // all. Within a height the offsets are 0 for enemies, 1 for checkpoints, 2 for coins and 3 for
  // blocks.
  constexpr std::size_t kRowsPerHeight = 4;
  const auto heightOfY = [](float y) -> std::size_t {  // 0 higher, 1 upper, 2 lower
    // The limits belong to the lower side: y 0 counts as upper, and y -2.5 as lower.
    if (y > 0.0f) return 0;
    if (y > -2.5f) return 1;
    return 2;
  };
  int minX = 0;
  int maxX = 0;
  bool any = false;
  for (const auto& p : level.pieces) {
    // Backgrounds must not widen the range, but other pieces count even if they have no character
    // of their own.
    if (p.templateField.rfind("backgroundObjects", 0) == 0) continue;
    const float at = p.object->position().x;
    // The limit also keeps the rounded x within a 32-bit int.
    if (!std::isfinite(at) || std::fabs(at) > 1e9f) continue;  // never placed by a sound record
    const int x = static_cast<int>(std::lround(at));
    // The first piece sets both ends, so a level lying wholly to one side of 0 is not stretched to
    // include it.
    minX = any ? std::min(minX, x) : x;
    maxX = any ? std::max(maxX, x) : x;
    any = true;
  }
  if (!any) {
    std::cout << "level " << L << ": nothing placed\n";
    return 0;
  }
  // Records bound their coordinates, so the picture stays a few thousand columns wide; the
  // width is worked out in 64 bits and checked all the same.
  const std::int64_t span = std::int64_t{maxX} - std::int64_t{minX} + 1;
  constexpr std::int64_t kMaxColumns = 4 * level::kLayoutRecordMaxCoordinate + 1;
  if (span > kMaxColumns) {
    std::cerr << "mirendal levels show: level " << L << " is " << span
              << " columns wide, more than the " << kMaxColumns << " a picture shows\n";
    return 2;
  }
  const auto width = static_cast<std::size_t>(span);
  std::vector<std::string> rows(2 + 3 * kRowsPerHeight, std::string(width, ' '));
  // Needs x within minX to maxX, as the column is x - minX. Two coins in one cell stay 'o', while
  // a coin on another kind of piece in the same row gives '*', which nothing later replaces.
  const auto put = [&](std::size_t row, int x, char c) {
    char& cell = rows[row][static_cast<std::size_t>(x - minX)];
    cell = (cell == ' ' || cell == c) ? c : '*';
  };
  for (const auto& p : level.pieces) {
    const Vec3 at = p.object->position();
    if (!std::isfinite(at.x) || std::fabs(at.x) > 1e9f) continue;
    const int x = static_cast<int>(std::lround(at.x));
    if (x < minX || x > maxX) continue;  // background tiles may reach past the blocks
    const std::string& t = p.templateField;
    const std::size_t base = 2 + heightOfY(at.y) * kRowsPerHeight;
    // The order matters: names with StartGround or EndGround also contain Ground, so the plain
    // test comes last. Pieces that match no branch are not drawn.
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
      // Without an Enemy component the object's mirroring decides, and an unmirrored one counts as
      // facing right.
      const bool right = e != nullptr ? e->faceRight : !p.object->mirrored();
      put(base, x, right ? '>' : '<');
    } else if (t == "completedLevelTrigger")
      put(kEnd, x, 'E');
    else if (t.rfind("osirisBodyParts", 0) == 0)
      put(kEnd, x, 'B');
    else if (t == "dontMove")
      put(kWalls, x, 'D');
  }
  // Only the blocks row, the last of each height, carries the height's name: row 9 gives (9 - 2) %
  // 4 = 3 and 7 / 4 = 1, so "upper". The labels are all 7 characters wide, like the ruler's, to
  // keep the columns aligned.
  const auto rowLabel = [](std::size_t row) -> const char* {
    if (row == kWalls) return "walls  ";
    if (row == kEnd) return "end    ";
    static const char* kHeights[3] = {"higher ", "upper  ", "lower  "};
    return (row - 2) % kRowsPerHeight == 3 ? kHeights[(row - 2) / kRowsPerHeight] : "       ";
  };
  std::printf("level %d: x from %d to %d, killsneeded %d\n", L, minX, maxX,
              level.manager->killsneeded);
  constexpr std::size_t kChunk = 100;
  // A level 250 columns wide is printed as strips of 100, 100 and 50, each with its own ruler.
  for (std::size_t from = 0; from < width; from += kChunk) {
    const std::size_t n = std::min(kChunk, width - from);
    std::string ruler(n, ' ');
    for (std::size_t i = 0; i < n; ++i) {
      const long x = static_cast<long>(from + i) + minX;
      // A label starts in the column it names and is cut at the strip's end. With minX -3 the 0
      // stands at index 3 and the 10 at index 13. Negative tens are marked too, since -10 % 10 is
      // 0.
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

// Parsing happens after this function returns and writes into the options through `o`. The
// returned action holds a copy of the shared pointer, so the Command has to be kept until parsing
// and the run are over.
Command addLevelsCommand(CLI::App& app) {
  auto options = std::make_shared<LevelsOptions>();
  LevelsOptions& o = *options;
  CLI::App* levels = app.add_subcommand(
      "levels", "The level tools. Designers tune the game with them, and tests use them.");
  levels->footer("--dir D reads the records from D instead of data/levels.");
  // Declares the same positional L for a tool, with the tool's own lowest value; the caller
  // decides whether it is required.
  const auto levelNumber = [&o](CLI::App* tool, long long min) {
    return tool->add_option("L", o.level, "the level number")
        ->check(wholeNumber(min, kLevelLimit, "a level number"));
  };

  CLI::App* params =
      levels->add_subcommand("params", "the derived numbers of level L, or of all 25");
  // The callback runs only when L is given. A separate flag is needed because 0 is an accepted
  // level and cannot stand for "all levels".
  levelNumber(params, -kLevelLimit)->each([&o](const std::string&) { o.levelGiven = true; });
  params->add_flag("--json", o.json, "as JSON");

  CLI::App* generate =
      levels->add_subcommand("generate", "a fresh layout record for level L (stdout or file F)");
  levelNumber(generate, 1)->required();
  generate->add_option("--seed", o.seed, "the seed of the record")->required()->check(seedNumber());
  generate->add_option("--out", o.out, "write the record to F")->check(outputFile());

  CLI::App* rebuild =
      levels->add_subcommand("rebuild", "build level L from its record and list every piece");
  levelNumber(rebuild, -kLevelLimit)->required();
  rebuild->add_flag("--json", o.json, "as JSON");
  rebuild->add_option("--dir", o.dir, "the records folder (default data/levels)")
      ->check(pathName());

  CLI::App* check =
      levels->add_subcommand("check", "check every record in DIR (default data/levels)");
  check->add_option("DIR", o.checkDir, "the records folder")->check(pathName());

  CLI::App* show = levels->add_subcommand("show", "a picture of level L");
  levelNumber(show, -kLevelLimit)->required();
  // Writes the same field as rebuild's --dir, which recordsFolder reads for both.
  show->add_option("--dir", o.dir, "the records folder (default data/levels)")->check(pathName());
  show->add_option("--png", o.png,
                   "draw the whole level in the game's pictures into one long PNG file instead")
      ->check(outputFile());

  // Which tool was named is known only after parsing, so the choice is made when the action runs.
  // With no tool named it prints a hint and returns 2.
  return {levels, [=] {
            if (params->parsed()) return runParams(*options);
            if (generate->parsed()) return runGenerate(*options);
            if (rebuild->parsed()) return runRebuild(*options);
            if (check->parsed()) return runCheck(*options);
            if (show->parsed()) return runShow(*options);
            std::cerr << "mirendal levels: which tool? (see mirendal levels --help)\n";
            return 2;
          }};
}

}  // namespace mir::app

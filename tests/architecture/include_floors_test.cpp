// The house points one way: every include of src/ goes down the floors that the architecture
// page lists, and no headers include each other in a circle.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(MIR_SOURCE_DIR);

/// One row of the floor table: a folder (relative to the project, ending in '/') and its floor.
struct Room {
  std::string folder;
  int floor = 0;
};

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The rooms of the "## Floors" table of a page: rows `| N | `src/a/`, `src/b/` | ... |`.
std::vector<Room> parseFloors(const std::string& page) {
  std::vector<Room> rooms;
  std::istringstream lines(page);
  std::string line;
  bool inSection = false;
  const std::regex row(R"(^\|\s*(\d+)\s*\|([^|]*)\|)");
  const std::regex folder(R"(`(src/[^`]*/)`)");
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) {
      inSection = line == "## Floors";
      continue;
    }
    std::smatch m;
    if (!inSection || !std::regex_search(line, m, row)) continue;
    const int floor = std::stoi(m[1].str());
    const std::string cell = m[2].str();
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), folder);
         it != std::sregex_iterator(); ++it)
      rooms.push_back({(*it)[1].str(), floor});
  }
  return rooms;
}

/// The room holding `file` (a path relative to the project): the longest folder that prefixes it.
std::optional<Room> roomOf(const std::vector<Room>& rooms, const std::string& file) {
  std::optional<Room> best;
  for (const Room& r : rooms)
    if (file.rfind(r.folder, 0) == 0 && (!best || r.folder.size() > best->folder.size())) best = r;
  return best;
}

/// A source file and the project files it includes (relative paths, e.g. "src/play/player.h").
struct SourceFile {
  std::string path;
  std::vector<std::string> includes;
};

/// Project includes are written from src/ ("play/player.h"); anything else (system and library
/// headers) is not the house's business.
std::vector<SourceFile> readSources(const fs::path& project) {
  std::vector<SourceFile> files;
  const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const auto& entry : fs::recursive_directory_iterator(project / "src")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    SourceFile file{fs::relative(entry.path(), project).generic_string(), {}};
    std::istringstream lines(readText(entry.path()));
    std::string line;
    while (std::getline(lines, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = "src/" + m[1].str();
      if (fs::exists(project / target)) file.includes.push_back(target);
    }
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return files;
}

/// What breaks the floors: files outside every room, includes that go up or sideways.
std::vector<std::string> floorViolations(const std::vector<Room>& rooms,
                                         const std::vector<SourceFile>& files) {
  std::vector<std::string> out;
  for (const SourceFile& f : files) {
    const std::optional<Room> from = roomOf(rooms, f.path);
    if (!from) {
      out.push_back(f.path + " is in no folder of the floor table");
      continue;
    }
    for (const std::string& target : f.includes) {
      const std::optional<Room> to = roomOf(rooms, target);
      if (!to || to->folder == from->folder) continue;  // a roomless target is reported itself
      if (to->floor < from->floor) continue;
      out.push_back(f.path + " (floor " + std::to_string(from->floor) + ") includes " + target +
                    " (floor " + std::to_string(to->floor) + ")");
    }
  }
  return out;
}

/// The first circle of includes between files, as "a.h -> b.h -> a.h", or "" when there is
/// none. Classes of one folder may know each other through their sources (the engine and its
/// components, the heroine and her weapons); the floors keep every such knot inside one
/// folder, so only headers that include each other are a circle.
std::string findCircle(const std::vector<SourceFile>& files) {
  std::map<std::string, std::set<std::string>> edges;
  for (const SourceFile& f : files) {
    auto& out = edges[f.path];
    for (const std::string& target : f.includes)
      if (target != f.path) out.insert(target);
  }
  enum class Mark { kNone, kOpen, kDone };
  std::map<std::string, Mark> mark;
  std::vector<std::string> path;
  std::string circle;
  std::function<bool(const std::string&)> visit = [&](const std::string& unit) {
    mark[unit] = Mark::kOpen;
    path.push_back(unit);
    for (const std::string& next : edges[unit]) {
      if (mark[next] == Mark::kOpen) {
        auto start = std::find(path.begin(), path.end(), next);
        for (auto it = start; it != path.end(); ++it) circle += *it + " -> ";
        circle += next;
        return true;
      }
      if (mark[next] == Mark::kNone && visit(next)) return true;
    }
    path.pop_back();
    mark[unit] = Mark::kDone;
    return false;
  };
  for (const auto& [unit, _] : edges)
    if (mark[unit] == Mark::kNone && visit(unit)) return circle;
  return "";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "  " + l + "\n";
  return out;
}

}  // namespace

TEST(IncludeFloors, EveryIncludeOfTheSourceGoesDownTheFloorsOfTheArchitecturePage) {
  const std::vector<Room> rooms = parseFloors(readText(kSource / "docs/architecture.md"));
  ASSERT_FALSE(rooms.empty()) << "docs/architecture.md has no floor table";
  const std::vector<SourceFile> files = readSources(kSource);
  ASSERT_FALSE(files.empty());
  const std::vector<std::string> violations = floorViolations(rooms, files);
  EXPECT_TRUE(violations.empty()) << "includes that break the floors:\n" << joined(violations);
  const std::string circle = findCircle(files);
  EXPECT_EQ(circle, "") << "headers that include each other in a circle";
}

// The check itself, on a small house: it must see what it is there to see.
TEST(IncludeFloors, TheCheckSeesUpwardAndSidewaysIncludesRoomlessFilesAndCircles) {
  const std::vector<Room> rooms = parseFloors(
      "# Page\n## Floors\n| floor | folders |\n|---|---|\n| 3 | `src/top/` |\n"
      "| 2 | `src/mid/`, `src/side/` |\n| 2 | `src/mid/deep/` |\n| 1 | `src/low/` |\n"
      "## Next\n| 9 | `src/ignored/` |\n");
  ASSERT_EQ(rooms.size(), 5u);
  EXPECT_EQ(roomOf(rooms, "src/mid/deep/a.h")->folder, "src/mid/deep/");
  EXPECT_EQ(roomOf(rooms, "src/mid/b/a.h")->folder, "src/mid/");
  EXPECT_FALSE(roomOf(rooms, "src/ignored/a.h"));

  const std::vector<SourceFile> files = {
      {"src/top/t.cpp", {"src/mid/m.h", "src/low/l.h"}},  // down: fine
      {"src/mid/m.cpp", {"src/mid/n.h"}},                 // own folder: fine
      {"src/low/l.cpp", {"src/top/t.h"}},                 // up
      {"src/mid/n.cpp", {"src/side/s.h"}},                // sideways on one floor
      {"src/mid/deep/d.cpp", {"src/mid/m.h"}},            // sideways into the enclosing folder
      {"src/other/o.cpp", {}},                            // in no room
  };
  const std::vector<std::string> v = floorViolations(rooms, files);
  ASSERT_EQ(v.size(), 4u) << joined(v);
  EXPECT_EQ(v[0], "src/low/l.cpp (floor 1) includes src/top/t.h (floor 3)");
  EXPECT_EQ(v[1], "src/mid/n.cpp (floor 2) includes src/side/s.h (floor 2)");
  EXPECT_EQ(v[2], "src/mid/deep/d.cpp (floor 2) includes src/mid/m.h (floor 2)");
  EXPECT_EQ(v[3], "src/other/o.cpp is in no folder of the floor table");

  // Headers that include each other are a circle; sources that include each other's headers
  // are not.
  EXPECT_EQ(findCircle({{"src/mid/a.h", {"src/mid/c.h"}},
                        {"src/mid/c.h", {"src/mid/b.h"}},
                        {"src/mid/b.h", {"src/mid/a.h"}}}),
            "src/mid/a.h -> src/mid/c.h -> src/mid/b.h -> src/mid/a.h");
  EXPECT_EQ(findCircle({{"src/mid/a.cpp", {"src/mid/a.h", "src/mid/b.h"}},
                        {"src/mid/b.cpp", {"src/mid/b.h", "src/mid/a.h"}}}),
            "");
}

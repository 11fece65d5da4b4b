// The command run from outside with bad input of every kind: each case ends with a clear
// one-line message and exit 2, never a crash, a hang or a lost save. A good save sits in the
// data folder the whole time and must come out byte for byte unchanged.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "level/layout_record_file.h"
#include "platform/engine/files.h"
#include "support/child_process.h"
#include "support/game_instances.h"

namespace {

namespace fs = std::filesystem;
using test_support::messages;

struct CommandRun {
  int code = -1;
  std::string out;
  std::string err;
};

std::string program() {
  const char* bin = std::getenv("MIRENDAL_BIN");
  return bin != nullptr ? bin : std::string(MIR_TEST_BINARY_DIR) + "/mirendal";
}

std::string readAll(const fs::path& file) {
  std::string text;
  mir::readFile(file, text);
  return text;
}

void writeAll(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::makeTempFolder("mirendal-bad-input");
    data = folder / "data";
    // A good save with some progress in it.
    const CommandRun first = run("play --headless --frames 120 --data-dir " + quoted(data));
    ASSERT_EQ(first.code, 0) << first.err;
    goodSave = readAll(data / "playerData.data");
    ASSERT_FALSE(goodSave.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  static std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

  CommandRun run(const std::string& args, const std::string& env = "") const {
    const fs::path out = folder / "stdout.txt";
    const fs::path err = folder / "stderr.txt";
    const std::string command = env + "'" + program() + "' " + args + " >" + quoted(out) + " 2>" +
                                quoted(err) + " </dev/null";
    const int status = std::system(command.c_str());
    CommandRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readAll(out);
    r.err = readAll(err);
    return r;
  }

  // A records folder holding one level_01.json with `text`.
  fs::path records(const std::string& name, const std::string& text) const {
    const fs::path dir = folder / name;
    fs::create_directories(dir);
    writeAll(dir / "level_01.json", text);
    return dir;
  }

  fs::path folder;
  fs::path data;
  std::string goodSave;
};

TEST_F(BadInput, EveryBadCommandOrFileGetsOneClearLineAndExitTwo) {
  const std::string d = " --data-dir " + quoted(data);
  const std::string play = "play --headless --frames 30" + d;

  // Files of every bad kind.
  const fs::path notAFolder = folder / "plain-file";
  writeAll(notAFolder, "x");
  const fs::path saveIsAFolder = folder / "save-is-a-folder";
  fs::create_directories(saveIsAFolder / "playerData.data");
  const fs::path fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 131 + 7) % 256));
  writeAll(folder / "binary.txt", binary);
  writeAll(folder / "truncated.txt", "0.5 jump press\n1.0 jum");
  std::string millions;
  for (int i = 0; i < 2000000; ++i) millions += "0.5 jump press\n";
  writeAll(folder / "millions.txt", millions);

  const std::string good = readAll(level::layoutRecordPath(level::layoutFolder(), 1));
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  const std::size_t firstX = good.find("\"x\": ");
  ASSERT_NE(firstX, std::string::npos);
  const std::string farX =
      good.substr(0, firstX + 5) + "2000000000" + good.substr(good.find_first_of(",}", firstX + 5));
  const fs::path deep = records("deep", std::string(200000, '['));
  const fs::path binaryRecord = records("binary-record", binary);
  const fs::path truncatedRecord = records("truncated-record", good.substr(0, good.size() / 2));
  const fs::path farRecord = records("far", farX);
  const fs::path hugeDistance =
      records("huge-distance", edited("\"TotalDistance\": ", "\"TotalDistance\": -2147483648"));
  const fs::path twice = records("twice", edited("\"seed\": ", "\"seed\": 1,\n  \"seed\": "));

  // Content folders with a broken settings file, a missing one, and none at all.
  const fs::path content = level::layoutFolder().parent_path();
  const auto contentWith = [&](const std::string& name, const char* settings, const char* text) {
    const fs::path dir = folder / name;
    fs::copy(content, dir, fs::copy_options::recursive);
    if (text != nullptr)
      writeAll(dir / "settings" / settings, text);
    else
      fs::remove(dir / "settings" / settings);
    return "MIRENDAL_CONTENT_DIR=" + quoted(dir) + " ";
  };
  // A content folder with `relative` replaced by `text` (removed when null).
  const auto contentWithFile = [&](const std::string& name, const char* relative,
                                   const std::optional<std::string>& text) {
    const fs::path dir = folder / name;
    fs::copy(content, dir, fs::copy_options::recursive);
    if (text)
      writeAll(dir / relative, *text);
    else
      fs::remove(dir / relative);
    return "MIRENDAL_CONTENT_DIR=" + quoted(dir) + " ";
  };
  const std::string record7 = readAll(level::layoutRecordPath(level::layoutFolder(), 7));
  const std::string cutRecord =
      contentWithFile("cut-record", "levels/level_07.json", record7.substr(0, record7.size() / 2));
  const std::string missingRecord = contentWithFile("missing-record", "levels/level_07.json", {});
  const std::string farRecordContent = contentWithFile("far-record", "levels/level_01.json", farX);
  const std::string servicesNumber =
      contentWithFile("services-number", "settings/services.json", R"({"services":5})");
  const std::string servicesFile = contentWithFile("services-file", "settings/services.json",
                                                   R"({"services":"file:///etc/passwd"})");
  const std::string fillRate = contentWithFile("fill-rate", "settings/services.json",
                                               R"({"services":"local","ads":{"fillRate":1e308}})");
  const std::string brokenSettings = contentWith("broken-settings", "vantry_ids.json", "{");
  const std::string missingSettings = contentWith("missing-settings", "store.json", nullptr);
  const std::string noContent = "MIRENDAL_CONTENT_DIR=" + quoted(folder / "no-content") + " ";

  struct Case {
    std::string args;
    const char* message;
    std::string env = "";
  };
  const Case cases[] = {
      // Absurd numbers.
      {play + " --level -1", "--level"},
      {play + " --level 0", "--level"},
      {play + " --level 26", "--level"},
      {play + " --level 1000000", "--level"},
      {"play --headless --frames -5" + d, "--frames"},
      {"play --headless --frames 9223372036854775807" + d, "--frames"},
      {"play --headless --seconds nan" + d, "--seconds"},
      {"play --headless --seconds 1e300" + d, "--seconds"},
      {"play --headless --seconds -1" + d, "--seconds"},
      {play + " --seed 18446744073709551616", "--seed"},
      {play + " --seed -1", "--seed"},
      {"levels generate 7 --seed 18446744073709551616", "--seed"},
      {"levels show 1000001", "level number"},
      {"save stress --count -5" + d, "--count"},
      // Bad usage.
      {"bogus", "unknown command 'bogus'"},
      {play + " --windowed", "unknown option '--windowed'"},
      {"play --headless" + d + " --frames", "--frames needs a value"},
      {play + " --frames 10", "more than once"},
      {"levels", "which tool?"},
      {"levels unknown", "unknown tool 'unknown'"},
      {"save", "which tool?"},
      // Data folders and save files the game cannot use.
      {"play --headless --data-dir " + quoted(notAFolder), "is not a folder"},
      {"play --headless --data-dir " + quoted(notAFolder / "below"), "is not a folder"},
      {"play --headless --data-dir " + quoted(saveIsAFolder), "is not a regular file"},
      {"save stress --count 1 --data-dir " + quoted(saveIsAFolder), "is not a regular file"},
      {"save inspect " + quoted(saveIsAFolder / "playerData.data"), "save inspect"},
      {"save inspect " + quoted(folder / "missing.data"), "save inspect"},
      {"save inspect " + quoted(fifo), "is not a regular file"},
      {"save inspect " + quoted(folder / "binary.txt"), "is not a player record"},
      // The game's content and its settings files.
      {play, "vantry_ids.json is not a JSON object", brokenSettings},
      {play, "store.json cannot be read", missingSettings},
      {play, "has no levels folder", noContent},
      {play, "level_07.json", cutRecord},
      {play, "level_07.json", missingRecord},
      {play, "level_01.json", farRecordContent},
      {play, "services.json", servicesNumber},
      {play, "services.json", servicesFile},
      {play, "services.json", fillRate},
      // Input scripts.
      {play + " --inputs " + quoted(folder), "is a folder, not a file"},
      {play + " --inputs /dev/zero", "is not a regular file"},
      {play + " --inputs " + quoted(fifo), "is not a regular file"},
      {play + " --inputs " + quoted(folder / "missing.txt"), "cannot be read"},
      {play + " --inputs " + quoted(folder / "binary.txt"), "line 1"},
      {play + " --inputs " + quoted(folder / "truncated.txt"), "line 2"},
      {play + " --inputs " + quoted(folder / "millions.txt"), "is longer than"},
      // Layout records: deep, binary, truncated, out of bounds, repeated members.
      {"levels show 1 --dir " + quoted(deep), "nested deeper than"},
      {"levels rebuild 1 --dir " + quoted(deep), "nested deeper than"},
      {"levels rebuild 1 --dir " + quoted(binaryRecord), "level_01.json"},
      {"levels rebuild 1 --dir " + quoted(truncatedRecord), "level_01.json"},
      {"levels show 1 --dir " + quoted(farRecord), "groundsPositions"},
      {"levels show 1 --dir " + quoted(hugeDistance), "TotalDistance"},
      {"levels rebuild 1 --dir " + quoted(twice), "appears twice"},
      {"levels check " + quoted(folder / "missing"), "no folder"},
      {"levels check " + quoted(notAFolder), "no folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun r = run(c.args, c.env);
    EXPECT_EQ(r.code, 2) << r.err;
    const std::vector<std::string> lines = messages(r.err);
    ASSERT_FALSE(lines.empty()) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(readAll(data / "playerData.data"), goodSave);
  }
  // Nothing was moved aside or left half-written in the good folder (beside the save, the
  // replay of the attempt that made it).
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  // The good run's analytics events wait in their queue file beside the save and the lock
  // file of the folder, its log in mirendal.log (runs refused before they logged anything keep
  // it there) and its last attempt's replay in its folder.
  EXPECT_EQ(names, (std::vector<std::string>{"analytics_queue.jsonl", "mirendal.lock",
                                             "mirendal.log", "playerData.data", "replays"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(data / "replays"), fs::directory_iterator()), 1);
}

// `levels check` counts a record that is missing or is a folder as a problem.
TEST_F(BadInput, LevelsCheckReportsMissingAndUnreadableRecords) {
  const fs::path dir = folder / "records";
  fs::create_directories(dir);
  for (int L = 1; L <= 25; ++L) {
    if (L == 4) continue;
    const fs::path file = level::layoutRecordPath(dir, L);
    if (L == 9)
      fs::create_directories(file);
    else
      fs::copy_file(level::layoutRecordPath(level::layoutFolder(), L), file);
  }
  const CommandRun r = run("levels check " + quoted(dir));
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("level_04.json: missing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("level_09.json: is a folder, not a file"), std::string::npos) << r.out;
  EXPECT_EQ(run("levels check").code, 0);
}

// The level tools build levels in a world of their own: nothing in it is missing.
TEST_F(BadInput, LevelToolsLogNoMissingPieces) {
  for (const char* args : {"levels rebuild 5", "levels show 5", "levels generate 5 --seed 3"}) {
    SCOPED_TRACE(args);
    const CommandRun r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("NULL ERROR"), std::string::npos) << r.err;
  }
}

// SIGTERM ends a run the way closing the window does: the quit save, then exit 0.
TEST_F(BadInput, SigtermQuitsWithTheQuitSave) {
  const fs::path err = folder / "signal-stderr.txt";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string bin = program();
    const std::string dir = data.string();
    std::FILE* e = std::freopen(err.c_str(), "w", stderr);
    if (e == nullptr) _exit(127);
    ::execl(bin.c_str(), bin.c_str(), "play", "--headless", "--verbose", "--seconds", "86400",
            "--data-dir", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until the level is being played (its first save is logged), then ask it to stop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (readAll(err).find("saving number= 0") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(pid, SIGTERM);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = readAll(err);
  EXPECT_NE(log.find("stopped by signal 15"), std::string::npos) << log.substr(log.size() - 500);
  EXPECT_NE(log.find("Finished saving local data before quitting"), std::string::npos);
  EXPECT_NE(readAll(data / "playerData.data"), goodSave);  // the run's progress was kept
}

}  // namespace

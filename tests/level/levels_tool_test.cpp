// `mirendal levels ...`: the tools run as a program, as designers and scripts run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "level/layout_record_file.h"
#include "platform/engine/files.h"

namespace {

namespace fs = std::filesystem;

// Runs the levels tool as a child process and judges it by exit code, standard output and standard
// error. The tests go through one helper that builds the shell command, drains the output and
// returns a ToolRun. Expected text comes from the committed records where a test can compare with
// them, and files that the tests write go into a scratch folder. Exit code 0 stands for success, 1
// for problems found by check, and 2 for the bad arguments or absent records tried here.
struct ToolRun {
  // Stays -1 if the process could not be started or did not exit normally, so it cannot be
  // mistaken for one of the tool's own codes.
  int code = -1;
  std::string out;
  std::string err;
};

// The folder is shared by the tests and kept between runs. A test that checks for a new file
// therefore removes the old one first.
fs::path scratch() {
  const fs::path dir = fs::path(MIR_TEST_BINARY_DIR) / "levels-tool-test";
  fs::create_directories(dir);
  return dir;
}

// MIRENDAL_BIN overrides the program in the build folder. The arguments are passed to the shell as
// they are, so callers put their own quotes around paths.
ToolRun levels(const std::string& args) {
  const char* bin = std::getenv("MIRENDAL_BIN");
  const std::string program = bin != nullptr ? bin : std::string(MIR_TEST_BINARY_DIR) + "/mirendal";
  // One stderr file per test: ctest runs the tests of this file side by side.
  const fs::path errFile =
      scratch() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   ".stderr.txt");
  const std::string command = "'" + program + "' levels " + args + " 2>'" + errFile.string() + "'";
  ToolRun run;
  // The pipe carries standard output only. Standard error goes to a file, which keeps messages out
  // of the JSON that tests parse.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // Called after reading to the end of the output, so the child cannot block on a full pipe. It
  // waits for the child, which means the error file is complete when it is read below.
  const int status = pclose(pipe);
  // pclose returns a wait status, not an exit code; the macros extract the code and set a death by
  // signal apart.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  mir::readFile(errFile, run.err);
  return run;
}

// Returns the raw text, not parsed JSON, so that tests can compare output with it character by
// character.
std::string committed(int L) {
  std::string text;
  mir::readFile(level::layoutRecordPath(level::layoutFolder(), L), text);
  return text;
}

TEST(LevelsTool, ParamsListsTheDerivedNumbers) {
  const ToolRun run = levels("params --json");
  ASSERT_EQ(run.code, 0) << run.err;
  // The ordered variant keeps keys as the tool wrote them. The plain json type would sort them,
  // and the key order check below would mean nothing.
  const auto all = nlohmann::ordered_json::parse(run.out);
  ASSERT_EQ(all.size(), 25u);
  std::vector<std::string> keys;
  // The array counts from 0, so entry 15 is level 16, the first with three checkpoints.
  for (const auto& [k, v] : all[15].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "levelNumber", "maxDistance", "numberOfCoins", "numberOfEnemies",
                      "numberOfCheckPoints", "checkpositions", "minNumberOfUpperLevelGround",
                      "maxNumberOfUpperLevelGround", "minNumberOfHigherLevelGround",
                      "maxNumberOfHigherLevelGround", "choosedEnemy"}));
  EXPECT_EQ(all[15], nlohmann::ordered_json::parse(
                         R"({"levelNumber":16,"maxDistance":320,"numberOfCoins":288,
                             "numberOfEnemies":72,"numberOfCheckPoints":3,
                             "checkpositions":[80,160,208],"minNumberOfUpperLevelGround":12,
                             "maxNumberOfUpperLevelGround":18,"minNumberOfHigherLevelGround":6,
                             "maxNumberOfHigherLevelGround":9,"choosedEnemy":14})"));
  const ToolRun one = levels("params 3");
  EXPECT_EQ(one.code, 0);
  EXPECT_NE(one.out.find("-1, 15"), std::string::npos) << one.out;
  // An argument that is not a number is a usage error, not an empty result.
  EXPECT_EQ(levels("params x").code, 2);
}

TEST(LevelsTool, GenerateWritesTheCommittedRecordFromItsSeed) {
  // The record stores the seed it was generated from, so the test needs no copy of it and keeps
  // working when a level is regenerated with another seed.
  const auto seed = nlohmann::json::parse(committed(7))["seed"].get<std::uint64_t>();
  const ToolRun run = levels("generate 7 --seed " + std::to_string(seed));
  ASSERT_EQ(run.code, 0) << run.err;
  // Compares the full text, so a change in number formatting or key order fails here just like a
  // change in the generated layout.
  EXPECT_EQ(run.out, committed(7));

  const fs::path out = scratch() / "level_07.json";
  // A file left by an earlier run would otherwise let the check pass without anything being
  // written.
  fs::remove(out);
  EXPECT_EQ(
      levels("generate 7 --seed " + std::to_string(seed) + " --out '" + out.string() + "'").code,
      0);
  std::string written;
  EXPECT_TRUE(mir::readFile(out, written));
  EXPECT_EQ(written, committed(7));

  // In turn: no seed, a level below 1, no level, and a seed that is not a number.
  for (const char* bad :
       {"generate 7", "generate 0 --seed 1", "generate --seed 1", "generate 7 --seed x"})
    EXPECT_EQ(levels(bad).code, 2) << bad;
}

TEST(LevelsTool, RebuildListsEveryPieceInPlacementOrder) {
  const ToolRun run = levels("rebuild 1 --json");
  ASSERT_EQ(run.code, 0) << run.err;
  const auto level = nlohmann::ordered_json::parse(run.out);
  EXPECT_EQ(level["levelNumber"], 1);
  EXPECT_EQ(level["killsneeded"], 1);
  EXPECT_EQ(level["CoinsMade"], 10);
  EXPECT_EQ(level["numberOfCreatedEnemies"], 2);
  EXPECT_EQ(level["numberOfCreatedCheckPoint"], 1);
  const auto& pieces = level["pieces"];
  // 3 backgrounds, 17 blocks and triggers of the recorded platform, 7 extra blocks, 10 coins, 2
  // enemies, 1 checkpoint and 3 single pieces make 43.
  ASSERT_EQ(pieces.size(), 43u);
  EXPECT_EQ(pieces[0],
            nlohmann::ordered_json::parse(
                R"({"path":"Backgrounds","template":"backgroundObjects[0]","x":3.1,"y":1.5})"));
  EXPECT_EQ(pieces[3]["path"], "Grounds/LowerBlocks");
  EXPECT_EQ(pieces[3]["template"], "sandStartGround");
  EXPECT_EQ(pieces[4]["path"], "Triggers/LowerLevel");
  // Index 20 follows the 3 backgrounds and the 17 pieces of the first platform, so it is the start
  // of the extra one.
  EXPECT_EQ(pieces[20]["path"], "ExtraBlocks");
  EXPECT_EQ(pieces[42]["template"], "completedLevelTrigger");
  EXPECT_EQ(pieces[42]["path"], "");
  // Floats in their shortest form.
  EXPECT_NE(run.out.find("\"y\": -4.3\n"), std::string::npos);

  // Without --json the listing is text. Enemy kind and body part both have index 5 - 2 = 3.
  const ToolRun text = levels("rebuild 5");
  EXPECT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("enemiesObjects[3]"), std::string::npos);
  EXPECT_NE(text.out.find("osirisBodyParts[3]"), std::string::npos);
}

TEST(LevelsTool, RebuildOfALevelWithoutARecordSaysSoAndBuildsNothing) {
  // The nearest numbers outside the 25 committed levels, one on each side.
  for (const char* L : {"0", "26"}) {
    const ToolRun run = levels(std::string("rebuild ") + L + " --json");
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find(std::string("No layout record for level ") + L), std::string::npos)
        << run.err;
    // Even when the tool fails, standard output is valid JSON with an empty list, so a script can
    // parse it before looking at the exit code.
    EXPECT_TRUE(nlohmann::json::parse(run.out)["pieces"].empty());
  }
  EXPECT_EQ(levels("rebuild L5").code, 2);
}

TEST(LevelsTool, CheckReportsEveryProblemOfEveryRecord) {
  const ToolRun good = levels("check");
  EXPECT_EQ(good.code, 0) << good.out;
  // No output means no problems, which is what lets scripts use check without filtering.
  EXPECT_TRUE(good.out.empty()) << good.out;

  const fs::path dir = scratch() / "broken";
  // Cleared first, because a leftover record would change the number of files reported as missing.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string text = committed(2);
  const std::string from = "\"TotalDistance\": ";
  // The digit goes in front of the existing value, so a length of 30 would read 130: still valid
  // JSON, but no longer in agreement with the layout.
  text.insert(text.find(from) + from.size(), "1");  // a wrong length
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool reads it.
  std::ofstream(dir / "level_02.json") << text;
  // Not parseable at all. The check has to report it and go on to the next level instead of
  // stopping.
  std::ofstream(dir / "level_03.json") << "{";
  std::ofstream(dir / "level_04.json") << committed(5);  // the wrong level's record
  const ToolRun bad = levels("check '" + dir.string() + "'");
  EXPECT_EQ(bad.code, 1);
  std::istringstream lines(bad.out);
  std::vector<std::string> files;
  int missing = 0;  // the other 22 levels have no record here
  for (std::string line; std::getline(lines, line);) {
    // Lines about absent files are only counted; the others are cut at the first colon to the file
    // name. The exact list below therefore also demands one line per broken file.
    if (line.ends_with(": missing"))
      ++missing;
    else
      files.push_back(line.substr(0, line.find(':')));
  }
  EXPECT_EQ(files, (std::vector<std::string>{"level_02.json", "level_03.json", "level_04.json"}))
      << bad.out;
  EXPECT_EQ(missing, 22) << bad.out;
  // A folder that does not exist gives 2, distinct from the 1 for a folder whose records have
  // problems.
  EXPECT_EQ(levels("check /nonexistent-mirendal-levels").code, 2);
}

TEST(LevelsTool, ShowDrawsTheLevel) {
  // The drawing uses one character per block: brackets for the ends and 13 middle blocks make the
  // 15 recorded ones, a space stands for the gap at x = -3, and the extra platform is 5 blocks
  // between brackets.
  const ToolRun run = levels("show 1");
  ASSERT_EQ(run.code, 0) << run.err;
  // Level 1: its platform, the gap, the extra platform; coins, two enemies, the checkpoint.
  EXPECT_NE(run.out.find("[=============] [=====]"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("oooooooooo"), std::string::npos) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '>'), 2 + 1);  // two enemies, the legend
  for (const char c : {'E', 'D', 'F'}) EXPECT_NE(run.out.find(c), std::string::npos) << c;
}

TEST(LevelsTool, ShowPngDrawsTheWholeLevelInOneLongPicture) {
  const fs::path png = scratch() / "level25.png";
  fs::remove(png);
  const ToolRun run = levels("show 25 --png '" + png.string() + "'");
  ASSERT_EQ(run.code, 0) << run.err;
  std::string bytes;
  ASSERT_TRUE(mir::readFile(png, bytes));
  // The header fields read below end at byte 23, so a shorter file has to stop the test here.
  ASSERT_GT(bytes.size(), 24u);
  // The PNG signature. The length is given explicitly so that the bytes are taken as a block of 8
  // rather than as a C string.
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // PNG stores its integers with the high byte first. The width is at offset 16 and the height at
  // offset 20 of the file.
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // The cast prevents sign extension: a byte of 0x80 or more in a signed char would otherwise
    // set the upper bits of v.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  // One long picture: far wider than high, the level's length at 40 pixels a unit.
  EXPECT_GT(be32(16), 10u * be32(20));
  EXPECT_NE(run.err.find("wrote"), std::string::npos) << run.err;
  // The target folder is absent, and the tool must report the failed write through its exit code
  // rather than create the folder or end with 0.
  EXPECT_NE(levels("show 1 --png '" + (scratch() / "missing" / "x.png").string() + "'").code, 0);
}

}  // namespace

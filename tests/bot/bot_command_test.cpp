// `mirendal bot`: the report as JSON, the exit code of a won run and of bad usage, and the
// data folder it was given keeping the record the game saved (the bot itself writes nothing).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

using Result = test_support::Finished;

std::string slurp(const fs::path& file) {
  // A file that can't be opened gives an empty string, which the size check on the picture then
  // fails on. Without the binary flag POSIX still changes no bytes, so the CR and LF in a PNG's
  // first bytes arrive as written.
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class BotCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("MIRENDAL_BIN");
    if (bin == nullptr) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    binary = bin;
    // mkdtemp overwrites the six X's in place, so it needs a writable string. The path goes to
    // folder only after it succeeded.
    std::string pattern = (fs::temp_directory_path() / "mirendal-bot-cmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // TearDown also runs when SetUp skipped the test, and folder is then still empty.
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  Result bot(const std::string& arguments) const {
    std::vector<std::string> args = {binary, "bot"};
    // Callers put single quotes around paths and around the empty --report value, so that each is
    // meant as one word.
    for (std::string& word : test_support::words(arguments)) args.push_back(std::move(word));
    return test_support::run(args);
  }
  std::string binary;
  fs::path folder;
};

TEST_F(BotCommand, ReportsAWonLevelAsJsonWithProgressOnStderr) {
  const Result r =
      bot("--level 1 --json --progress --data-dir '" + (folder / "data").string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only stdout is parsed. A progress line printed there instead of to stderr would make the parse
  // throw and fail the test.
  const auto report = nlohmann::json::parse(r.out);
  EXPECT_TRUE(report.at("allWon").get<bool>());
  ASSERT_EQ(report.at("levels").size(), 1u);
  const auto& level = report.at("levels").at(0);
  EXPECT_EQ(level.at("level"), 1);
  EXPECT_TRUE(level.at("won").get<bool>());
  EXPECT_GE(level.at("kills").get<int>(), level.at("killsNeeded").get<int>());
  // These members are checked for presence only; their values are left open.
  for (const char* member : {"attempts", "deaths", "revives", "paid", "coins", "bonus",
                             "gameSeconds", "wallSeconds", "heroine", "weapon"})
    EXPECT_TRUE(level.contains(member)) << member;
  EXPECT_NE(r.err.find("level  1 won"), std::string::npos) << r.err;
  // The game saved the win in the folder it was given.
  EXPECT_TRUE(fs::exists(folder / "data" / "playerData.data"));
}

TEST_F(BotCommand, RefusesBadUsage) {
  // Among the cases: 5-3 runs backwards, 0-2 starts below level 1, 26 lies past the last level,
  // 25, and one case gives both --level and --levels. Each must end with 2, not the 0 of a won
  // run.
  for (const char* arguments :
       {"--levels 5-3", "--levels 0-2", "--level 26", "--tier w", "--level 2 --levels 1-3",
        "--frobnicate", "--repeat 0", "--repeat -3", "--report ''"}) {
    const Result r = bot(arguments);
    EXPECT_EQ(r.exitCode, 2) << arguments << ": " << r.err;
    EXPECT_NE(r.err.find("mirendal bot"), std::string::npos) << arguments << ": " << r.err;
  }
}

TEST_F(BotCommand, TierStartsOnlyFromAFreshFolder) {
  const std::string data = "'" + (folder / "data").string() + "'";
  // This run must succeed, because the record it saves is what the second run has to refuse.
  ASSERT_EQ(bot("--level 1 --data-dir " + data).exitCode, 0);
  const Result r = bot("--level 1 --tier z --data-dir " + data);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("already holds a record"), std::string::npos) << r.err;
}

TEST_F(BotCommand, RepeatsTheRunWithItsMemoryAndDrawsTheLastOne) {
  const fs::path png = folder / "report.png";
  const fs::path data = folder / "data";
  const Result r = bot("--level 1 --repeat 2 --json --report '" + png.string() + "' --data-dir '" +
                       data.string() + "'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // One document per repetition, each from a fresh start in a folder of its own: the same
  // level with the same coins.
  const auto runs = nlohmann::json::parse(r.out);
  // With --repeat 2 the document is an array of two reports, while a single run prints its report
  // object directly.
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& run : runs) EXPECT_TRUE(run.at("allWon").get<bool>());
  EXPECT_EQ(runs[0].at("levels")[0].at("coins"), runs[1].at("levels")[0].at("coins"));
  EXPECT_TRUE(fs::exists(data / "repetition-1" / "playerData.data"));
  EXPECT_TRUE(fs::exists(data / "repetition-2" / "playerData.data"));
  // The expected text stops before the memory figure, which differs between runs.
  for (const char* line : {"repetition 1 of 2: all won, resident memory ",
                           "repetition 2 of 2: all won, resident memory "})
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  const std::string picture = slurp(png);
  ASSERT_GT(picture.size(), 24u);
  // A PNG file opens with this fixed eight-byte signature.
  EXPECT_EQ(picture.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace

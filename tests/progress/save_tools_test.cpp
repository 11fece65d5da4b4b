// The save tools of the `mirendal` command.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "support/child_process.h"

namespace progress_test {
namespace {

using test_support::mirendalBinary;
using test_support::runToEnd;

// Runs the game's binary as a child process and checks its save subcommands by exit code and
// output. Each test gets its own temporary folder, made in SetUp and removed in TearDown, so
// records written by one run can be read back by the next run in the same test without touching
// another test's files.
class SaveToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = mirendalBinary();
    // The skip returns from SetUp with `folder` still empty, which is why TearDown tests for that
    // before removing anything.
    if (bin.empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mirendal-tools-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name only after this
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  std::pair<int, std::string> run(std::vector<std::string> args) {
    args.insert(args.begin(), bin);
    return runToEnd(args);
  }
  std::string bin;
  std::filesystem::path folder;
};

TEST_F(SaveToolsTest, DefaultsThenInspectShowTheFirstStartRecordInDeclaredOrder) {
  const std::string file = (folder / "first.data").string();
  ASSERT_EQ(run({"save", "defaults", "--out", file}).first, 0);

  const auto [code, out] = run({"save", "inspect", file, "--json"});
  ASSERT_EQ(code, 0);
  // Plain nlohmann::json sorts its keys; the ordered type keeps the printed order that the first
  // and last key checks need. Passing false makes bad JSON a discarded value instead of an
  // exception, so the next assertion can print the output.
  const auto json = nlohmann::ordered_json::parse(out, nullptr, false);
  ASSERT_TRUE(json.is_object()) << out;
  EXPECT_EQ(json.begin().key(), "TotalCoins");
  EXPECT_EQ((--json.end()).key(), "vantryLoginConsent");
  EXPECT_EQ(json.size(), 36u);
  EXPECT_EQ(json["TotalCoins"], 250);
  EXPECT_EQ(json["weaponsInfos"].size(), 18u);
  EXPECT_EQ(json["osirisBodyParts"].begin().key(), "brain");

  const auto [textCode, text] = run({"save", "inspect", file});
  EXPECT_EQ(textCode, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("TotalCoins: 250\n", 0), 0u) << text;
}

TEST_F(SaveToolsTest, StressSavesThroughTheGameManagerIntoTheDataFolder) {
  const auto [code, out] = run({"save", "stress", "--count", "3", "--data-dir", folder.string()});
  ASSERT_EQ(code, 0);
  EXPECT_NE(out.find("3 saves in "), std::string::npos) << out;
  EXPECT_NE(out.find(" saves per second"), std::string::npos) << out;

  const auto [inspectCode, json] =
      run({"save", "inspect", "--data-dir", folder.string(), "--json"});
  ASSERT_EQ(inspectCode, 0);
  const auto record = nlohmann::json::parse(json, nullptr, false);
  EXPECT_EQ(record["totalCollectedCoins"], 6);  // three pickups worth 2
  // The starting 250 coins plus the 6 collected.
  EXPECT_EQ(record["TotalCoins"], 256);
}

TEST_F(SaveToolsTest, UnreadableInputAndBadUsageExitWithTwo) {
  const std::string garbage = (folder / "garbage.data").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // child reads it.
  std::ofstream(garbage) << "not a record";
  const std::vector<std::vector<std::string>> cases = {
      {"save", "inspect", garbage}, {"save", "inspect", (folder / "missing.data").string()},
      {"save", "defaults"},         {"save", "stress", "--count", "many"},
      {"save", "unknown"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(run(args).first, 2);
  }
}

}  // namespace
}  // namespace progress_test

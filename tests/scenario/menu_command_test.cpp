// `mirendal play --headless --menu ...`: a script drives the menus from a first start the way a
// player does, the summary lists the buttons and panels shown, and `mirendal save inspect`
// shows what the run did to the record.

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

class MenuCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("MIRENDAL_BIN");
    if (bin == nullptr) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    binary = bin;
    std::string pattern = (fs::temp_directory_path() / "mirendal-menu-cmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }

  /// Runs `mirendal <arguments>` with the test's data folder.
  Result run(const std::string& arguments) const {
    std::vector<std::string> args = {binary};
    for (std::string& word : test_support::words(arguments)) args.push_back(std::move(word));
    args.insert(args.end(), {"--data-dir", (folder / "data").string()});
    return test_support::run(args);
  }
  std::string script(const std::string& text) const {
    const fs::path file = folder / "inputs.txt";
    std::ofstream(file) << text;
    return "'" + file.string() + "'";
  }

  std::string binary;
  fs::path folder;
};

TEST_F(MenuCommand, AFirstStartClosesTheTutorialBuysKeysAndStartsLevelOne) {
  const std::string inputs = script(
      "# from the first frame of the menu\n"
      "0.1 TutorialClose click\n"
      "0.3 ShopButton click\n"
      "1.2 BuyKeys1 click\n"
      "1.4 YouUnlockedItOk click\n"
      "1.6 MapsButton click\n"
      "2.6 L1 click\n");
  const Result played = run("play --headless --menu --seconds 4 --json --inputs " + inputs);
  ASSERT_EQ(played.exitCode, 0) << played.err;
  EXPECT_EQ(played.err.find("no button"), std::string::npos) << played.err;
  const nlohmann::json summary = nlohmann::json::parse(played.out);
  EXPECT_EQ(summary["scene"], "Levels");
  EXPECT_EQ(summary["level"], 1);
  EXPECT_EQ(summary["state"], "playing");
  EXPECT_EQ(summary["totalLifeKeys"], 4);
  bool pause = false;
  for (const auto& b : summary["buttons"])
    if (b["name"] == "PauseButton") pause = b["label"] == "II" && b["interactable"] == true;
  EXPECT_TRUE(pause) << summary["buttons"].dump();

  const Result inspected = run("save inspect --json");
  ASSERT_EQ(inspected.exitCode, 0) << inspected.err;
  const nlohmann::json record = nlohmann::json::parse(inspected.out);
  EXPECT_EQ(record["finishedBasicTutorial"], true);
  EXPECT_EQ(record["totalLifeKeys"], 4);  // 3 to start with, 1 bought
  // 250 to start with, 100 paid, and what was picked up in the level.
  EXPECT_EQ(record["TotalCoins"].get<int>() - record["totalCollectedCoins"].get<int>(), 150);
  EXPECT_EQ(record["numberOfPlayedGames"], 1);
}

TEST_F(MenuCommand, AMenuRunStaysInTheMenusAndListsWhatIsShown) {
  const Result played = run("play --headless --menu --frames 30 --json");
  ASSERT_EQ(played.exitCode, 0) << played.err;
  const nlohmann::json summary = nlohmann::json::parse(played.out);
  EXPECT_EQ(summary["scene"], "UI");
  EXPECT_EQ(summary["state"], "none");
  EXPECT_EQ(summary["frames"], 30);
  EXPECT_EQ(summary["panels"], nlohmann::json::array({"TutorialPanel1"}));
  const nlohmann::json& buttons = summary["buttons"];
  ASSERT_FALSE(buttons.empty());
  EXPECT_EQ(buttons[0],
            (nlohmann::json{{"name", "PlayButton"}, {"label", "Play"}, {"interactable", false}}));
  bool next = false;
  for (const auto& b : buttons)
    if (b["name"] == "TutorialNext") next = b["interactable"] == true;
  EXPECT_TRUE(next);

  // A menu run is headless, and it starts no level of its own.
  EXPECT_EQ(run("play --menu --frames 1").exitCode, 2);
  EXPECT_EQ(run("play --headless --menu --level 3 --frames 1").exitCode, 2);
}

}  // namespace

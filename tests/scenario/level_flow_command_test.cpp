// `mirendal play --headless --level N ...`: the command runs the game from its first scene into
// the level, applies the input script and ends with the attempt's summary.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/bindings.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

using Result = test_support::Finished;

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PlayCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("MIRENDAL_BIN");
    if (bin == nullptr) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    binary = bin;
    std::string pattern = (fs::temp_directory_path() / "mirendal-play-cmd-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }

  /// Runs `mirendal play --headless` with `arguments` and the data folder `data` (a folder
  /// of its own under the test's folder).
  Result play(const std::string& arguments, const std::string& data = "data") const {
    std::vector<std::string> args = {binary, "play", "--headless", "--data-dir",
                                     (folder / data).string()};
    for (std::string& word : test_support::words(arguments)) args.push_back(std::move(word));
    return test_support::run(args);
  }
  /// A new script file holding `text`, quoted for the shell.
  std::string script(const std::string& text) {
    const fs::path file = folder / ("inputs" + std::to_string(++scripts) + ".txt");
    std::ofstream(file) << text;
    return "'" + file.string() + "'";
  }

  std::string binary;
  fs::path folder;
  int scripts = 0;
};

TEST_F(PlayCommand, PlaysTheScriptInTheLevelAndSummarisesTheAttempt) {
  struct Case {
    std::string arguments;
    const char* scene;
    int level;
    const char* state;
  };
  const Case cases[] = {
      {"--level 1 --seconds 1 --json --inputs " +
           script("# pause half a second in\n0.5 pause click\n"),
       "Levels", 1, "paused"},
      {"--level 2 --frames 30 --json --inputs " +
           script("0.1 pause click\n0.2 ResumeButton click  # back to play\n"),
       "Levels", 2, "playing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = play(c.arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << r.out;
    EXPECT_EQ(json["scene"], c.scene);
    EXPECT_EQ(json["level"], c.level);
    EXPECT_EQ(json["state"], c.state);
    for (const char* member : {"current_kills", "killsneeded", "current_coins", "bonus",
                               "TotalCoins", "totalLifeKeys", "maxLevelReached"})
      EXPECT_TRUE(json[member].is_number_integer()) << member;
    EXPECT_EQ(json["heroine"].is_object(), std::string(c.scene) == "Levels");
  }
}

TEST_F(PlayCommand, WithoutAScriptTheHeroineWalksRight) {
  const Result r = play("--frames 90 --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto json = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(json.is_object()) << r.out;
  EXPECT_EQ(json["level"], 1);
  EXPECT_GT(json["heroine"]["x"].get<double>(), -11.0);
  EXPECT_NE(r.err.find("ran 90 frames headless"), std::string::npos) << r.err;
}

TEST_F(PlayCommand, ALocalRunQueuesTheLevelEventsInTheDataFolderInOrder) {
  const Result r = play("--services local --level 1 --seconds 2 --inputs " +
                        script("0.5 pause click\n0.8 RestartButton click\n"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ifstream queue(folder / "data" / "analytics_queue.jsonl");
  ASSERT_TRUE(queue.is_open());
  std::vector<std::string> events;
  for (std::string line; std::getline(queue, line);) {
    const auto event = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(event.is_object()) << line;
    const std::string name = event["name"].get<std::string>();
    if (name.rfind("Level_", 0) != 0) continue;
    ASSERT_EQ(event["params"][0]["name"], "Level_Name") << line;
    events.push_back(name + " " + event["params"][0]["value"].get<std::string>());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"Level_start L1", "Level_Restart L1"}));
}

// Level 2: she runs into the first pit and comes back with a key at her respawn point, far
// left of the pit. The summary's view tells whether she is on the screen: within a few frames
// of the revive she is, and she stays there standing.
TEST_F(PlayCommand, AfterAKeyReviveTheViewShowsHerWithinAFewFrames) {
  const std::string inputs = script("0 right press\n3 right release\n4 UseKeyButton click\n");
  const auto run = [&](const char* seconds, const std::string& data) {
    const Result r =
        play("--level 2 --seconds " + std::string(seconds) + " --json --inputs " + inputs, data);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
  };
  const auto onScreen = [](const nlohmann::json& s) {
    const double x = s["heroine"]["x"].get<double>();
    const double y = s["heroine"]["y"].get<double>();
    const nlohmann::json& v = s["view"];
    return v["left"].get<double>() < x && x < v["right"].get<double>() &&
           v["bottom"].get<double>() < y && y < v["top"].get<double>();
  };
  const auto dead = run("3.9", "dead");
  ASSERT_TRUE(dead.is_object());
  ASSERT_EQ(dead["state"], "revive offer");
  ASSERT_TRUE(dead["view"].is_object()) << dead;
  EXPECT_GT(dead["view"]["right"].get<double>(), dead["view"]["left"].get<double>());
  EXPECT_GT(dead["view"]["top"].get<double>(), dead["view"]["bottom"].get<double>());

  for (const char* seconds : {"4.05", "6"}) {  // three frames after the click, and two s on
    SCOPED_TRACE(seconds);
    const auto revived = run(seconds, std::string("revived-") + seconds);
    ASSERT_TRUE(revived.is_object());
    EXPECT_EQ(revived["state"], "playing");
    EXPECT_EQ(revived["totalLifeKeys"], dead["totalLifeKeys"].get<int>() - 1);
    EXPECT_LT(revived["heroine"]["x"].get<double>(), dead["view"]["left"].get<double>())
        << "she comes back out of the pit's view";
    EXPECT_TRUE(onScreen(revived)) << revived;
  }
}

TEST_F(PlayCommand, RejectsBadScriptsAndOptions) {
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--inputs " + script("0.5 jump press\n1 jump hold\n"), "line 2"},
      {"--inputs " + script("soon jump press\n"), "line 1"},
      {"--inputs '" + (folder / "missing.txt").string() + "'", "cannot be read"},
      {"--level -1", "--level"},
      // A level without a layout record is refused before anything is played or saved.
      {"--level 0 --frames 10 --json", "--level"},
      {"--level 26", "--level"},
      {"--frames 10 --seconds 1", "not both"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result r = play(c.arguments);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(PlayCommand, TheSameSeedAndInputsGiveTheSameRunLogAndRecord) {
  // Short steps right with an attack after each: she meets the enemies, kills one, is hit and
  // reaches the level end, so the run touches physics, the enemy machine, pickups and saves.
  std::string steps;
  for (int i = 0; i < 12; ++i) {
    const double t = 0.3 * i;
    steps += std::to_string(t) + " right press\n" + std::to_string(t + 0.05) + " right release\n" +
             std::to_string(t + 0.1) + " attack click\n";
  }
  const std::string arguments = "--level 1 --seconds 4 --seed 7 --json --inputs " + script(steps);
  const Result first = play(arguments, "first");
  const Result second = play(arguments, "second");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(first.out, second.out) << "the same summary";
  EXPECT_EQ(nlohmann::json::parse(first.out)["current_kills"], 1) << first.out;
  EXPECT_EQ(first.err, second.err) << "the same log";
  const std::string record = slurp(folder / "first" / "playerData.data");
  EXPECT_FALSE(record.empty());
  EXPECT_EQ(record, slurp(folder / "second" / "playerData.data")) << "the same saved record";
}

// Replays: an attempt recorded with --record-demo (its inputs from a script in
// tests/scenario/replays/) plays back with --play-demo, in a data folder of its own, to the
// recording's summary, log and saved record byte for byte.
TEST_F(PlayCommand, RecordedAttemptsPlayBackToTheSameSummaryLogAndRecord) {
  struct Recording {
    const char* script;
    int level;
    const char* seconds;
  };
  const Recording recordings[] = {
      {"level_01.txt", 1, "9"},
      {"level_25.txt", 25, "10"},
  };
  for (const Recording& r : recordings) {
    SCOPED_TRACE(r.script);
    const fs::path inputs = fs::path(MIR_SOURCE_DIR) / "tests" / "scenario" / "replays" / r.script;
    ASSERT_TRUE(fs::is_regular_file(inputs)) << inputs;
    const std::string name = fs::path(r.script).stem().string();
    const fs::path demo = folder / (name + ".replay");
    const Result recorded = play("--level " + std::to_string(r.level) + " --seconds " + r.seconds +
                                     " --seed 11 --json --inputs '" + inputs.string() +
                                     "' --record-demo '" + demo.string() + "'",
                                 "recorded-" + name);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    ASSERT_TRUE(fs::is_regular_file(demo));
    const Result replayed = play("--json --play-demo '" + demo.string() + "'", "replayed-" + name);
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;

    // The attempt itself went somewhere: she is in the level and gathered coins, so the replay
    // covers movement, pickups and saving.
    const auto summary = nlohmann::json::parse(recorded.out, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << recorded.out;
    EXPECT_EQ(summary["scene"], "Levels");
    EXPECT_EQ(summary["level"], r.level);
    EXPECT_GT(summary["current_coins"].get<int>(), 0) << recorded.out;

    EXPECT_EQ(recorded.out, replayed.out) << "the same summary";
    EXPECT_EQ(recorded.err, replayed.err) << "the same log";
    const std::string record = slurp(folder / ("recorded-" + name) / "playerData.data");
    EXPECT_FALSE(record.empty());
    EXPECT_EQ(record, slurp(folder / ("replayed-" + name) / "playerData.data"))
        << "the same saved record";
    // The recording's data folder keeps the attempt for a problem report.
    EXPECT_EQ(slurp(demo),
              slurp(folder / ("recorded-" + name) / "replays" / "last_attempt.replay"));
  }
}

// A replay starts from the save the recorded run started from, and a playback never replaces a
// save: a data folder that holds one is refused.
TEST_F(PlayCommand, AReplayCarriesItsStartingSaveAndNeverReplacesOne) {
  const std::string inputs = script("0 right press\n1.5 right release\n");
  ASSERT_EQ(play("--level 1 --frames 60", "player").exitCode, 0);  // a save with a game played
  const fs::path demo = folder / "second.replay";
  const Result recorded = play(
      "--level 2 --frames 120 --json --inputs " + inputs + " --record-demo '" + demo.string() + "'",
      "player");
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;

  const std::string saveBefore = slurp(folder / "player" / "playerData.data");
  const Result refused = play("--play-demo '" + demo.string() + "'", "player");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("already holds a save"), std::string::npos) << refused.err;
  EXPECT_EQ(slurp(folder / "player" / "playerData.data"), saveBefore) << "the save is untouched";

  const Result replayed = play("--json --play-demo '" + demo.string() + "'", "elsewhere");
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(recorded.out, replayed.out);
  EXPECT_EQ(slurp(folder / "elsewhere" / "playerData.data"), saveBefore);
}

// A replay another version wrote, or a file that is no replay, is refused with one clear line
// and exit 2, before anything runs.
TEST_F(PlayCommand, ReplaysOfAnotherVersionAndBrokenReplaysAreRefused) {
  const fs::path demo = folder / "mine.replay";
  ASSERT_EQ(play("--level 1 --frames 30 --record-demo '" + demo.string() + "'", "rec").exitCode, 0);
  std::string text = slurp(demo);
  const auto versionAt = text.find("\"version\":\"");
  ASSERT_NE(versionAt, std::string::npos);
  text.insert(versionAt + 11, "0.0.1-old-");
  std::ofstream(folder / "old.replay") << text;
  std::ofstream(folder / "cut.replay") << slurp(demo).substr(0, 200);
  fs::create_directory(folder / "folder.replay");
  // Levels out of the game's range, in the level event or in the header.
  // `from` up to the next comma becomes `to`.
  const auto edited = [&](const std::string& file, const std::string& from, const std::string& to) {
    std::string copy = slurp(demo);
    const std::size_t at = copy.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    copy.replace(at, copy.find_first_of(",]", at + from.size()) - at, to);
    std::ofstream(folder / file) << copy;
  };
  const std::string levelEvent = "\"level\",";
  edited("event-min.replay", levelEvent, "\"level\",-2147483648");
  edited("event-0.replay", levelEvent, "\"level\",0");
  edited("event-26.replay", levelEvent, "\"level\",26");
  edited("event-999.replay", levelEvent, "\"level\",999");
  edited("header-0.replay", "\"level\":", "\"level\":0");
  edited("header-26.replay", "\"level\":", "\"level\":26");

  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"old.replay", "a replay of Mirendal 0.0.1-old-"},
      {"cut.replay", "not a Mirendal replay"},
      {"folder.replay", "not a regular file"},
      {"missing.replay", "no such file"},
      {"event-min.replay", "starts level -2147483648, not a level of the game"},
      {"event-0.replay", "starts level 0, not a level of the game"},
      {"event-26.replay", "starts level 26, not a level of the game"},
      {"event-999.replay", "starts level 999, not a level of the game"},
      {"header-0.replay", "\"level\" 0 is not a level of the game"},
      {"header-26.replay", "\"level\" 26 is not a level of the game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = play("--play-demo '" + (folder / c.file).string() + "'", "out");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(folder / "out" / "playerData.data"));
  }
}

}  // namespace

// A script's physical keys go through the data folder's controls: with jump on K, "key:K"
// jumps, and the replay of that run (whose events hold the game's jump, not the key) plays back
// in a folder with the default controls to the same summary and log, also without the controls
// it carries.
TEST_F(PlayCommand, APhysicalKeyGoesThroughTheControlsAndItsReplayNeedsNone) {
  mir::Bindings rebound = mir::Bindings::defaults();
  rebound.bind(mir::Action::Jump, mir::Device::Keyboard, 0, "K");
  fs::create_directories(folder / "rebound");
  std::ofstream(folder / "rebound" / "controls.json") << rebound.toJson();
  const std::string inputs =
      script("0.2 key:D press\n0.6 key:K click\n1.6 key:K click\n2.4 key:D release\n");
  const fs::path demo = folder / "rebound.replay";
  const Result recorded = play("--level 1 --seconds 3 --seed 11 --json --inputs " + inputs +
                                   " --record-demo '" + demo.string() + "'",
                               "rebound");
  ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
  EXPECT_EQ(recorded.err.find("no button for the scripted action"), std::string::npos)
      << recorded.err;
  nlohmann::json replay = nlohmann::json::parse(slurp(demo), nullptr, false);
  ASSERT_TRUE(replay.is_object());
  const std::string events = replay["events"].dump();
  EXPECT_NE(events.find(R"("key","jump",true)"), std::string::npos) << "the game's jump";
  EXPECT_EQ(events.find("\"K\""), std::string::npos) << "not the key";
  EXPECT_EQ(replay["controls"]["keys"]["jump"][0], "K") << "the run's controls, for the record";

  const Result replayed = play("--json --play-demo '" + demo.string() + "'", "elsewhere");
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(recorded.out, replayed.out);
  EXPECT_EQ(recorded.err, replayed.err);
  // Without its controls the replay plays the same: the game never saw the key.
  replay.erase("controls");
  const fs::path bare = folder / "bare.replay";
  std::ofstream(bare) << replay.dump();
  const Result bareRun = play("--json --play-demo '" + bare.string() + "'", "bare");
  ASSERT_EQ(bareRun.exitCode, 0) << bareRun.err;
  EXPECT_EQ(recorded.out, bareRun.out);

  // With the default controls, K does nothing.
  const Result defaults =
      play("--level 1 --seconds 3 --seed 11 --json --inputs " + inputs, "defaults");
  EXPECT_NE(defaults.err.find("no button for the scripted action 'key:K'"), std::string::npos)
      << defaults.err;
}

// The game against its own server: `mirendal play --headless --services URL` runs against a
// `mirendal serve` child on a loopback port with a temporary SQLite file, and the server then
// holds the run's analytics events, its saved game and the achievements it earned; a problem
// report from the menu reaches it with or without the last attempt's replay.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "../server/server_process.h"
#include "level_flow_world.h"
#include "platform/backend/replay.h"
#include "platform/clients/service_clients.h"
#include "platform/ui/text_input.h"
#include "progress/vantry_ids.h"
#include "server/http_client.h"
#include "services/reports/report_realtimedatabase.h"
#include "support/game_instances.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using server_test::mirendalBinary;
using server_test::runToEnd;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Level 1 won: short runs right with an attack after each fell the level's enemy; at the
// level's end the kill-goal panel is closed and she walks back and on through the end again.
constexpr const char* kWinLevelOne =
    "0.00 right press\n0.05 right release\n0.10 attack click\n"
    "0.30 right press\n0.35 right release\n0.40 attack click\n"
    "0.60 right press\n0.65 right release\n0.70 attack click\n"
    "0.90 right press\n0.95 right release\n1.00 attack click\n"
    "1.20 right press\n1.25 right release\n1.30 attack click\n"
    "1.50 right press\n1.55 right release\n1.60 attack click\n"
    "1.80 right press\n1.85 right release\n1.90 attack click\n"
    "2.10 right press\n2.15 right release\n2.20 attack click\n"
    "2.40 right press\n2.45 right release\n2.50 attack click\n"
    "2.70 right press\n2.75 right release\n2.80 attack click\n"
    "3.00 right press\n3.05 right release\n3.10 attack click\n"
    "3.30 right press\n3.35 right release\n3.40 attack click\n"
    "3.60 right press\n3.65 right release\n3.70 attack click\n"
    "3.90 right press\n3.95 right release\n4.00 attack click\n"
    "4.20 right press\n4.25 right release\n4.30 attack click\n"
    "4.50 right press\n4.55 right release\n4.60 attack click\n"
    "4.80 right press\n4.85 right release\n4.90 attack click\n"
    "5.10 right press\n5.15 right release\n5.20 attack click\n"
    "5.40 right press\n5.45 right release\n5.50 attack click\n"
    "5.70 right press\n5.75 right release\n5.80 attack click\n"
    "6.00 right press\n6.05 right release\n6.10 attack click\n"
    "6.30 right press\n6.35 right release\n6.40 attack click\n"
    "6.60 right press\n6.65 right release\n6.70 attack click\n"
    "6.90 right press\n6.95 right release\n7.00 attack click\n"
    "7.20 right press\n7.25 right release\n7.30 attack click\n"
    "7.50 right press\n7.55 right release\n7.60 attack click\n"
    "7.80 right press\n7.85 right release\n7.90 attack click\n"
    "8.10 right press\n8.15 right release\n8.20 attack click\n"
    "8.40 right press\n8.45 right release\n8.50 attack click\n"
    "8.70 right press\n8.75 right release\n8.80 attack click\n"
    "9.00 KillAllEnemyPanelClose click\n"
    "9.20 left press\n9.80 left release\n"
    "10.00 right press\n12.00 right release\n";

class ServerPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    folder = test::makeTempFolder("mirendal-server-play");
    std::ofstream(folder / "admin") << std::string(48, 'k') << "\n";
    std::ofstream(folder / "win_level_1.txt") << kWinLevelOne;
    // Rate limits off: the runs follow one another far faster than a player's.
    serve = std::make_unique<server_test::ServeProcess>(
        "sqlite:" + (folder / "server.db").string(), (folder / "admin").string(),
        std::vector<std::string>{"--rate-limit", "0"});
    ASSERT_NE(serve->port(), 0) << serve->process().output();
    http = std::make_unique<mir::server::HttpClient>("127.0.0.1", serve->port());
  }
  void TearDown() override {
    http.reset();
    serve.reset();
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }

  /// One headless attempt at level 1 with the winning script in `data`; its summary.
  json playLevelOne(const fs::path& data) {
    const auto [code, out] =
        runToEnd({mirendalBinary(), "play", "--headless", "--services", serve->url(), "--level",
                  "1", "--seconds", "14", "--seed", "11", "--json", "--data-dir", data.string(),
                  "--inputs", (folder / "win_level_1.txt").string()},
                 std::chrono::seconds(120));
    EXPECT_EQ(code, 0) << out;
    return json::parse(out, nullptr, false);
  }
  json playLevelOne() { return playLevelOne(folder / "data"); }

  [[nodiscard]] json adminGet(const std::string& path) const {
    const auto reply = http->request("GET", path, {{"Authorization", "Bearer " + admin()}});
    EXPECT_EQ(reply.status, 200) << path << ": " << reply.body << reply.error;
    return json::parse(reply.body, nullptr, false);
  }
  [[nodiscard]] std::string admin() const { return std::string(48, 'k'); }

  fs::path folder;
  std::unique_ptr<server_test::ServeProcess> serve;
  std::unique_ptr<mir::server::HttpClient> http;
};

TEST_F(ServerPlay, HeadlessRunsLeaveTheirEventsSavedGameAndAchievementsOnTheServer) {
  const std::string warrior = VantryIds::values().achievement_a_warrior;
  // Level 1 has one enemy: the fifth won attempt is the fifth kill, which earns "A Warrior".
  for (int run = 1; run <= 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const json summary = playLevelOne();
    ASSERT_TRUE(summary.is_object());
    ASSERT_EQ(summary["state"], "won") << summary.dump();

    // The account the game made on the server, kept in the data folder.
    const json account =
        json::parse(slurp(folder / "data" / "server_account.json"), nullptr, false);
    ASSERT_TRUE(account.is_object());
    const std::string id = account.value("player_id", "");
    const std::vector<std::pair<std::string, std::string>> bearer = {
        {"Authorization", "Bearer " + account.value("token", "")}};

    // Every attempt's start and win reached the level funnel.
    const json funnel = adminGet("/v1/stats/levels");
    ASSERT_EQ(funnel["levels"].size(), 1u) << funnel.dump();
    EXPECT_EQ(funnel["levels"][0]["level"], "L1");
    EXPECT_EQ(funnel["levels"][0]["starts"], run);
    EXPECT_EQ(funnel["levels"][0]["completions"], run);
    EXPECT_EQ(funnel["levels"][0]["losses"], 0);

    // The cloud slot holds the record the run quit with, byte for byte.
    const auto saved = http->request("GET", "/v1/players/" + id + "/saved-game", bearer);
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_TRUE(saved.body == slurp(folder / "data" / "playerData.data"))
        << "the slot holds " << saved.body.size() << " bytes of another record";
    EXPECT_NE(saved.header("X-Description").find("Saved game at "), std::string::npos);

    const auto unlocked = http->request("GET", "/v1/players/" + id + "/achievements", bearer);
    ASSERT_EQ(unlocked.status, 200);
    const json list = json::parse(unlocked.body, nullptr, false)["achievements"];
    if (run < 5) {
      EXPECT_TRUE(list.empty()) << unlocked.body;
    } else {
      ASSERT_EQ(list.size(), 1u) << unlocked.body;
      EXPECT_EQ(list[0]["id"], warrior);
    }
  }

  // The operator's view of the same funnel.
  const auto [code, out] = runToEnd({mirendalBinary(), "stats", "--server", serve->url(),
                                     "--admin-token-file", (folder / "admin").string()});
  ASSERT_EQ(code, 0) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nL1 +5 +0 +5 +0 )"))) << out;
}

// A run makes its data folder (and the folders above it that are missing) owner-only, and
// every file it keeps there: the save, the account's token, the analytics queue, the log, the
// lock and the last attempt's replay (the push position, kept once a message came, is the push
// client's test).
TEST_F(ServerPlay, TheDataFolderAndEverythingInItAreOwnerOnly) {
  const mode_t oldMask = ::umask(022);  // the usual one, which leaves files readable by all
  const fs::path share = folder / "home" / "share";
  const fs::path data = share / "mirendal";
  const json summary = playLevelOne(data);
  ::umask(oldMask);
  ASSERT_EQ(summary.value("state", ""), "won") << summary.dump();

  const auto mode = [](const fs::path& p) {
    struct stat info {};
    return ::lstat(p.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
  };
  EXPECT_EQ(mode(folder / "home"), 0700u);
  EXPECT_EQ(mode(share), 0700u);
  EXPECT_EQ(mode(data), 0700u);
  std::set<std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    const std::string name = fs::relative(entry.path(), data).string();
    seen.insert(name);
    EXPECT_EQ(mode(entry.path()), entry.is_directory() ? 0700u : 0600u) << name;
  }
  for (const char* kept :
       {"playerData.data", "server_account.json", "analytics_queue.jsonl", "mirendal.log",
        "mirendal.lock", "replays", "replays/last_attempt.replay"})
    EXPECT_EQ(seen.count(kept), 1u) << kept << " was not kept";
}

TEST_F(ServerPlay, AReportFromTheMenuReachesTheServerWithTheReplayThePlayerAttached) {
  ASSERT_EQ(playLevelOne()["state"], "won");
  const fs::path data = folder / "data";
  const std::string replay = slurp(mir::lastAttemptReplayPath(data));
  ASSERT_FALSE(replay.empty());

  // The same player opens the game again, now in-process, on the same data folder's account,
  // save and last attempt.
  level_flow::GameRun run;
  for (const fs::path name : {"server_account.json", "playerData.data", "replays"})
    fs::copy(data / name, run.folder / name, fs::copy_options::recursive);
  mir::ServicesSetting setting;
  std::string error;
  ASSERT_TRUE(setting.choose(serve->url(), error)) << error;
  mir::ServiceClients::install(*run.engine, mir::ServiceClients::make(setting, run.folder));
  ASSERT_TRUE(run.boot());

  const auto send = [&run](const std::string& text, bool attach) {
    EXPECT_TRUE(run.click("ReportButton"));
    if (attach) {
      EXPECT_TRUE(run.click("AttachReplayButton"));
    }
    run.engine->find("ReportInput")->get<mir::TextInput>()->setText(text);
    EXPECT_TRUE(run.click("SendReportButton"));
    // The answer comes over the network: frames run while the wall clock waits for it.
    const mir::Text* notice = run.engine->find("ReportNotice")->get<mir::Text>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (notice->text().empty() && std::chrono::steady_clock::now() < deadline) {
      run.seconds(0.05);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(notice->text(), reportRealtimedatabase::kSentNotice);
  };
  send("The enemy on L1 walks through the wall", true);
  send("No replay with this one", false);

  const json list = adminGet("/v1/reports");
  ASSERT_EQ(list["reports"].size(), 2u) << list.dump();
  const json account = json::parse(slurp(data / "server_account.json"));
  const json& attached = list["reports"][0];
  EXPECT_EQ(attached["player_id"], account["player_id"]);
  EXPECT_EQ(attached["report"]["reportData"], "The enemy on L1 walks through the wall");
  EXPECT_EQ(attached["report"]["playedGames"], 1);
  EXPECT_EQ(attached["replay_bytes"], replay.size());
  const auto stored = http->request("GET", "/v1/reports/" + attached["id"].dump() + "/replay",
                                    {{"Authorization", "Bearer " + admin()}});
  ASSERT_EQ(stored.status, 200);
  EXPECT_TRUE(stored.body == replay) << "the stored replay differs from the attempt's file";

  EXPECT_EQ(list["reports"][1]["replay_bytes"], 0);
  EXPECT_EQ(http->request("GET", "/v1/reports/" + list["reports"][1]["id"].dump() + "/replay",
                          {{"Authorization", "Bearer " + admin()}})
                .status,
            404);
}

}  // namespace

// The game against its own server: `mirendal play --headless --services URL` runs against a
// `mirendal serve` child on a loopback port with a temporary SQLite file, and the server then
// holds the run's analytics events, its saved game and the achievements it earned.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "../server/server_process.h"
#include "progress/vantry_ids.h"
#include "server/http_client.h"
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

  /// One headless attempt at level 1 with the winning script; its summary.
  json playLevelOne() {
    const auto [code, out] =
        runToEnd({mirendalBinary(), "play", "--headless", "--services", serve->url(), "--level",
                  "1", "--seconds", "14", "--seed", "11", "--json", "--data-dir",
                  (folder / "data").string(), "--inputs", (folder / "win_level_1.txt").string()},
                 std::chrono::seconds(120));
    EXPECT_EQ(code, 0) << out;
    return json::parse(out, nullptr, false);
  }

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

}  // namespace

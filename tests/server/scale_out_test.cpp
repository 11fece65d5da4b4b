// Three `mirendal serve` processes on one PostgreSQL behind HAProxy (scripts/scale-out): the
// game's mix through the balancer while one server is killed, a message sent through one server
// waking a long poll held by another, and a caller's rate limit counted across the servers.
// Loopback only; every process the script starts is stopped at the end.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <thread>

#include "server_harness.h"
#include "server_process.h"

namespace server_test {
namespace {

using Clock = std::chrono::steady_clock;

class ScaleOut : public testing::Test {
 protected:
  void SetUp() override {
    if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    folder_ = test::makeTempFolder("mirendal-scale-out");
    // Five requests a second per token over ten seconds, no one-second burst rule in the way:
    // a count that holds however slowly the test's requests go out (within ten seconds).
    const std::string start = "MIRENDAL='" + mirendalBinary() +
                              "' RATE=5 BURST=100000 ADDRESS_RATE=1000 PLAYERS=100 '" +
                              std::string(MIR_SOURCE_DIR) + "/scripts/scale-out' start '" +
                              folder_.string() + "' 3 2>'" + (folder_ / "start.log").string() + "'";
    started_ = true;
    ASSERT_EQ(std::system(start.c_str()), 0) << readAll(folder_ / "start.log");
    if (std::filesystem::exists(folder_ / "skip"))
      GTEST_SKIP() << "scale-out skipped: " << readAll(folder_ / "skip");
    std::string host;
    std::string url = readAll(folder_ / "url");
    url = url.substr(0, url.find('\n'));
    ASSERT_TRUE(mir::server::parseServerUrl(url, host, front_)) << url;
    std::ifstream servers(folder_ / "servers");
    int pid = 0;
    int port = 0;
    while (servers >> pid >> port) servers_.emplace_back(pid, static_cast<unsigned short>(port));
    ASSERT_EQ(servers_.size(), 3u);
    admin_ = readAll(folder_ / "admin-token");
  }
  void TearDown() override {
    if (started_)
      std::system(("'" + std::string(MIR_SOURCE_DIR) + "/scripts/scale-out' stop '" +
                   folder_.string() + "' 2>/dev/null")
                      .c_str());
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  static std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::unique_ptr<mir::server::HttpClient> front() const {
    return std::make_unique<mir::server::HttpClient>("127.0.0.1", front_, std::chrono::seconds(10));
  }
  Player newPlayer() const {
    const auto r = front()->request("POST", "/v1/players");
    EXPECT_EQ(r.status, 201) << r.body << r.error;
    const auto j = json::parse(r.body, nullptr, false);
    if (!j.is_object()) return {};
    return {j.value("player_id", ""), j.value("token", "")};
  }

  std::filesystem::path folder_;
  bool started_ = false;
  unsigned short front_ = 0;
  std::vector<std::pair<int, unsigned short>> servers_;
  std::string admin_;
};

/// A request the game may send again (GET, and a PUT that names the version it replaces): sent
/// again while there is no answer or the balancer had no server for it.
mir::server::HttpReply withRetries(mir::server::HttpClient& http, const std::string& method,
                                   const std::string& target, const Headers& headers,
                                   const std::string& body = {}) {
  mir::server::HttpReply r;
  for (int attempt = 0; attempt < 6; ++attempt) {
    r = http.request(method, target, headers, body);
    if (r.status != 0 && r.status != 502 && r.status != 503) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return r;
}

TEST_F(ScaleOut, MixSurvivesAKilledServerPollsWakeAcrossServersAndRateLimitsAreShared) {
  // Made first: a server gives a new token one second's worth of requests and fills its
  // bucket from there, so by the rate-limit check below each server would pass its share.
  const Player greedy = newPlayer();
  const auto greedyMade = Clock::now();
  // A long poll held by the second server is woken by a message sent through the first.
  const Player listener = newPlayer();
  ASSERT_FALSE(listener.id.empty());
  mir::server::HttpClient second("127.0.0.1", servers_[1].second, std::chrono::seconds(20));
  const auto pollStart = Clock::now();
  auto poll = std::async(std::launch::async, [&] {
    return second.request("GET", "/v1/players/" + listener.id + "/messages?after=0&wait=15",
                          bearer(listener.token));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the poll reaches its server
  mir::server::HttpClient first("127.0.0.1", servers_[0].second);
  const auto sent = first.request("POST", "/v1/messages", bearer(admin_),
                                  R"({"to":")" + listener.id + R"(","title":"Across"})");
  ASSERT_EQ(sent.status, 201) << sent.body;
  const auto polled = poll.get();
  EXPECT_LT(Clock::now() - pollStart, std::chrono::seconds(5)) << "woken by the deadline only";
  ASSERT_EQ(polled.status, 200) << polled.body;
  EXPECT_NE(polled.body.find("Across"), std::string::npos) << polled.body;

  // One caller's requests are counted together, whichever server takes them: of 120 sent at
  // once, the balancer's 50 in ten seconds pass (each server alone would have let all through:
  // their own limits, a backstop at twice the balancer's, allow a burst of 200000).
  {
    std::this_thread::sleep_until(greedyMade + std::chrono::milliseconds(1500));
    auto http = front();
    int passed = 0;
    int limited = 0;
    const auto began = Clock::now();
    for (int i = 0; i < 120; ++i) {
      const auto r =
          http->request("GET", "/v1/players/" + greedy.id + "/achievements", bearer(greedy.token));
      passed += r.status == 200;
      limited += r.status == 429;
    }
    ASSERT_LT(Clock::now() - began, std::chrono::seconds(9)) << "too slow to count in one window";
    std::printf("shared rate limit: %d of 120 passed\n", passed);
    EXPECT_GE(passed, 45);
    EXPECT_LE(passed, 51);
    EXPECT_EQ(passed + limited, 120);
  }

  // The mix through the balancer for about two seconds; the first server is killed after the
  // first half second. Each player stays under its rate.
  constexpr int kClients = 4;
  constexpr int kPlayersEach = 8;  // a round for each player every 8 rounds: under its rate
  struct Slot {
    Player player;
    std::int64_t acknowledged = 0;  ///< the last version a write was answered 200 for
    std::string bytes;              ///< what that write held
  };
  std::vector<Slot> slots;
  for (int i = 0; i < kClients * kPlayersEach; ++i) slots.push_back({newPlayer(), 0, {}});
  std::atomic<int> idempotentFailures{0};
  std::atomic<int> writes{0};
  std::atomic<int> eventBatches{0};
  std::atomic<bool> killed{false};
  const auto end = Clock::now() + std::chrono::seconds(2);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      auto http = front();
      for (int round = 0; Clock::now() < end; ++round) {
        Slot& s = slots[static_cast<std::size_t>(c * kPlayersEach + round % kPlayersEach)];
        const std::string path = "/v1/players/" + s.player.id + "/saved-game";
        const std::string bytes = "save " + std::to_string(c) + "/" + std::to_string(round);
        Headers put = bearer(s.player.token);
        put.emplace_back("X-Played-Seconds", std::to_string(round));
        put.emplace_back("If-Match", "\"" + std::to_string(s.acknowledged) + "\"");
        auto w = withRetries(*http, "PUT", path, put, bytes);
        if (w.status == 409) {
          // A write whose answer was lost and that was sent again: it is in if the slot holds
          // it at the next version.
          const auto now = withRetries(*http, "GET", path, bearer(s.player.token));
          if (now.status == 200 && now.body == bytes &&
              now.header("ETag") == "\"" + std::to_string(s.acknowledged + 1) + "\"")
            w.status = 200;
        }
        if (w.status == 200) {
          ++s.acknowledged;
          s.bytes = bytes;
          ++writes;
        } else {
          ++idempotentFailures;
          ADD_FAILURE() << "PUT " << w.status << " " << w.body << w.error;
        }
        const auto r = withRetries(*http, "GET", path, bearer(s.player.token));
        if (r.status != 200 || r.body != s.bytes) {
          ++idempotentFailures;
          ADD_FAILURE() << "GET " << r.status << " " << r.body << r.error;
        }
        if (withRetries(*http, "GET", "/v1/config", {}).status != 200) ++idempotentFailures;
        // An event batch is not sent again by the balancer: one that reached the killed
        // server may fail, the game's queue keeps it.
        const auto e = http->request("POST", "/v1/events", bearer(s.player.token),
                                     R"([{"name":"Level_start","params":{"Level_Name":"L1"},)"
                                     R"("at":1798127400}])");
        eventBatches += e.status == 200 || e.status == 202;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(::kill(servers_[0].first, SIGKILL), 0);
  killed = true;
  for (auto& t : clients) t.join();

  std::printf("scale-out mix: %d acknowledged writes, %d event batches taken, one server killed\n",
              writes.load(), eventBatches.load());
  EXPECT_EQ(idempotentFailures.load(), 0);
  EXPECT_GT(writes.load(), 20);
  EXPECT_GT(eventBatches.load(), 0);
  // No acknowledged write is lost: every slot holds its last acknowledged version.
  auto http = front();
  for (const Slot& s : slots) {
    const auto r = withRetries(*http, "GET", "/v1/players/" + s.player.id + "/saved-game",
                               bearer(s.player.token));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("ETag"), "\"" + std::to_string(s.acknowledged) + "\"");
    EXPECT_EQ(r.body, s.bytes);
  }
}

}  // namespace
}  // namespace server_test

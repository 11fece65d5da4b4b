// What the server does when callers or its database misbehave: rate limits that hold before a
// token reaches the database, limits on making accounts, storage failures answered (and
// logged) without secrets, and a stalled database that never holds up a health check.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "probe_storage.h"
#include "server/tokens.h"
#include "server_harness.h"

namespace server_test {
namespace {

using namespace std::chrono_literals;
using mir::server::Api;
using mir::server::Request;

/// An API on a probe over a fresh SQLite file, with its limits counted on a clock the test
/// moves.
struct ApiFixture {
  explicit ApiFixture(mir::server::ApiLimits limits) {
    auto inner = mir::server::openStorage(db.url(), 2);
    inner->migrate();
    storage = std::make_unique<ProbeStorage>(std::move(inner));
    limits.clock = [this] { return origin + std::chrono::seconds(seconds.load()); };
    api = std::make_unique<Api>(*storage, mir::server::tokenHash(kAdminToken), limits);
    api->log = [this](const std::string& line) {
      std::lock_guard lock(logMutex);
      log.push_back(line);
    };
  }
  mir::server::Response call(const std::string& method, const std::string& target,
                             const std::string& token = {}, const std::string& client = "1.2.3.4",
                             const std::string& body = {}) {
    Request r;
    r.method = method;
    r.target = target;
    r.client = client;
    if (!token.empty()) r.authorization = "Bearer " + token;
    r.body = body;
    return api->handle(r);
  }
  Player newPlayer(const std::string& client = "9.9.9.9") {
    const auto r = call("POST", "/v1/players", {}, client);
    EXPECT_EQ(r.status, 201) << r.body;
    const auto j = json::parse(r.body);
    return {j.at("player_id"), j.at("token")};
  }

  TestDatabase db{"sqlite"};
  std::unique_ptr<ProbeStorage> storage;
  std::unique_ptr<Api> api;
  const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> seconds{0};
  std::mutex logMutex;
  std::vector<std::string> log;
};

std::string header(const mir::server::Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return v;
  return {};
}

TEST(ServerAbuse, UnknownTokensAreRateLimitedBeforeTheyReachTheDatabase) {
  mir::server::ApiLimits limits;
  limits.requestsPerSecond = 1;
  limits.burst = 5;
  ApiFixture f(limits);
  const Player known = f.newPlayer();
  int unauthorized = 0, limited = 0;
  for (int i = 0; i < 200; ++i) {
    const auto r =
        f.call("GET", "/v1/players/" + known.id + "/achievements", mir::server::randomHex(32));
    unauthorized += r.status == 401;
    limited += r.status == 429;
  }
  EXPECT_EQ(unauthorized, 5);
  EXPECT_EQ(limited, 195);
  EXPECT_EQ(f.storage->tokenLookups.load(), 5);
  // A known token is not held up by its address's guesses.
  f.seconds += 60;
  EXPECT_EQ(f.call("GET", "/v1/players/" + known.id + "/achievements", known.token).status, 200);
}

TEST(ServerAbuse, AccountsAreLimitedPerAddressAndInTotal) {
  mir::server::ApiLimits limits;
  limits.requestsPerSecond = 0;            // only the account limits
  limits.playersPerAddressPerMinute = 12;  // bursts of 2, one more every 5 s
  limits.playersPerMinute = 60;            // bursts of 10, one more every second
  ApiFixture f(limits);
  EXPECT_EQ(f.call("POST", "/v1/players", {}, "10.0.0.1").status, 201);
  EXPECT_EQ(f.call("POST", "/v1/players", {}, "10.0.0.1").status, 201);
  const auto third = f.call("POST", "/v1/players", {}, "10.0.0.1");
  EXPECT_EQ(third.status, 429);
  EXPECT_EQ(header(third, "Retry-After"), "5");
  // Other addresses go on until the total is used up.
  for (int i = 2; i < 10; ++i)
    EXPECT_EQ(f.call("POST", "/v1/players", {}, "10.0.1." + std::to_string(i)).status, 201) << i;
  EXPECT_EQ(f.call("POST", "/v1/players", {}, "10.0.2.1").status, 429);
  f.seconds += 5;
  EXPECT_EQ(f.call("POST", "/v1/players", {}, "10.0.0.1").status, 201);
}

TEST(ServerAbuse, StorageFailuresAreAnsweredAndLoggedWithoutSecrets) {
  ApiFixture f(Harness::noRateLimit());
  const Player p = f.newPlayer();
  f.storage->fault = ProbeStorage::Fault::kError;
  Request put;
  put.method = "PUT";
  put.target = "/v1/players/" + p.id + "/saved-game?secret=QUERY-MARKER";
  put.authorization = "Bearer " + p.token;
  put.playedSeconds = "5";
  put.body = "BODY-MARKER";
  put.client = "1.2.3.4";
  const auto failed = f.api->handle(put);
  EXPECT_EQ(failed.status, 500);
  f.storage->fault = ProbeStorage::Fault::kBusy;
  const auto busy = f.api->handle(put);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(header(busy, "Retry-After"), "1");
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_EQ(f.log[0],
            "storage error: PUT /v1/players/" + p.id + "/saved-game: sqlite: disk I/O error");
  EXPECT_NE(f.log[1].find("did not answer"), std::string::npos) << f.log[1];
  for (const auto& line : f.log) {
    EXPECT_EQ(line.find(p.token), std::string::npos) << line;
    EXPECT_EQ(line.find("MARKER"), std::string::npos) << line;
  }
}

TEST(ServerAbuse, AStalledDatabaseNeverHoldsUpHealthChecks) {
  TestDatabase db("sqlite");
  auto probe = std::make_unique<ProbeStorage>(mir::server::openStorage(db.url(), 2));
  ProbeStorage& storage = *probe;
  Harness server(std::move(probe), Harness::noRateLimit(), kAdminToken, 30s,
                 [](mir::server::HttpServerOptions& o) {
                   o.threads = 2;
                   o.queueTimeout = 300ms;
                 });
  storage.hold();
  // All the threads that may wait on the database do (one connection thread and two
  // workers), and more calls queue behind them.
  std::vector<std::future<mir::server::HttpReply>> stuck;
  for (int i = 0; i < 5; ++i)
    stuck.push_back(std::async(std::launch::async,
                               [&] { return server.client()->request("GET", "/v1/config"); }));
  for (int i = 0; i < 200 && storage.held.load() < 3; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(50ms);  // the other two are queued by now
  ASSERT_EQ(storage.held.load(), 3);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server.client()->request("GET", "/v1/health").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  std::this_thread::sleep_for(400ms);  // the queued calls are past their queue time
  storage.release();
  int served = 0, refused = 0;
  for (auto& f : stuck) {
    const auto r = f.get();
    served += r.status == 200;
    refused += r.status == 503 && r.header("Retry-After") == "1";
  }
  EXPECT_EQ(served, 3);
  EXPECT_EQ(refused, 2);
}

TEST(ServerAbuse, WritesWaitingForTheirCommitHoldNoThread) {
  TestDatabase db("sqlite");
  auto probe = std::make_unique<ProbeStorage>(mir::server::openStorage(db.url(), 2));
  ProbeStorage& storage = *probe;
  auto limits = Harness::noRateLimit();
  limits.playersPerAddressPerMinute = 0;
  Harness server(std::move(probe), limits, kAdminToken, 30s, [](mir::server::HttpServerOptions& o) {
    o.threads = 2;
    o.queueTimeout = 300ms;
  });
  constexpr int kWriters = 8;  // far more than the threads that run calls
  std::vector<std::pair<std::string, std::string>> players;
  for (int i = 0; i < kWriters; ++i) {
    const auto r = server.client()->request("POST", "/v1/players");
    ASSERT_EQ(r.status, 201);
    const auto j = nlohmann::json::parse(r.body);
    players.emplace_back(j.at("player_id"), j.at("token"));
  }
  storage.parkWrites();
  std::vector<std::future<mir::server::HttpReply>> writes;
  for (const auto& [id, token] : players)
    writes.push_back(std::async(std::launch::async, [&, id = id, token = token] {
      return server.client()->request(
          "PUT", "/v1/players/" + id + "/saved-game",
          {{"Authorization", "Bearer " + token}, {"X-Played-Seconds", "7"}}, "save of " + id);
    }));
  for (int i = 0; i < 300 && storage.parked.load() < kWriters; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(storage.parked.load(), kWriters);
  // Every write waits for its commit, and reads are still answered at once, well within the
  // queue time a call waiting for a thread would be refused after.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(server.client()->request("GET", "/v1/config").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
  for (const auto& w : writes)
    EXPECT_EQ(w.wait_for(0s), std::future_status::timeout)
        << "a write was answered before its commit";
  // The commit ends on another thread; each write gets its own answer.
  storage.releaseWrites();
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const auto r = writes[i].get();
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("ETag"), "\"1\"");
    const auto read =
        server.client()->request("GET", "/v1/players/" + players[i].first + "/saved-game",
                                 {{"Authorization", "Bearer " + players[i].second}});
    EXPECT_EQ(read.body, "save of " + players[i].first);
  }
}

}  // namespace
}  // namespace server_test

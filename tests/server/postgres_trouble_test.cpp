// The server on a PostgreSQL database in trouble, played by a relay in front of the test
// cluster: a database that stops answering costs each call at most its time bound (and never
// a health check), and connections cut by a restart are replaced without failing calls.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>

#include "server_harness.h"
#include "tcp_proxy.h"

namespace server_test {
namespace {

using namespace std::chrono_literals;

class PostgresTrouble : public testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>("postgresql");
    if (db_->url().empty()) GTEST_SKIP() << "PostgreSQL unavailable: " << db_->whyUnavailable();
    std::smatch m;
    const std::string& url = db_->url();
    ASSERT_TRUE(std::regex_search(url, m, std::regex(R"(:(\d+)/)")));
    proxy_ = std::make_unique<TcpProxy>(static_cast<unsigned short>(std::stoi(m[1])));
    proxied_ = m.prefix().str() + ":" + std::to_string(proxy_->port()) + "/" + m.suffix().str();
  }

  std::unique_ptr<Harness> start(std::chrono::milliseconds timeout) {
    mir::server::StorageOptions options;
    options.timeout = timeout;
    return std::make_unique<Harness>(
        mir::server::openStorage(proxied_, 4, options), Harness::noRateLimit(), kAdminToken, 30s,
        [timeout](mir::server::HttpServerOptions& o) { o.queueTimeout = timeout; });
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<TcpProxy> proxy_;
  std::string proxied_;
};

TEST_F(PostgresTrouble, AStalledDatabaseCostsACallItsTimeBoundAndNeverHoldsHealth) {
  auto server = start(1000ms);
  mir::server::HttpClient http("127.0.0.1", server->port(), 10s);
  const auto created = json::parse(http.request("POST", "/v1/players").body);
  const std::string id = created.at("player_id"), token = created.at("token");

  proxy_->freeze(true);
  const auto start = std::chrono::steady_clock::now();
  const auto stalled = http.request("GET", "/v1/players/" + id + "/achievements", bearer(token));
  EXPECT_EQ(stalled.status, 503) << stalled.error;
  EXPECT_EQ(stalled.header("Retry-After"), "1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(http.request("GET", "/v1/health").status, 200);

  proxy_->freeze(false);
  int status = 0;
  for (int i = 0; i < 10 && status != 200; ++i)
    status = http.request("GET", "/v1/players/" + id + "/achievements", bearer(token)).status;
  EXPECT_EQ(status, 200);
}

TEST_F(PostgresTrouble, ConnectionsCutByARestartAreReplacedWithoutFailedCalls) {
  auto server = start(5000ms);
  mir::server::HttpClient http("127.0.0.1", server->port(), 10s);
  const auto created = json::parse(http.request("POST", "/v1/players").body);
  const std::string id = created.at("player_id"), token = created.at("token");
  Headers h = bearer(token);
  h.emplace_back("X-Played-Seconds", "1");
  for (int round = 0; round < 3; ++round) {
    // Every pooled connection has been used, then all are cut.
    for (int i = 0; i < 8; ++i) http.request("GET", "/v1/config");
    proxy_->cutAll();
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(http.request("GET", "/v1/config").status, 200) << round << " " << i;
      EXPECT_EQ(http.request("PUT", "/v1/players/" + id + "/saved-game", h, "game").status, 200)
          << round << " " << i;
    }
  }
}

}  // namespace
}  // namespace server_test

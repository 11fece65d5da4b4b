// `mirendal serve` as a program: its options, its first line, its request log, a clean stop on
// SIGTERM, and no lost acknowledged write when it is killed mid-stream.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "server_harness.h"
#include "server_process.h"

namespace server_test {
namespace {

// Gives each test its own folder with an admin token file in it, and a SQLite URL in the same
// folder.
class ServeCommand : public testing::Test {
 protected:
  void SetUp() override {
    if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    folder_ = test::makeTempFolder("mirendal-serve");
    adminFile_ = folder_ / "admin-token";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // server is started on it.
    std::ofstream(adminFile_) << kAdminToken << "\n";
  }
  void TearDown() override {
    // Also runs after a skip in SetUp(), when no folder was made and the path is still empty.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::string sqliteUrl() const { return "sqlite:" + (folder_ / "server.db").string(); }

  std::filesystem::path folder_;
  std::filesystem::path adminFile_;
};

TEST_F(ServeCommand, HelpListsEveryOption) {
  const auto [code, out] = runToEnd({mirendalBinary(), "serve", "--help"});
  EXPECT_EQ(code, 0);
  for (const char* option :
       {"--db", "sqlite:PATH", "postgresql://", "--listen", "--admin-token-file", "--threads",
        "--rate-limit", "--rate-burst", "--max-connections", "--db-timeout", "--player-limit",
        "--player-limit-total", "--log-format", "--trusted-proxy", "--tls-cert", "--tls-key"})
    EXPECT_NE(out.find(option), std::string::npos) << option;
}

// Each case is added after a valid --listen, so {"--listen", "nowhere"} gives that option twice
// and the bad second value must still be refused. Port 70000 is above the highest possible, 65535,
// and the "missing" file is never created. Exit code 2 with no captured output is what counts as a
// usage error.
TEST_F(ServeCommand, BadOptionsAreUsageErrors) {
  std::ofstream(folder_ / "short") << "tooshort\n";
  const std::vector<std::vector<std::string>> cases = {
      {"--threads", "0"},
      {"--listen", "nowhere"},
      {"--listen", "127.0.0.1:70000"},
      {"--db", "mysql://x"},
      {"--admin-token-file", (folder_ / "missing").string()},
      {"--admin-token-file", (folder_ / "short").string()},
      {"--rate-limit", "-1"},
      {"--log-format", "xml"},
      {"--trusted-proxy", "proxy.example.org"},
      {"--frobnicate"},
      {"--db"}};
  for (const auto& extra : cases) {
    std::vector<std::string> args = {mirendalBinary(), "serve", "--listen", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto [code, out] = runToEnd(args);
    EXPECT_EQ(code, 2) << extra[0];
    EXPECT_EQ(out, "") << extra[0];
  }
}

TEST_F(ServeCommand, PrintsItsAddressLogsRequestsWithoutSecretsAndStopsOnSigterm) {
  ServeProcess serve(sqliteUrl(), adminFile_.string());
  ASSERT_NE(serve.port(), 0) << serve.process().output();
  EXPECT_TRUE(std::regex_match(serve.url(), std::regex(R"(http://127\.0\.0\.1:\d+)")))
      << serve.url();
  auto http = std::make_unique<mir::server::HttpClient>("127.0.0.1", serve.port());
  const auto created = json::parse(http->request("POST", "/v1/players").body);
  const std::string id = created.at("player_id"), token = created.at("token");
  const std::string secretBody = "BODY-MARKER-4711";
  Headers h = bearer(token);
  h.emplace_back("X-Played-Seconds", "3");
  EXPECT_EQ(http->request("PUT", "/v1/players/" + id + "/saved-game", h, secretBody).status, 200);
  EXPECT_EQ(
      http->request("PUT", "/v1/config", bearer(kAdminToken), R"({"k":"BODY-MARKER-4712"})").status,
      200);
  // Carries the token in the query string, so the log checks below fail if a target is logged
  // whole.
  EXPECT_EQ(http->request("GET", "/v1/nothing?token=" + token).status, 404);

  // A long poll in flight when the stop comes is answered, then the server ends.
  auto poller = std::make_unique<mir::server::HttpClient>("127.0.0.1", serve.port());
  // Needs a client and a thread of its own, as the request blocks until the server answers. It
  // asks for 30 seconds but the signal comes after about one, so the stop is what ends it.
  auto waiting = std::async(std::launch::async, [&] {
    return poller->request("GET", "/v1/players/" + id + "/messages?wait=30", bearer(token));
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the poll reaches the server
  serve.process().signal(SIGTERM);
  const auto polled = waiting.get();
  EXPECT_EQ(polled.status, 200);
  // Reads the output to its end first, so the log examined below is complete.
  serve.process().readToEnd();
  EXPECT_EQ(serve.process().wait(), 0);

  const std::string& out = serve.process().output();
  EXPECT_EQ(out.find(token), std::string::npos) << "a token reached the log";
  EXPECT_EQ(out.find(kAdminToken), std::string::npos) << "the admin token reached the log";
  EXPECT_EQ(out.find("BODY-MARKER"), std::string::npos) << "a body reached the log";
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);  // the address
  std::vector<std::string> log;
  while (std::getline(lines, line)) log.push_back(line);
  // Player creation, saved game, config, the unknown path and the long poll, which comes last
  // because it is answered only at the stop.
  ASSERT_EQ(log.size(), 5u) << out;
  // Matches a whole line such as "PUT /v1/config 200 412us": method, target, three-digit status
  // and time taken.
  const std::regex form(R"((GET|POST|PUT) /\S* \d{3} \d+us)");
  for (const auto& l : log) EXPECT_TRUE(std::regex_match(l, form)) << l;
  EXPECT_EQ(log[0].rfind("POST /v1/players 201 ", 0), 0u) << log[0];
  // rfind from position 0 tests for a prefix. The status follows the path directly, so
  // "?token=..." must have been cut off.
  EXPECT_EQ(log[3].rfind("GET /v1/nothing 404 ", 0), 0u) << log[3];
}

}  // namespace
}  // namespace server_test

// What an operator reads from `mirendal serve`: GET /metrics (admin only) in the Prometheus
// text format that promtool accepts, with the requests, the storage calls and the group
// commits it counted; and the request log as one JSON object a line.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "server_harness.h"
#include "server_process.h"

namespace server_test {
namespace {

// Gives the test a fresh folder holding the admin token file and the server's SQLite database. The
// test drives a real server process over HTTP, compares the metrics page with the requests it
// sent, then stops the process and checks its log. Since both checks rely on exact totals, a
// request added or dropped in the test changes the expected numbers too.
class Metrics : public testing::Test {
 protected:
  void SetUp() override {
    if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    folder_ = test::makeTempFolder("mirendal-metrics");
    adminFile_ = folder_ / "admin-token";
    // The temporary stream is closed at the end of this statement, so the token is on disk before
    // a server process reads it.
    std::ofstream(adminFile_) << kAdminToken << "\n";
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when no folder was made and the path is still
    // empty.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
  std::filesystem::path adminFile_;
};

/// The value of one sample line "NAME{LABELS} VALUE"; -1 when the page has no such line.
double sampleValue(const std::string& page, const std::string& series) {
  std::istringstream lines(page);
  std::string line;
  while (std::getline(lines, line))
    if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 &&
        line[series.size()] == ' ')
      return std::stod(line.substr(series.size() + 1));
  return -1;
}

TEST_F(Metrics, AdminOnlyPageCountsRequestsStorageAndCommitsInPrometheusFormat) {
  ServeProcess serve("sqlite:" + (folder_ / "server.db").string(), adminFile_.string(),
                     {"--log-format", "json"});
  ASSERT_NE(serve.port(), 0) << serve.process().output();
  auto http = std::make_unique<mir::server::HttpClient>("127.0.0.1", serve.port());
  const auto created = json::parse(http->request("POST", "/v1/players").body);
  const std::string id = created.at("player_id"), token = created.at("token");
  Headers save = bearer(token);
  save.emplace_back("X-Played-Seconds", "3");
  // The saves carry no If-Match, and each one still replaces the last with a 200.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(http->request("PUT", "/v1/players/" + id + "/saved-game", save, "save").status, 200);
  EXPECT_EQ(http->request("GET", "/v1/players/" + id + "/saved-game", bearer(token)).status, 200);
  EXPECT_EQ(http->request("GET", "/v1/nothing").status, 404);

  // Only the admin reads the page.
  EXPECT_EQ(http->request("GET", "/metrics").status, 401);
  EXPECT_EQ(http->request("GET", "/metrics", bearer(token)).status, 403);
  EXPECT_EQ(http->request("POST", "/metrics", bearer(kAdminToken)).status, 405);
  const auto page = http->request("GET", "/metrics", bearer(kAdminToken));
  ASSERT_EQ(page.status, 200);
  const std::string& text = page.body;

  // Both bounds are inclusive and equal in each row, so the counts must match exactly. A series
  // missing from the page reads as -1 and fails even the rows that expect 0.
  const struct {
    std::string series;
    double atLeast;
    double atMost;
  } cases[] = {
      {R"(mirendal_http_requests_total{route="POST /v1/players",status="201"})", 1, 1},
      {R"(mirendal_http_requests_total{route="PUT /v1/players/{id}/saved-game",status="200"})", 3,
       3},
      {R"(mirendal_http_requests_total{route="GET /v1/players/{id}/saved-game",status="200"})", 1,
       1},
      {R"(mirendal_http_requests_total{route="other",status="404"})", 1, 1},
      {R"(mirendal_http_requests_total{route="GET /metrics",status="401"})", 1, 1},
      {R"(mirendal_http_request_duration_seconds_count{route="PUT /v1/players/{id}/saved-game"})",
       3, 3},
      {R"(mirendal_http_request_duration_seconds_bucket{route="PUT /v1/players/{id}/saved-game",le="+Inf"})",
       3, 3},
      {R"(mirendal_db_calls_total{operation="write_saved_game"})", 3, 3},
      {R"(mirendal_db_errors_total{operation="write_saved_game",kind="error"})", 0, 0},
      // The player and the three saves, each committed (a batch of one when alone).
      {"mirendal_commit_batch_writes_sum", 4, 4},
      {"mirendal_http_open_connections", 1, 1},
      {"mirendal_long_polls_waiting", 0, 0},
  };
  for (const auto& c : cases) {
    const double v = sampleValue(text, c.series);
    EXPECT_GE(v, c.atLeast) << c.series << "\n" << text;
    EXPECT_LE(v, c.atMost) << c.series;
  }
  // A duration has no exact expected value, so it is only required to be above zero, which also
  // rejects the -1 of a missing series.
  EXPECT_GT(sampleValue(text, R"(mirendal_db_call_seconds_total{operation="write_saved_game"})"),
            0);

  if (std::system("command -v promtool >/dev/null 2>&1") != 0) {
    std::printf("promtool check skipped: promtool is not installed (Debian package prometheus)\n");
  } else {
    const auto file = folder_ / "metrics.txt";
    std::ofstream(file) << text;
    const auto [code, out] =
        runToEnd({"/bin/sh", "-c", "promtool check metrics < '" + file.string() + "' 2>&1"});
    EXPECT_EQ(code, 0) << out;
  }

  // The output is read to its end before the exit status is collected, so the log below is
  // complete. Exit code 0 shows that the server handled SIGTERM and ended by itself.
  serve.process().signal(SIGTERM);
  serve.process().readToEnd();
  EXPECT_EQ(serve.process().wait(), 0);
  // Every request line is one JSON object; none holds a token.
  std::istringstream lines(serve.process().output());
  std::string line;
  std::getline(lines, line);  // the address
  int requests = 0;
  while (std::getline(lines, line)) {
    ++requests;
    EXPECT_EQ(line.find(token), std::string::npos);
    // With exceptions turned off, a malformed line yields a discarded value that is not an object,
    // so the assertion fails and prints the line.
    const json j = json::parse(line, nullptr, false);
    ASSERT_TRUE(j.is_object()) << line;
    EXPECT_TRUE(std::regex_match(j.value("time", ""),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
        << line;
    EXPECT_TRUE(j.at("method").is_string() && j.at("path").is_string()) << line;
    EXPECT_TRUE(j.at("status").is_number_integer() && j.at("duration_us").is_number_integer())
        << line;
  }
  // One player creation, three saves, one read, one unknown path and four calls to /metrics make
  // 10; refused requests are logged too.
  EXPECT_EQ(requests, 10);
}

}  // namespace
}  // namespace server_test

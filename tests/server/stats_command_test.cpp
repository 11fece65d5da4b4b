// `mirendal stats`: the level funnel of a running server as a table and a PNG chart.

#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include "server_harness.h"
#include "server_process.h"

namespace server_test {
namespace {

// Runs the real binary against an in-process server. The player's token signs the upload, while
// the command reads with the admin token from a file.
TEST(StatsCommand, PrintsTheFunnelAndDrawsIt) {
  if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
  TestDatabase db("sqlite");
  Harness server(db.url());
  auto http = server.client();
  const auto j = json::parse(http->request("POST", "/v1/players").body);
  // L1 has two starts and one win, so its rate is 1/2 = 50.0%. L2 has one start and one loss, so
  // its rate is 0/1 = 0.0%.
  const std::string batch = R"([
    {"name":"Level_start","params":{"Level_Name":"L1"},"at":1},
    {"name":"Level_start","params":{"Level_Name":"L1"},"at":2},
    {"name":"Level_Won","params":{"Level_Name":"L1"},"at":3},
    {"name":"Level_start","params":{"Level_Name":"L2"},"at":4},
    {"name":"Level_Lost","params":{"Level_Name":"L2"},"at":5}])";
  ASSERT_EQ(http->request("POST", "/v1/events", bearer(j.at("token")), batch).status, 200);

  const auto admin = db.folder() / "admin";
  // The temporary stream closes at the end of the statement, so the token is on disk before the
  // command starts.
  std::ofstream(admin) << kAdminToken << "\n";
  const auto png = db.folder() / "funnel.png";
  const auto [code, out] = runToEnd({mirendalBinary(), "stats", "--server", server.url(),
                                     "--admin-token-file", admin.string(), "--png", png.string()});
  ASSERT_EQ(code, 0) << out;
  // The leading newline ties the match to the start of a row, and " +" leaves the column widths
  // free.
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nL1 +2 +0 +1 +0 +50\.0%)"))) << out;
  EXPECT_TRUE(std::regex_search(out, std::regex(R"(\nL2 +1 +0 +0 +1 +0\.0%)"))) << out;
  std::ifstream in(png, std::ios::binary);
  // Filled with zero bytes, so a missing or short file fails the signature comparison below.
  std::string magic(8, '\0');
  in.read(magic.data(), 8);
  EXPECT_EQ(magic, std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(StatsCommand, ReportsARefusedTokenAndAnUnreachableServer) {
  if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
  TestDatabase db("sqlite");
  Harness server(db.url());
  const auto wrong = db.folder() / "wrong";
  std::ofstream(wrong) << std::string(40, 'w') << "\n";
  auto [code, out] = runToEnd(
      {mirendalBinary(), "stats", "--server", server.url(), "--admin-token-file", wrong.string()});
  // Exit code 1 means the server refused or could not be reached; 2, further down, means the
  // options themselves were unusable.
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "");
  // Nothing is expected to listen on loopback port 1, so the connection fails quickly.
  std::tie(code, out) = runToEnd({mirendalBinary(), "stats", "--server", "http://127.0.0.1:1",
                                  "--admin-token-file", wrong.string()});
  EXPECT_EQ(code, 1);
  std::tie(code, out) =
      runToEnd({mirendalBinary(), "stats", "--server", server.url()});  // no token file
  EXPECT_EQ(code, 2);
  std::tie(code, out) = runToEnd(
      {mirendalBinary(), "stats", "--server", "ftp://x", "--admin-token-file", wrong.string()});
  EXPECT_EQ(code, 2);
}

}  // namespace
}  // namespace server_test

// Thousands of random, broken and hostile requests straight into the API: every answer is one
// of the documented statuses with a JSON reason, never a 500, and the data stays usable.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "server_harness.h"

namespace server_test {
namespace {

// Calls Api::handle directly in one thread, with no HTTP layer in between, so methods and bytes
// that an HTTP parser might reject still reach the routing and checks. One real player is made
// first, which lets some random requests pass authorization and change data. Each round then draws
// the fields of a request independently from short lists of good and bad values, and checks the
// status and the shape of the error. Two ordinary calls at the end show that the storage still
// works after all the rounds.
TEST(ApiRandomInput, EveryAnswerIsADocumentedStatus) {
  TestDatabase db("sqlite");
  auto storage = mir::server::openStorage(db.url(), 2);
  storage->migrate();
  mir::server::ApiLimits limits;
  // Zero switches the per-request limit off. With it on, most of the 4000 calls from one client
  // would end in 429 before reaching the code under test.
  limits.requestsPerSecond = 0;
  limits.maxWaitSeconds = 0;  // long polls answer at once here
  mir::server::Api api(*storage, mir::server::tokenHash(kAdminToken), limits);

  mir::server::Request create;
  create.method = "POST";
  create.target = "/v1/players";
  const auto created = json::parse(api.handle(create).body);
  const std::string id = created.at("player_id"), token = created.at("token");

  // The fixed seed gives the same sequence of picks on each run, so a failure can be repeated. The
  // player's id and token still differ between runs.
  std::mt19937 rng(20261224);
  // Returns a copy of the element, not a reference, so the temporary vectors passed below may die
  // at the end of their statement.
  auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
  const std::string methods[] = {"GET", "POST", "PUT", "DELETE", "PATCH", "HEAD", "", "get"};
  const std::string paths[] = {"/v1/health",
                               "/v1/players",
                               "/v1/players/" + id + "/saved-game",
                               "/v1/players/" + id + "/achievements",
                               "/v1/players/" + id + "/achievements/a_1",
                               "/v1/players/" + id + "/messages?after=0&wait=0",
                               "/v1/config",
                               "/v1/events",
                               "/v1/stats/levels",
                               "/v1/reports?after=0",
                               "/v1/reports",
                               "/v1/reports/1/replay",
                               "/v1/messages",
                               "/v1/players/" + id + "/achievements/%00",
                               "/v1//players",
                               "/v1/players/" + id + "/saved-game/../../config",
                               "/v1/reports?after=99999999999999999999",
                               "/v1/players/" + id + "/messages?after=1&after=-3",
                               "",
                               "?",
                               "/v1/config?x"};
  const std::string bodies[] = {
      "",
      "{}",
      "[]",
      "null",
      "{",
      "[{\"name\":\"Level_start\",\"at\":1}]",
      R"({"to":"all","title":"t"})",
      R"({"reportData":"x","maxLevelReached":1,"totalAdsWatched":0,"totalInter":0,"totalReward":0,"coins":0,"playedGames":0,"totalUsedKeys":0,"replay":"QQ=="})",
      R"({"a":1e999})",
      R"({"a":"\ud800"})",
      "\xff\xfe\x00",
      std::string(100, '['),
      R"([{"name":"x","params":{"Level_Name":"L1'; DROP TABLE events; --"},"at":1}])",
      R"({"k":"v"})",
      "\"just a string\"",
      "123456789012345678901234567890"};
  const std::string auths[] = {"",
                               "Bearer " + token,
                               "Bearer " + kAdminToken,
                               "Bearer ",
                               "Bearer " + std::string(64, '0'),
                               "bearer " + token,
                               "Basic x",
                               "Bearer " + token + " extra"};
  // 500 and 503 are left out on purpose. 429 stays in because the limits on making accounts keep
  // their defaults here.
  const std::set<int> documented = {200, 201, 400, 401, 403, 404, 405, 409, 413, 429};

  for (int i = 0; i < 4000; ++i) {
    mir::server::Request r;
    r.method = pick(methods);
    r.target = pick(paths);
    r.body = pick(bodies);
    // The size check also keeps the modulo from dividing by zero. The cut keeps 0 to size - 1
    // bytes, so "{}" becomes "{" or nothing.
    if (rng() % 5 == 0 && !r.body.empty())  // a cut or damaged body
      r.body = r.body.substr(0, rng() % r.body.size());
    r.authorization = pick(auths);
    // Gives -10 to 89, so negative values are tried too. The cast comes before the subtraction
    // because rng() is unsigned: a draw of 3 must give -7, not a huge number.
    if (rng() % 3 == 0) r.playedSeconds = std::to_string(static_cast<int>(rng() % 100) - 10);
    if (rng() % 4 == 0) r.ifMatch = pick(std::vector<std::string>{"\"0\"", "1", "*", "\"x\"", ""});
    if (rng() % 4 == 0) r.description = pick(std::vector<std::string>{"ok", "", "a\nb"});
    r.client = "127.0.0.1";
    const auto answer = api.handle(r);
    ASSERT_TRUE(documented.count(answer.status))
        << answer.status << " for " << r.method << " " << r.target << " " << r.body;
    if (answer.status >= 400) {
      // With exceptions off, a body that is not JSON gives a discarded value, which fails
      // is_object() below and is reported together with the body.
      const auto reason = json::parse(answer.body, nullptr, false);
      ASSERT_TRUE(reason.is_object() && reason.contains("error")) << answer.body;
    }
  }
  // The tables are intact and still answer.
  mir::server::Request stats;
  stats.method = "GET";
  stats.target = "/v1/stats/levels";
  stats.authorization = "Bearer " + kAdminToken;
  EXPECT_EQ(api.handle(stats).status, 200);
  mir::server::Request config;
  config.method = "GET";
  config.target = "/v1/config";
  EXPECT_EQ(api.handle(config).status, 200);
  // Only the type is checked, since a random PUT with the admin token may have replaced the
  // values.
  EXPECT_TRUE(json::parse(api.handle(config).body, nullptr, false).is_object());
}

}  // namespace
}  // namespace server_test

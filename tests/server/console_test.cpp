// What the operator's console stands on: the configuration's history, one player at a glance,
// the level funnel over a time range (on SQLite and on PostgreSQL), and the console's own files
// with their types and safety headers.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "server/console.h"
#include "server/tokens.h"
#include "server_harness.h"

namespace server_test {
namespace {

// These tests check what the operator's console reads through the API, and the console's own
// files. ConsoleApi runs each of its tests once on SQLite and once on PostgreSQL, writing through
// the public routes and reading back through the admin ones. ConsoleFiles builds an Api by hand
// over a migrated SQLite storage and passes requests straight to it. The exact ids, counts and
// empty lists expected here hold only if each test starts with an empty database.
class ConsoleApi : public BackendTest {
 protected:
  // A wrong status is recorded but does not stop the test. Parsing with exceptions off turns a
  // body that is not JSON into a discarded value instead of throwing here.
  json admin(const std::string& target) {
    const auto r = call("GET", target, bearer(kAdminToken));
    EXPECT_EQ(r.status, 200) << target << ": " << r.body;
    return json::parse(r.body, nullptr, false);
  }
  // Both at() calls throw when a field is missing, which ends the test early: nothing after it
  // would work without an id and a token.
  Player newPlayer() {
    const auto j = json::parse(call("POST", "/v1/players").body);
    return {j.at("player_id").get<std::string>(), j.at("token").get<std::string>()};
  }
};

TEST_P(ConsoleApi, EveryConfigurationWriteIsKeptWithWhatItReplaced) {
  const Player p = newPlayer();
  // No token gives 401, while a valid token of a mere player gives 403.
  EXPECT_EQ(call("GET", "/v1/config/history").status, 401);
  EXPECT_EQ(call("GET", "/v1/config/history", bearer(p.token)).status, 403);
  EXPECT_EQ(admin("/v1/config/history"), json::parse(R"({"changes":[]})"));

  // Taken before the first write and cut to whole seconds. The checks on changed_at allow one
  // second below it for rounding and sixty above it for a slow run.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  for (const char* values :
       {R"({"reward_coin":300,"isisy_price":900})", R"({"reward_coin":777,"name":"x \"quoted\""})"})
    ASSERT_EQ(call("PUT", "/v1/config", bearer(kAdminToken), values).status, 200);
  // A refused write changes nothing and leaves no trace.
  ASSERT_EQ(call("PUT", "/v1/config", bearer(kAdminToken), R"({"k":[1]})").status, 400);

  const json changes = admin("/v1/config/history")["changes"];
  ASSERT_EQ(changes.size(), 2u) << changes.dump();
  // Changes come newest first, so index 0 is the second accepted write, with id 2, and index 1 is
  // the first.
  EXPECT_EQ(changes[0]["id"], 2);
  EXPECT_EQ(changes[0]["previous"], json::parse(R"({"reward_coin":300,"isisy_price":900})"));
  // A write replaces the whole configuration and does not merge: isisy_price was in the first
  // write, not in the second, and is gone here.
  EXPECT_EQ(changes[0]["config"], json::parse(R"({"reward_coin":777,"name":"x \"quoted\""})"));
  // Before the first write there was no configuration, and history shows that as an empty object,
  // not null.
  EXPECT_EQ(changes[1]["previous"], json::object());
  EXPECT_GE(changes[1]["changed_at"].get<std::int64_t>(), before - 1);
  EXPECT_LE(changes[1]["changed_at"].get<std::int64_t>(), before + 60);

  // Undoing is writing the previous configuration back: it is one more change.
  ASSERT_EQ(call("PUT", "/v1/config", bearer(kAdminToken), changes[0]["previous"].dump()).status,
            200);
  EXPECT_EQ(json::parse(call("GET", "/v1/config").body), changes[0]["previous"]);
  const json newest = admin("/v1/config/history?limit=1")["changes"];
  ASSERT_EQ(newest.size(), 1u);
  // Id 3 follows directly on 2, so the refused write between them used up no id.
  EXPECT_EQ(newest[0]["id"], 3);
  // Zero and 1001 are numbers out of range, the other two are not numbers. Each is refused with
  // 400, not replaced by a default.
  for (const char* bad : {"limit=0", "limit=1001", "limit=x", "limit="})
    EXPECT_EQ(call("GET", std::string("/v1/config/history?") + bad, bearer(kAdminToken)).status,
              400)
        << bad;
}

TEST_P(ConsoleApi, TheAdminSeesAPlayersSavedGameAchievementsAndMessages) {
  const Player p = newPlayer();
  const Player other = newPlayer();
  const std::string path = "/v1/admin/players/" + p.id;
  EXPECT_EQ(call("GET", path).status, 401);
  EXPECT_EQ(call("GET", path, bearer(p.token)).status, 403);
  // An id that belongs to nobody gives the admin a 404, so a mistyped id can't pass for a player
  // who has no data yet.
  const auto unknown =
      call("GET", "/v1/admin/players/" + std::string(32, 'a'), bearer(kAdminToken));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(json::parse(unknown.body)["error"], "no such player");

  // For a new player all the keys are present: the saved game is null and both lists are empty.
  EXPECT_EQ(admin(path), json::parse(R"({"player_id":")" + p.id +
                                     R"(","saved_game":null,"achievements":[],"messages":[]})"));
  // The saved game's details travel in headers, as the request body is the game's raw bytes.
  Headers h = bearer(p.token);
  h.emplace_back("X-Played-Seconds", "9060");
  h.emplace_back("X-Description", "Saved game at 12/24/2026 16:02:11");
  ASSERT_EQ(call("PUT", "/v1/players/" + p.id + "/saved-game", h, "twelve bytes").status, 200);
  ASSERT_EQ(
      call("POST", "/v1/players/" + p.id + "/achievements/first_blood", bearer(p.token)).status,
      201);
  const json seen = admin(path);
  EXPECT_EQ(seen["saved_game"]["version"], 1);
  EXPECT_EQ(seen["saved_game"]["played_seconds"], 9060);
  EXPECT_EQ(seen["saved_game"]["description"], "Saved game at 12/24/2026 16:02:11");
  // The size is counted from the stored body: "twelve bytes" is 6 letters, a space and 5 letters,
  // 12 in all.
  EXPECT_EQ(seen["saved_game"]["bytes"], 12);
  EXPECT_GT(seen["saved_game"]["updated_at"].get<std::int64_t>(), 0);
  ASSERT_EQ(seen["achievements"].size(), 1u);
  EXPECT_EQ(seen["achievements"][0]["id"], "first_blood");
  // The other player's view is untouched.
  EXPECT_EQ(admin("/v1/admin/players/" + other.id)["saved_game"], nullptr);

  // The messages the player's game reads: its own and those for all, newest first; not the
  // other player's.
  for (const std::string& body :
       {R"({"to":")" + p.id + R"(","title":"first"})",
        std::string(R"({"to":"all","body":"everyone"})"),
        R"({"to":")" + other.id + R"(","title":"not for p"})",
        R"({"to":")" + p.id + R"(","title":"last","data":{"link":"https://example.org/"}})"})
    ASSERT_EQ(call("POST", "/v1/messages", bearer(kAdminToken), body).status, 201) << body;
  // Four messages were posted: "first", the one for all, the other player's, then "last". Dropping
  // the third and reversing the rest gives "last", "everyone", "first".
  const json messages = admin(path)["messages"];
  ASSERT_EQ(messages.size(), 3u) << messages.dump();
  EXPECT_EQ(messages[0]["message"]["title"], "last");
  EXPECT_EQ(messages[0]["message"]["data"]["link"], "https://example.org/");
  EXPECT_EQ(messages[0]["to"], p.id);
  EXPECT_EQ(messages[1]["to"], "all");
  EXPECT_EQ(messages[1]["message"]["body"], "everyone");
  EXPECT_EQ(messages[2]["message"]["title"], "first");
  // Only the order of the ids is checked, not their distance, since the other player's message was
  // posted between these two.
  EXPECT_GT(messages[0]["id"].get<std::int64_t>(), messages[2]["id"].get<std::int64_t>());
  EXPECT_GT(messages[2]["sent_at"].get<std::int64_t>(), 0);
  // The other player gets the message for all and their own, hence 2.
  EXPECT_EQ(admin("/v1/admin/players/" + other.id)["messages"].size(), 2u);
}

TEST_P(ConsoleApi, TheLevelFunnelCountsTheEventsReceivedInATimeRange) {
  const Player p = newPlayer();
  ASSERT_EQ(call("POST", "/v1/events", bearer(p.token),
                 R"([{"name":"Level_start","params":{"Level_Name":"L1"},"at":1},
                     {"name":"Level_Lost","params":{"Level_Name":"L1"},"at":2}])")
                .status,
            200);
  // The events above claim times 1 and 2, just after 1970, but were received now. A range around
  // the present finds them only if the filter goes by the time of receipt.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const json all = admin("/v1/stats/levels");
  ASSERT_EQ(all["levels"].size(), 1u);
  const std::string around =
      "?from=" + std::to_string(now - 60) + "&to=" + std::to_string(now + 60);
  EXPECT_EQ(admin("/v1/stats/levels" + around), all);
  // A range starting a minute ahead, or ending a minute ago, leaves out events received just now.
  // The answer is then an empty array, still with status 200.
  EXPECT_EQ(admin("/v1/stats/levels?from=" + std::to_string(now + 60))["levels"], json::array());
  EXPECT_EQ(admin("/v1/stats/levels?to=" + std::to_string(now - 60))["levels"], json::array());
  for (const char* bad : {"?from=x", "?to=-1", "?from="})
    EXPECT_EQ(call("GET", std::string("/v1/stats/levels") + bad, bearer(kAdminToken)).status, 400)
        << bad;
}

INSTANTIATE_TEST_SUITE_P(Backends, ConsoleApi, testing::Values("sqlite", "postgresql"),
                         backendName);

// The console's files, as the API answers them (no database call is made for them).
class ConsoleFiles : public testing::Test {
 protected:
  // The tables must exist before the Api is used, so migrate() comes first. The Api gets the
  // console's address, and the fixture keeps owning the object.
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>("sqlite");
    storage_ = mir::server::openStorage(db_->url(), 1);
    storage_->migrate();
    api_ = std::make_unique<mir::server::Api>(*storage_, mir::server::tokenHash(kAdminToken),
                                              mir::server::ApiLimits{});
    api_->setConsole(&console_);
  }
  // Calls handle() directly, with no socket or HTTP server between, so the headers checked are
  // those the Api itself sets.
  mir::server::Response get(const std::string& target, const std::string& method = "GET") {
    mir::server::Request r;
    r.method = method;
    r.target = target;
    r.client = "127.0.0.1";
    return api_->handle(r);
  }
  // Names are compared exactly, case included, and the first match wins. A missing header gives an
  // empty string, which is what the Set-Cookie check relies on.
  static std::string header(const mir::server::Response& r, const std::string& name) {
    for (const auto& [n, v] : r.headers)
      if (n == name) return v;
    return {};
  }

  // Members are destroyed in reverse order: the Api goes before the storage it was built on, and
  // the storage before its database.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<mir::server::Storage> storage_;
  std::unique_ptr<mir::server::Api> api_;
  // The first argument is served as config-schema.json, and the second appears as the version in
  // about.json.
  mir::server::Console console_{R"({"keys":[]})", "1.2.3"};
};

TEST_F(ConsoleFiles, EveryFileIsServedWithItsTypeNosniffAndAPolicyWithoutInlineCode) {
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(mir::server::consoleFiles().empty());
  const std::string policy(mir::server::kConsolePolicy);
  // One search rules out both 'unsafe-inline' and 'unsafe-eval'.
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);
  EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
  for (const auto& f : mir::server::consoleFiles()) {
    SCOPED_TRACE(std::string(f.path));
    const auto r = get("/console/" + std::string(f.path));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, f.contentType);
    EXPECT_EQ(r.body, f.bytes);
    EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(header(r, "Content-Security-Policy"), policy);
    EXPECT_TRUE(header(r, "Set-Cookie").empty());
    const std::string text(f.bytes);
    // The first pattern's lookahead accepts a script tag with src= before its closing bracket:
    // <script src="app.js"> passes, a bare <script> fails.
    if (f.path.ends_with(".html")) {
      // Scripts and styles only from files: the policy would refuse inline ones anyway.
      EXPECT_FALSE(std::regex_search(text, std::regex("<script(?![^>]*src=)"))) << text;
      EXPECT_EQ(text.find("<style"), std::string::npos);
      EXPECT_EQ(text.find(" style="), std::string::npos);
      EXPECT_FALSE(std::regex_search(text, std::regex(" on[a-z]+="))) << text;
    }
    if (f.path.ends_with(".js")) {
      // Texts from the database go in as text nodes, never as markup.
      for (const char* sink : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write"})
        EXPECT_EQ(text.find(sink), std::string::npos) << sink;
    }
  }
  // The loop above compares each type with the file table itself, so a wrong entry there would
  // pass. These three are spelled out to catch it.
  const std::map<std::string, std::string> types = {{"index.html", "text/html; charset=utf-8"},
                                                    {"app.js", "text/javascript; charset=utf-8"},
                                                    {"console.css", "text/css; charset=utf-8"}};
  for (const auto& [name, type] : types) EXPECT_EQ(get("/console/" + name).contentType, type);
}

TEST_F(ConsoleFiles, TheIndexTheSchemaAndWhatIsNotThere) {
  const auto index = get("/console/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, get("/console/index.html").body);
  // The redirect adds the slash because a browser resolves relative links against the last one:
  // from /console, "app.js" would mean /app.js.
  const auto moved = get("/console");
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(header(moved, "Location"), "/console/");
  EXPECT_EQ(get("/console/config-schema.json").body, R"({"keys":[]})");
  EXPECT_EQ(json::parse(get("/console/about.json").body)["version"], "1.2.3");
  // An unknown name, a path climbing out of the folder and a real file's name with more after it:
  // none falls back to the index, and even the 404 carries nosniff.
  for (const char* missing : {"/console/nothing.js", "/console/../api.h", "/console/app.js/x"}) {
    const auto r = get(missing);
    EXPECT_EQ(r.status, 404) << missing;
    EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");
  }
  const auto posted = get("/console/", "POST");
  EXPECT_EQ(posted.status, 405);
  EXPECT_EQ(header(posted, "Allow"), "GET");
  // Without a console the paths are unknown, as any other.
  api_->setConsole(nullptr);
  // This check comes last because the Api has no console from here on.
  EXPECT_EQ(get("/console/").status, 404);
}

}  // namespace
}  // namespace server_test

// The server's endpoints over HTTP, on SQLite and on PostgreSQL: main paths, errors and the
// rules of who may call what.

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <atomic>
#include <future>
#include <thread>

#include "server/tokens.h"
#include "server_harness.h"

namespace server_test {
namespace {

// Drives a running server through real HTTP requests, with most tests run once for each database.
// The fixture adds two helpers to BackendTest: newPlayer makes an account, and putGame sends a
// save with the headers under test. Tests usually make a player, send good or bad requests, then
// read the data back to prove what was or was not stored. Calls share the connection in http_,
// which a test must replace after the server has refused a body that is too large. The last tests,
// on rate limits and a missing admin token, start their own SQLite server because they need other
// settings.
class ServerApi : public BackendTest {
 protected:
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  // If the call failed, at() throws on the missing field and the test ends there.
  Player newPlayer() {
    const auto r = call("POST", "/v1/players");
    EXPECT_EQ(r.status, 201) << r.body;
    const auto j = json::parse(r.body);
    return {j.at("player_id").get<std::string>(), j.at("token").get<std::string>()};
  }

  // Without ifMatch no If-Match header is sent, which makes the write unconditional. An empty
  // played leaves X-Played-Seconds out altogether, so a test can tell a missing header from a bad
  // value.
  mir::server::HttpReply putGame(const Player& p, const std::string& bytes,
                                 std::optional<std::string> ifMatch, std::string played = "60",
                                 const std::string& asToken = "") {
    Headers h = bearer(asToken.empty() ? p.token : asToken);
    h.emplace_back("Content-Type", "application/octet-stream");
    if (!played.empty()) h.emplace_back("X-Played-Seconds", played);
    // SavedGameRoundTripWithVersions expects exactly this text back, so change both together.
    h.emplace_back("X-Description", "Saved game at 12/24/2026 16:02:11");
    if (ifMatch) h.emplace_back("If-Match", *ifMatch);
    return call("PUT", "/v1/players/" + p.id + "/saved-game", h, bytes);
  }
};

TEST_P(ServerApi, HealthUnknownPathsAndWrongMethods) {
  auto r = call("GET", "/v1/health");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body), json({{"ok", true}}));

  // These calls carry no token, so a path that does not match must give 404 and not 401. That
  // includes paths of a known form whose id is malformed: "0123" is too short for a player id, and
  // "x" is not a report number.
  for (const char* path : {"/", "/v2/health", "/v1/healthz", "/v1/players/nothex/saved-game",
                           "/v1/players/0123/achievements", "/v1/reports/x/replay"}) {
    r = call("GET", path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(json::parse(r.body).contains("error")) << path;
  }
  // Allow is compared as plain text, so the order of the methods in it matters: "GET, PUT" passes
  // and "PUT, GET" would not.
  const struct {
    const char* method;
    const char* path;
    const char* allow;
  } wrong[] = {{"POST", "/v1/health", "GET"},        {"GET", "/v1/players", "POST"},
               {"DELETE", "/v1/config", "GET, PUT"}, {"GET", "/v1/events", "POST"},
               {"PUT", "/v1/reports", "GET, POST"},  {"GET", "/v1/messages", "POST"}};
  for (const auto& w : wrong) {
    r = call(w.method, w.path);
    EXPECT_EQ(r.status, 405) << w.method << " " << w.path;
    EXPECT_EQ(r.header("Allow"), w.allow) << w.path;
  }
}

TEST_P(ServerApi, PlayersGetRandomTokensThatAreStoredOnlyHashed) {
  const Player a = newPlayer();
  const Player b = newPlayer();
  EXPECT_TRUE(mir::server::isPlayerId(a.id));
  EXPECT_EQ(a.token.size(), 64u);
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a.token, b.token);
  auto& storage = server_->storage();
  EXPECT_EQ(storage.playerForToken(mir::server::tokenHash(a.token)), a.id);
  // Looking up the raw token must find nothing. If it found the player, the stored value would be
  // the token itself and not its hash.
  EXPECT_FALSE(storage.playerForToken(a.token).has_value());
  if (GetParam() == "sqlite") {
    std::string file;
    // Reads each file in the folder, not just the main one, because SQLite can keep recent rows in
    // a journal or write-ahead file beside the database.
    for (const auto& entry : std::filesystem::directory_iterator(db_->folder())) {
      std::ifstream in(entry.path(), std::ios::binary);
      file += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(file.find(a.token), std::string::npos) << "a token is stored in clear";
  }
}

TEST_P(ServerApi, SavedGameRoundTripWithVersions) {
  const Player p = newPlayer();
  auto r = call("GET", "/v1/players/" + p.id + "/saved-game", bearer(p.token));
  EXPECT_EQ(r.status, 404);

  // The explicit length of 12 is needed: without it the string would end at the NUL, after "rec".
  // The NUL and the 0xff byte prove that saves are handled as raw bytes.
  const std::string first("rec\0ord\xff one", 12);
  // Version 0 stands for "no save yet", so this write succeeds only as the first one.
  r = putGame(p, first, "\"0\"");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body).at("version"), 1);
  EXPECT_EQ(r.header("ETag"), "\"1\"");

  r = call("GET", "/v1/players/" + p.id + "/saved-game", bearer(p.token));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, first);
  EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(r.header("ETag"), "\"1\"");
  EXPECT_EQ(r.header("X-Played-Seconds"), "60");
  EXPECT_EQ(r.header("X-Description"), "Saved game at 12/24/2026 16:02:11");

  r = putGame(p, "second", "1", "120");  // the quotes may be left out
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body).at("version"), 2);

  // A device that still holds version 1 is told about version 2 and changes nothing.
  r = putGame(p, "stale", "\"1\"");
  // The refusal carries the current save with its version and played time, so the device can
  // settle the conflict without a second request.
  ASSERT_EQ(r.status, 409);
  EXPECT_EQ(r.body, "second");
  EXPECT_EQ(r.header("ETag"), "\"2\"");
  EXPECT_EQ(r.header("X-Played-Seconds"), "120");
  r = putGame(p, "stale", "\"0\"");
  EXPECT_EQ(r.status, 409);
  // A version ahead of the stored one is refused as well: the check is for equality, not for "at
  // least as new".
  r = putGame(p, "stale", "\"7\"");
  EXPECT_EQ(r.status, 409);

  r = putGame(p, "third", std::nullopt);
  ASSERT_EQ(r.status, 200);
  // Version 3 comes straight after 2, so the three refused writes used up no version numbers.
  EXPECT_EQ(json::parse(r.body).at("version"), 3);
  r = call("GET", "/v1/players/" + p.id + "/saved-game", bearer(p.token));
  EXPECT_EQ(r.body, "third");
}

TEST_P(ServerApi, SavedGameConflictBeforeTheFirstWriteReportsNoSlot) {
  const Player p = newPlayer();
  const auto r = putGame(p, "x", "\"3\"");
  EXPECT_EQ(r.status, 409);
  // The answer names version 0 with an empty body, which is the value a client must send in
  // If-Match to make the first write.
  EXPECT_EQ(r.header("ETag"), "\"0\"");
  EXPECT_TRUE(r.body.empty());
}

TEST_P(ServerApi, SavedGameBadInputAndLimits) {
  const Player p = newPlayer();
  // An empty save is refused rather than stored, so an empty body in a conflict answer can be read
  // as "no save".
  EXPECT_EQ(putGame(p, "", std::nullopt).status, 400);
  EXPECT_EQ(putGame(p, "x", std::nullopt, "").status, 400);
  EXPECT_EQ(putGame(p, "x", std::nullopt, "-1").status, 400);
  // The whole value must be a number; reading the leading 12 and dropping the rest would let this
  // through.
  EXPECT_EQ(putGame(p, "x", std::nullopt, "12s").status, 400);
  EXPECT_EQ(putGame(p, "x", "\"v1\"").status, 400);
  Headers h = bearer(p.token);
  h.emplace_back("X-Played-Seconds", "1");
  // HTTP itself allows a tab inside a header value, so the request arrives whole and it is the
  // server's own check on the description that must refuse it.
  h.emplace_back("X-Description", "line\tbreak");
  EXPECT_EQ(call("PUT", "/v1/players/" + p.id + "/saved-game", h, "x").status, 400);

  // Tests both sides of the limit: 262144 bytes are stored and 262145 are refused.
  EXPECT_EQ(putGame(p, std::string(256 * 1024, 'a'), std::nullopt).status, 200);
  const auto big = putGame(p, std::string(256 * 1024 + 1, 'b'), std::nullopt);
  EXPECT_EQ(big.status, 413);
  http_ = server_->client();  // the server closes a connection after refusing its body
  const auto r = call("GET", "/v1/players/" + p.id + "/saved-game", bearer(p.token));
  EXPECT_EQ(r.body, std::string(256 * 1024, 'a'));
  // Still version 1: neither the bad requests before the good write nor the oversized one after it
  // stored anything.
  EXPECT_EQ(r.header("ETag"), "\"1\"");
}

// What one database could not store the same way (bytes that are not UTF-8 in a text, a NUL
// inside one) is refused on both, and what they can is returned byte for byte.
TEST_P(ServerApi, TextsAreStoredAsSentOrRefusedOnEveryDatabase) {
  const Player p = newPlayer();
  Headers h = bearer(p.token);
  h.emplace_back("X-Played-Seconds", "1");
  const std::string good = "Sauvegard\xC3\xA9 \xE2\x9C\x93";
  // Copied from h, which stays without a description, so each request carries exactly one
  // X-Description.
  Headers withGood = h;
  withGood.emplace_back("X-Description", good);
  ASSERT_EQ(call("PUT", "/v1/players/" + p.id + "/saved-game", withGood, "g").status, 200);
  EXPECT_EQ(
      call("GET", "/v1/players/" + p.id + "/saved-game", bearer(p.token)).header("X-Description"),
      good);
  // Three ways to break UTF-8: bytes that never occur in it, a three-byte lead with nothing after
  // it, and a two-byte lead cut off at the end.
  for (const std::string bad : {"\xFF\xFE", "caf\xE9", "\xC3"}) {
    Headers withBad = h;
    withBad.emplace_back("X-Description", bad);
    EXPECT_EQ(call("PUT", "/v1/players/" + p.id + "/saved-game", withBad, "g").status, 400);
  }
  const auto nul =
      call("POST", "/v1/events", bearer(p.token),
           R"([{"name":"Level_start","params":{"Level_Name":"ZZ\u0000secret"},"at":1}])");
  EXPECT_EQ(nul.status, 400) << nul.body;
  EXPECT_EQ(call("POST", "/v1/events", bearer(p.token),
                 R"([{"name":"Level_start","params":{"Level_Name":"Z\u00e9"},"at":1}])")
                .status,
            200);
  const auto stats = json::parse(call("GET", "/v1/stats/levels", bearer(kAdminToken)).body);
  // One level means the refused batch left no row behind, not even one cut short at the NUL. The
  // accepted name was sent as an escape and comes back as UTF-8 bytes.
  ASSERT_EQ(stats.at("levels").size(), 1u) << stats;
  EXPECT_EQ(stats["levels"][0]["level"], "Z\xC3\xA9");
}

TEST_P(ServerApi, OnlyTheOwnersTokenReachesPlayerData) {
  const Player owner = newPlayer();
  const Player other = newPlayer();
  ASSERT_EQ(putGame(owner, "mine", std::nullopt).status, 200);
  const std::string base = "/v1/players/" + owner.id;
  const struct {
    const char* method;
    std::string path;
  } calls[] = {{"GET", base + "/saved-game"},
               {"PUT", base + "/saved-game"},
               {"GET", base + "/achievements"},
               {"POST", base + "/achievements/first"},
               {"GET", base + "/messages"}};
  // Has the length of a real token but belongs to nobody, so it must give 401. A token that is
  // known but belongs to someone else gives 403.
  const std::string unknown(64, 'a');
  for (const auto& c : calls) {
    Headers h;
    // Makes the PUT complete apart from its token, so a missing header cannot be the reason for
    // the refusal.
    h.emplace_back("X-Played-Seconds", "1");
    EXPECT_EQ(call(c.method, c.path, h, "x").status, 401) << c.method << c.path;
    Headers junk = h;
    // The right token under the wrong scheme counts as no token at all.
    junk.emplace_back("Authorization", "Basic " + owner.token);
    EXPECT_EQ(call(c.method, c.path, junk, "x").status, 401) << c.method << c.path;
    Headers wrong = bearer(unknown);
    wrong.emplace_back("X-Played-Seconds", "1");
    EXPECT_EQ(call(c.method, c.path, wrong, "x").status, 401) << c.method << c.path;
    // The admin token is refused like another player's: it opens the admin calls, not a player's
    // own data.
    for (const std::string& token : {other.token, kAdminToken}) {
      Headers h2 = bearer(token);
      h2.emplace_back("X-Played-Seconds", "1");
      EXPECT_EQ(call(c.method, c.path, h2, "x").status, 403) << c.method << c.path;
    }
  }
  // Among the refused calls were a PUT and an unlock. The save is still at version 1 and the
  // achievements are empty, so none of them took effect before the check.
  const auto r = call("GET", base + "/saved-game", bearer(owner.token));
  EXPECT_EQ(r.body, "mine");
  EXPECT_EQ(r.header("ETag"), "\"1\"");
  EXPECT_EQ(json::parse(call("GET", base + "/achievements", bearer(owner.token)).body),
            json::parse(R"({"achievements":[]})"));
}

TEST_P(ServerApi, AchievementsUnlockOnce) {
  const Player p = newPlayer();
  const std::string base = "/v1/players/" + p.id + "/achievements";
  auto r = call("POST", base + "/CgkI_first", bearer(p.token));
  EXPECT_EQ(r.status, 201);
  const auto first = json::parse(r.body);
  EXPECT_EQ(first.at("id"), "CgkI_first");
  // A repeat answers 200 instead of 201 and must return the first answer unchanged, so a client
  // may resend an unlock when it does not know whether the first one arrived.
  r = call("POST", base + "/CgkI_first", bearer(p.token));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json::parse(r.body), first);
  EXPECT_EQ(call("POST", base + "/second.one", bearer(p.token)).status, 201);
  // The path is decoded before the id is checked: %20 becomes a space, which an id may not
  // contain.
  EXPECT_EQ(call("POST", base + "/bad%20id", bearer(p.token)).status, 400);
  EXPECT_EQ(call("POST", base + "/" + std::string(129, 'a'), bearer(p.token)).status, 400);

  r = call("GET", base, bearer(p.token));
  ASSERT_EQ(r.status, 200);
  const auto list = json::parse(r.body).at("achievements");
  ASSERT_EQ(list.size(), 2u);
  // Compared as a set because the order of the list is not part of what this test promises.
  std::set<std::string> ids{list[0].at("id"), list[1].at("id")};
  EXPECT_EQ(ids, (std::set<std::string>{"CgkI_first", "second.one"}));
  // Another player's unlocks are their own.
  const Player q = newPlayer();
  // 201 and not 200: the same achievement id is a new unlock for each player.
  EXPECT_EQ(
      call("POST", "/v1/players/" + q.id + "/achievements/CgkI_first", bearer(q.token)).status,
      201);
}

TEST_P(ServerApi, RemoteConfigurationIsPublicAndOnlyTheAdminReplacesIt) {
  // Before anything has been set the answer is an empty object, not a 404, so clients need no
  // special case for a new server.
  EXPECT_EQ(json::parse(call("GET", "/v1/config").body), json::object());
  const std::string values = R"({"reward_coin":300,"isisy_price":900,"flag":true,"name":"x"})";
  const Player p = newPlayer();
  EXPECT_EQ(call("PUT", "/v1/config", {}, values).status, 401);
  EXPECT_EQ(call("PUT", "/v1/config", bearer(p.token), values).status, 403);
  EXPECT_EQ(call("PUT", "/v1/config", bearer(std::string(40, 'z')), values).status, 401);
  auto r = call("PUT", "/v1/config", bearer(kAdminToken), values);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json::parse(r.body).at("keys"), 4);
  // Compares parsed values, so the server may change spacing and key order but not a value or its
  // type.
  EXPECT_EQ(json::parse(call("GET", "/v1/config").body), json::parse(values));

  // Values must be plain strings, numbers or booleans. Lists, objects and null are refused inside
  // the object, and the body itself must be an object.
  for (const char* bad : {"{", "[1,2]", R"({"k":[1]})", R"({"k":{"a":1}})", R"({"k":null})",
                          R"({"bad key":1})", "null", ""}) {
    r = call("PUT", "/v1/config", bearer(kAdminToken), bad);
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_FALSE(json::parse(r.body).at("error").get<std::string>().empty());
  }
  // A failed replacement leaves the old values.
  EXPECT_EQ(json::parse(call("GET", "/v1/config").body), json::parse(values));
  r = call("PUT", "/v1/config", bearer(kAdminToken), R"({"reward_coin":250})");
  // The new object replaces the old one as a whole. A merge would have kept isisy_price, flag and
  // name.
  EXPECT_EQ(json::parse(call("GET", "/v1/config").body), json::parse(R"({"reward_coin":250})"));
}

TEST_P(ServerApi, EventBatchesFeedTheLevelFunnel) {
  const Player p = newPlayer();
  const Player q = newPlayer();
  const std::string batch = R"([
    {"name":"Level_start","params":{"Level_Name":"L2"},"at":1798127400.5},
    {"name":"Level_start","params":{"Level_Name":"L10"},"at":1798127401},
    {"name":"Level_Complete","params":{"Level_Name":"L2"},"at":1798127460},
    {"name":"Level_Won","params":{"Level_Name":"L2"},"at":1798127460},
    {"name":"Level_Restart","params":{"Level_Name":"L10"},"at":1798127470},
    {"name":"Shared_Game","at":1798127480},
    {"name":"Bought_Revive_Key","params":{"Key_Price":100,"Level_Name":"L10"},"at":1798127490}
  ])";
  EXPECT_EQ(call("POST", "/v1/events", {}, batch).status, 401);
  auto r = call("POST", "/v1/events", bearer(p.token), batch);
  ASSERT_EQ(r.status, 200) << r.body;
  // Counts all the events in the batch, including Shared_Game and Bought_Revive_Key, which have no
  // column in the level statistics.
  EXPECT_EQ(json::parse(r.body).at("stored"), 7);
  r = call("POST", "/v1/events", bearer(q.token),
           R"([{"name":"Level_start","params":{"Level_Name":"L2"},"at":1},
               {"name":"Level_Lost","params":{"Level_Name":"L2"},"at":2}])");
  ASSERT_EQ(r.status, 200);

  EXPECT_EQ(call("GET", "/v1/stats/levels").status, 401);
  EXPECT_EQ(call("GET", "/v1/stats/levels", bearer(p.token)).status, 403);
  r = call("GET", "/v1/stats/levels", bearer(kAdminToken));
  ASSERT_EQ(r.status, 200);
  // L2 has two starts, one from each player, one completion from Level_Complete and one loss from
  // the second player's Level_Lost. Level_Won comes with Level_Complete and must not count as a
  // second completion. L2 is listed before L10, although plain text order would put L10 first.
  EXPECT_EQ(json::parse(r.body), json::parse(R"({"levels":[
    {"level":"L2","starts":2,"restarts":0,"completions":1,"losses":1},
    {"level":"L10","starts":1,"restarts":1,"completions":0,"losses":0}]})"));
}

TEST_P(ServerApi, BadEventBatchesStoreNothing) {
  const Player p = newPlayer();
  // Most cases put this valid event in front of a bad one. If the server stored events while still
  // checking the batch, L1 would show up in the statistics read at the end.
  const std::string good = R"({"name":"Level_start","params":{"Level_Name":"L1"},"at":5})";
  const std::string cases[] = {"[" + good + ",{\"name\":\"x\"}]",                 // no time
                               "[" + good + ",{\"name\":\"\",\"at\":1}]",         // empty name
                               "[" + good + ",{\"name\":\"a b\",\"at\":1}]",      // bad name
                               "[" + good + ",{\"name\":\"x\",\"at\":\"now\"}]",  // wrong type
                               "[" + good + ",{\"name\":\"x\",\"at\":-1}]",       // before 1970
                               "[" + good + ",{\"name\":\"x\",\"params\":[1],\"at\":1}]",
                               "[" + good + ",{\"name\":\"x\",\"params\":{\"k\":1.5},\"at\":1}]",
                               "[" + good + ",{\"name\":\"x\",\"params\":{\"k\":{}},\"at\":1}]",
                               "[" + good + ",7]",
                               R"({"name":"Level_start"})",
                               "[" + good,
                               std::string(100, '[') + std::string(100, ']')};
  for (const auto& body : cases) {
    const auto r = call("POST", "/v1/events", bearer(p.token), body);
    EXPECT_EQ(r.status, 400) << body;
  }
  // 501 events of 58 bytes come to under 30 KB, so it is the number of events that is refused
  // here, not the size of the body.
  std::string many = "[";
  for (int i = 0; i < 501; ++i) many += (i ? "," : "") + good;
  many += "]";
  EXPECT_EQ(call("POST", "/v1/events", bearer(p.token), many).status, 413);
  const auto stats = json::parse(call("GET", "/v1/stats/levels", bearer(kAdminToken)).body);
  EXPECT_EQ(stats.at("levels"), json::array());
}

TEST_P(ServerApi, BodiesOverTheLimitAre413) {
  const Player p = newPlayer();
  // Well-formed JSON of 1 MiB plus four bytes, so only its size can be the reason for the refusal.
  const std::string huge = "[\"" + std::string(1024 * 1024, 'x') + "\"]";
  EXPECT_EQ(call("POST", "/v1/events", bearer(p.token), huge).status, 413);
  http_ = server_->client();
  EXPECT_EQ(call("PUT", "/v1/config", bearer(kAdminToken), huge).status, 413);
  http_ = server_->client();
  // Shows on a new connection that the server still takes calls after refusing two large bodies.
  EXPECT_EQ(call("GET", "/v1/health").status, 200);
}

// A client that keeps sending a body the server has already refused must still get the 413:
// the server reads and drops the rest before it closes, instead of closing on unread bytes,
// which resets the connection under the client's writes.
TEST_P(ServerApi, ARefusedBodyIsDrainedSoTheClientReadsThe413) {
  namespace net = boost::asio;
  net::io_context ioc;
  net::ip::tcp::socket socket(ioc);
  socket.connect({net::ip::make_address("127.0.0.1"), server_->port()});
  const std::size_t size = 2u << 20;
  // Carries the admin token, so the answer cannot be a 401 or 403 in place of the 413. The length
  // announces 2 MiB before any of the body is sent.
  const std::string head = "PUT /v1/config HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                           std::string(kAdminToken) +
                           "\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
  boost::system::error_code ec;
  net::write(socket, net::buffer(head), ec);
  ASSERT_FALSE(ec) << ec.message();
  // The body in pieces with pauses, so the server has answered and ended its side long before
  // the last piece is sent.
  const std::string piece(size / 32, 'x');
  // Sends 32 pieces of 64 KiB with 5 ms between them, at least 160 ms in all. The loop stops at
  // the first failed write, and ec keeps that error for the check below.
  for (int i = 0; i < 32 && !ec; ++i) {
    net::write(socket, net::buffer(piece), ec);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(ec) << "the server reset the connection under the body: " << ec.message();
  std::string answer;
  // Reading to the end normally finishes with an end-of-file error, so ec is only printed here and
  // the text received decides the result.
  net::read(socket, net::dynamic_buffer(answer), ec);  // to the end of the stream
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer << " / " << ec.message();
}

// Builds a complete report in which dump() escapes quotes and line breaks in the text. The extra
// fields go just before the closing brace, so extra must begin with a comma.
std::string reportBody(const std::string& text, const std::string& extra = "") {
  return R"({"reportData":)" + json(text).dump() +
         R"(,"maxLevelReached":12,"totalAdsWatched":5,"totalInter":0,"totalReward":5,)"
         R"("coins":340,"playedGames":30,"totalUsedKeys":2)" +
         extra + "}";
}

TEST_P(ServerApi, ReportsArriveInOrderWithTheirSnapshotAndReplay) {
  const Player p = newPlayer();
  EXPECT_EQ(call("POST", "/v1/reports", {}, reportBody("x")).status, 401);
  const std::string text = "The \"Buy\" button\nsays nothing";
  auto r = call("POST", "/v1/reports", bearer(p.token),
                reportBody(text, R"(,"replay":"AAEC/w==","ignored":1)"));
  ASSERT_EQ(r.status, 201) << r.body;
  const auto first = json::parse(r.body).at("id").get<std::int64_t>();
  r = call("POST", "/v1/reports", bearer(p.token), reportBody("second"));
  ASSERT_EQ(r.status, 201);
  const auto second = json::parse(r.body).at("id").get<std::int64_t>();
  EXPECT_GT(second, first);

  EXPECT_EQ(call("GET", "/v1/reports?after=0", bearer(p.token)).status, 403);
  r = call("GET", "/v1/reports?after=0", bearer(kAdminToken));
  ASSERT_EQ(r.status, 200);
  const auto list = json::parse(r.body);
  ASSERT_EQ(list.at("reports").size(), 2u);
  const auto& one = list.at("reports")[0];
  EXPECT_EQ(one.at("player_id"), p.id);
  // The size is that of the decoded replay: 8 characters of base64 stand for 4 bytes.
  EXPECT_EQ(one.at("replay_bytes"), 4);
  // 1700000000 is late 2023 in Unix seconds, so a zero or a time counted from the server's start
  // would fail.
  EXPECT_GT(one.at("received_at").get<std::int64_t>(), 1700000000);
  // The report must equal the body without its extra fields: the replay is kept apart from it, and
  // the unknown field "ignored" is dropped rather than refused.
  EXPECT_EQ(one.at("report"), json::parse(reportBody(text)));
  EXPECT_EQ(list.at("reports")[1].at("replay_bytes"), 0);
  EXPECT_EQ(list.at("next"), second);

  r = call("GET", "/v1/reports?after=" + std::to_string(first), bearer(kAdminToken));
  EXPECT_EQ(json::parse(r.body).at("reports").size(), 1u);
  r = call("GET", "/v1/reports?after=" + std::to_string(second), bearer(kAdminToken));
  // With nothing new, next repeats the id that was asked for, so a reader can always pass it back
  // as after and never starts again from 0.
  EXPECT_EQ(json::parse(r.body),
            json::parse("{\"reports\":[],\"next\":" + std::to_string(second) + "}"));
  r = call("GET", "/v1/reports?after=0&limit=1", bearer(kAdminToken));
  // With limit=1, next is the last report returned, not the newest one stored, so the following
  // page begins with the second report and skips nothing.
  EXPECT_EQ(json::parse(r.body).at("next"), first);

  r = call("GET", "/v1/reports/" + std::to_string(first) + "/replay", bearer(kAdminToken));
  ASSERT_EQ(r.status, 200);
  // The length is given because the replay starts with a NUL byte, where a plain C string would
  // end.
  EXPECT_EQ(r.body, std::string("\x00\x01\x02\xff", 4));
  EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");
  // The report exists but came without a replay, which gives 404 and not an empty body.
  EXPECT_EQ(
      call("GET", "/v1/reports/" + std::to_string(second) + "/replay", bearer(kAdminToken)).status,
      404);
  EXPECT_EQ(call("GET", "/v1/reports/" + std::to_string(first) + "/replay", bearer(p.token)).status,
            403);
}

TEST_P(ServerApi, BadReportsAreRefused) {
  const Player p = newPlayer();
  const std::string cases[] = {
      reportBody(""),
      R"({"reportData":"x"})",
      reportBody("x", R"(,"coins":1.5)").replace(0, 0, ""),
      R"({"reportData":5,"maxLevelReached":1,"totalAdsWatched":0,"totalInter":0,)"
      R"("totalReward":0,"coins":0,"playedGames":0,"totalUsedKeys":0})",
      R"({"reportData":"x","maxLevelReached":4294967296,"totalAdsWatched":0,"totalInter":0,)"
      R"("totalReward":0,"coins":0,"playedGames":0,"totalUsedKeys":0})",
      reportBody("x", R"(,"replay":"not base64!")"),
      reportBody("x", R"(,"replay":"AAE")"),
      reportBody("x", R"(,"replay":"A=AA")"),
      reportBody("x", R"(,"replay":7)"),
      "[]",
      "{"};
  for (const auto& body : cases)
    EXPECT_EQ(call("POST", "/v1/reports", bearer(p.token), body).status, 400) << body;
  // A replay over 512 KiB once decoded.
  const std::string big(((512 * 1024) / 3 + 2) * 4, 'A');
  EXPECT_EQ(
      call("POST", "/v1/reports", bearer(p.token), reportBody("x", ",\"replay\":\"" + big + "\""))
          .status,
      413);
  const auto list = json::parse(call("GET", "/v1/reports", bearer(kAdminToken)).body);
  // None of the refused reports was stored, not even those whose only fault was the replay.
  EXPECT_EQ(list.at("reports"), json::array());
  EXPECT_EQ(call("GET", "/v1/reports?after=-1", bearer(kAdminToken)).status, 400);
  EXPECT_EQ(call("GET", "/v1/reports?after=x", bearer(kAdminToken)).status, 400);
  EXPECT_EQ(call("GET", "/v1/reports?limit=0", bearer(kAdminToken)).status, 400);
}

TEST_P(ServerApi, MessagesReachTheirPlayerOrEveryone) {
  const Player a = newPlayer();
  const Player b = newPlayer();
  const std::string messagesOf = "/v1/players/" + a.id + "/messages";
  EXPECT_EQ(call("POST", "/v1/messages", bearer(a.token), R"({"to":"all","title":"t"})").status,
            403);
  auto r = call("POST", "/v1/messages", bearer(kAdminToken),
                R"({"to":")" + a.id + R"(","title":"Hi","data":{"link":"https://x.test/a"}})");
  ASSERT_EQ(r.status, 201) << r.body;
  const auto forA = json::parse(r.body).at("id").get<std::int64_t>();
  r = call("POST", "/v1/messages", bearer(kAdminToken), R"({"to":"all","body":"New levels"})");
  ASSERT_EQ(r.status, 201);
  const auto forAll = json::parse(r.body).at("id").get<std::int64_t>();

  r = call("GET", messagesOf + "?after=0", bearer(a.token));
  ASSERT_EQ(r.status, 200);
  auto got = json::parse(r.body);
  ASSERT_EQ(got.at("messages").size(), 2u);
  EXPECT_EQ(got.at("messages")[0].at("id"), forA);
  EXPECT_EQ(got.at("messages")[0].at("title"), "Hi");
  EXPECT_EQ(got.at("messages")[0].at("to_all"), false);
  EXPECT_EQ(got.at("messages")[0].at("data").at("link"), "https://x.test/a");
  EXPECT_EQ(got.at("messages")[1].at("body"), "New levels");
  EXPECT_EQ(got.at("next"), forAll);

  // Without after the list starts from the beginning. The message to the first player must not
  // appear here, only the one sent to all.
  r = call("GET", "/v1/players/" + b.id + "/messages", bearer(b.token));
  got = json::parse(r.body);
  ASSERT_EQ(got.at("messages").size(), 1u);
  EXPECT_EQ(got.at("messages")[0].at("id"), forAll);

  // A player who signs in later does not get what was sent to all before.
  const Player c = newPlayer();
  r = call("GET", "/v1/players/" + c.id + "/messages", bearer(c.token));
  EXPECT_EQ(json::parse(r.body).at("messages"), json::array());

  r = call("GET", messagesOf + "?after=" + std::to_string(forAll), bearer(a.token));
  EXPECT_EQ(json::parse(r.body).at("messages"), json::array());
  // An empty answer keeps the caller's position, so the next poll goes on from the same message.
  EXPECT_EQ(json::parse(r.body).at("next"), forAll);
}

TEST_P(ServerApi, LongPollWakesWhenAMessageIsSent) {
  const Player a = newPlayer();
  // The long poll keeps its connection busy until it is answered, so it needs a client of its own
  // while the message is sent through http_.
  auto poller = server_->client();
  // Declared after a and poller, which the lambda uses by reference. If a check below ends the
  // test early, the future's destructor waits for the poll to finish before those two are
  // destroyed.
  auto waiting = std::async(std::launch::async, [&] {
    return poller->request("GET", "/v1/players/" + a.id + "/messages?after=0&wait=50",
                           bearer(a.token));
  });
  // Nothing arrives while nothing is sent.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  ASSERT_EQ(
      call("POST", "/v1/messages", bearer(kAdminToken), R"({"to":")" + a.id + R"(","title":"now"})")
          .status,
      201);
  const auto r = waiting.get();
  ASSERT_EQ(r.status, 200);
  const auto got = json::parse(r.body);
  ASSERT_EQ(got.at("messages").size(), 1u);
  EXPECT_EQ(got.at("messages")[0].at("title"), "now");
}

TEST_P(ServerApi, LongPollEndsEmptyAtItsDeadline) {
  const Player a = newPlayer();
  const auto r = call("GET", "/v1/players/" + a.id + "/messages?after=0&wait=1", bearer(a.token));
  ASSERT_EQ(r.status, 200);
  // Reaching the deadline is an ordinary 200 with no messages, not an error, and next stays at the
  // 0 that was asked for.
  EXPECT_EQ(json::parse(r.body), json::parse(R"({"messages":[],"next":0})"));
}

TEST_P(ServerApi, BadMessagesAreRefused) {
  const Player a = newPlayer();
  // Has the form of a player id but no account, so it gives 404. A recipient that is neither an id
  // nor "all", such as "everyone", gives 400.
  const std::string unknownPlayer(32, 'e');
  const struct {
    std::string body;
    int status;
  } cases[] = {{R"({"title":"x"})", 400},
               {R"({"to":"everyone","title":"x"})", 400},
               {R"({"to":"all"})", 400},
               {R"({"to":"all","title":5})", 400},
               {R"({"to":"all","data":{"link":1}})", 400},
               {R"({"to":"all","data":[]})", 400},
               {R"({"to":")" + unknownPlayer + R"(","title":"x"})", 404},
               {"nope", 400}};
  for (const auto& c : cases)
    EXPECT_EQ(call("POST", "/v1/messages", bearer(kAdminToken), c.body).status, c.status) << c.body;
  const std::string messagesOf = "/v1/players/" + a.id + "/messages";
  // Values out of range are refused, not lowered to the limit, and "?wait" without a value is an
  // error rather than a default.
  for (const char* q : {"?wait=61", "?wait=-1", "?after=x", "?limit=101", "?wait"})
    EXPECT_EQ(call("GET", messagesOf + q, bearer(a.token)).status, 400) << q;
}

TEST_P(ServerApi, ConcurrentWritesOfOneVersionHaveOneWinner) {
  const Player p = newPlayer();
  // Leaves the save at version 1, the version that all the writers below claim to replace.
  ASSERT_EQ(putGame(p, "base", "\"0\"").status, 200);
  constexpr int kWriters = 6;
  std::atomic<int> won{0}, conflicts{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i)
    writers.emplace_back([&, i] {
      // Each thread opens its own connection. Sharing one would put the writes in a queue or mix
      // up their answers, and they would not compete.
      auto c = server_->client();
      Headers h = bearer(p.token);
      h.emplace_back("X-Played-Seconds", "5");
      h.emplace_back("If-Match", "\"1\"");
      const auto r =
          c->request("PUT", "/v1/players/" + p.id + "/saved-game", h, "w" + std::to_string(i));
      // Any other status is counted in neither total, so the sums below also catch a writer that
      // got a server error from the collision.
      if (r.status == 200) ++won;
      if (r.status == 409) ++conflicts;
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_EQ(conflicts.load(), kWriters - 1);
  const auto r = call("GET", "/v1/players/" + p.id + "/saved-game", bearer(p.token));
  // Version 2 shows that one write took effect; a second one slipping through would have made it
  // 3.
  EXPECT_EQ(r.header("ETag"), "\"2\"");
}

TEST_P(ServerApi, AClientThatLeavesMidBodyWritesNothing) {
  const Player p = newPlayer();
  {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket s(ioc);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
    // Announces 1000 bytes but sends only the 4 of "half". The token and headers are valid, so the
    // missing bytes are all that stops the save.
    const std::string head = "PUT /v1/players/" + p.id +
                             "/saved-game HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + p.token +
                             "\r\nX-Played-Seconds: 1\r\nContent-Length: 1000\r\n\r\nhalf";
    boost::asio::write(s, boost::asio::buffer(head));
  }  // closed with 996 bytes missing
  {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket s(ioc);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), server_->port()});
    // Bytes that are no HTTP request at all. The temporary string lives until the blocking write
    // has returned.
    boost::asio::write(s, boost::asio::buffer(std::string("\x16\x03\x01 not http\r\n\r\n")));
  }
  // 404 means that no save exists, so the four bytes that did arrive were not stored as a short
  // one.
  auto r = call("GET", "/v1/players/" + p.id + "/saved-game", bearer(p.token));
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(call("GET", "/v1/health").status, 200);
}

// Runs each TEST_P above once per database name, which the tests read with GetParam(). Plain TESTs
// below are not affected.
INSTANTIATE_TEST_SUITE_P(Backends, ServerApi, testing::Values("sqlite", "postgresql"), backendName);

// Rules that do not depend on the database: rate limits and a server without admin token.

TEST(ServerLimits, EachTokenHasItsOwnRateLimit) {
  TestDatabase db("sqlite");
  // The limits count time on a clock the test moves.
  auto clock = std::make_shared<std::atomic<std::int64_t>>(0);
  const auto origin = std::chrono::steady_clock::now();
  mir::server::ApiLimits limits;
  limits.requestsPerSecond = 1;
  limits.burst = 4;
  // The lambda holds the counter through a shared pointer, so copies of the limits all read the
  // same time. It is atomic because the server's threads may read it while the test moves it.
  limits.clock = [clock, origin] { return origin + std::chrono::seconds(clock->load()); };
  Harness server(db.url(), limits);
  auto http = server.client();
  // Creating the two players takes two of the address's four requests.
  Player players[2];
  for (auto& p : players) {
    const auto j = json::parse(http->request("POST", "/v1/players").body);
    p = {j.at("player_id"), j.at("token")};
  }
  // A new token starts without the burst: one second's worth of requests.
  const std::string path = "/v1/players/" + players[0].id + "/achievements";
  EXPECT_EQ(http->request("GET", path, bearer(players[0].token)).status, 200);
  EXPECT_EQ(http->request("GET", path, bearer(players[0].token)).status, 429);
  *clock += 60;  // every bucket is full again
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(http->request("GET", path, bearer(players[0].token)).status, 200) << i;
  // 60 seconds at one request per second would earn 60 requests, but the burst caps the bucket at
  // 4, so the fifth call is refused. At this rate the next one is earned after a second, hence
  // Retry-After 1.
  const auto limited = http->request("GET", path, bearer(players[0].token));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.header("Retry-After"), "1");
  // The second player calls from the same address and still gets through, so known tokens do not
  // share a bucket with each other.
  EXPECT_EQ(http->request("GET", "/v1/players/" + players[1].id + "/achievements",
                          bearer(players[1].token))
                .status,
            200);
  // The address's own bucket (calls without a token, or with unknown ones) is used up too.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(http->request("GET", "/v1/health").status, 200) << i;
  EXPECT_EQ(http->request("GET", "/v1/health").status, 429);
  // An unknown token counts against the address, whose bucket is now empty, so the answer is 429
  // and not the 401 it would get otherwise.
  EXPECT_EQ(http->request("GET", path, bearer(std::string(64, 'f'))).status, 429);
}

TEST(ServerLimits, WithoutAnAdminTokenAdminCallsAreRefused) {
  TestDatabase db("sqlite");
  Harness server(db.url(), Harness::noRateLimit(), "");
  auto http = server.client();
  EXPECT_EQ(http->request("GET", "/v1/stats/levels").status, 401);
  // No token hashes to the empty setting, whatever is sent.
  for (const std::string& token : {std::string(), std::string(" "), kAdminToken})
    EXPECT_EQ(http->request("GET", "/v1/stats/levels", bearer(token)).status,
              token.empty() || token == " " ? 401 : 403)
        << token;
  // Replacing the configuration is refused even with the token that the other tests use as admin,
  // while reading it stays open to everyone.
  EXPECT_EQ(http->request("PUT", "/v1/config", bearer(kAdminToken), "{}").status, 403);
  EXPECT_EQ(http->request("GET", "/v1/config").status, 200);
}

}  // namespace
}  // namespace server_test

// The server implementations of the account, authentication, report and push clients, and the
// deep-link handover, against a scripted HTTP answerer on a loopback port.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clients/link_handover.h"
#include "platform/clients/server_game_services.h"
#include "platform/clients/server_push.h"
#include "platform/engine/files.h"
#include "support/game_instances.h"
#include "support/loopback_http.h"

namespace mir {
namespace {

using namespace std::chrono_literals;

const std::string kId = "9f2c4be01a7d4c55b2e6a1f0c3d8e947";

test::LoopbackHttp::Reply answer(int status, std::string body, std::string headers = "") {
  test::LoopbackHttp::Reply r;
  r.status = status;
  r.body = std::move(body);
  r.extraHeaders = std::move(headers);
  return r;
}

test::LoopbackHttp::Reply dropped() {
  test::LoopbackHttp::Reply r;
  r.drop = true;
  return r;
}
// The fixture stores this with kId as the account, so a player's requests carry the id in the path
// and the token in the Authorization header.
const std::string kToken(64, 'a');

// Masks off the file type and keeps the permission bits. A failed stat gives 0, so a missing file
// can't pass a comparison with 0600.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
}

/// Waits for one callback's values, on any thread.
template <class T>
class Answer1 {
 public:
  // Runs on whichever thread delivers the callback. The value is stored under the lock before the
  // notify, and get tests it through a predicate, so a set that comes before get isn't lost.
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    done_.notify_all();
  }
  // After 20 s without a value the expectation fails, but the test goes on with a default T:
  // false, an empty string or an empty list. Checks for false therefore rely on that expectation
  // to tell a real false from a missing callback.
  [[nodiscard]] T get() {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(done_.wait_for(lock, 20s, [&] { return value_.has_value(); }));
    return value_.value_or(T{});
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<T> value_;
};

// Gives each test a scripted server, an HTTP client, an account already stored on disk and the
// game services built on them. Since the account exists beforehand, signing in needs no request,
// and the requests a test counts are those of the calls it makes.
class ServerClientsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The usual umask, so that a file made without an owner-only mode shows it.
    oldMask = ::umask(022);
    folder = test::makeTempFolder("mirendal-server-clients");
    HttpClientOptions options;
    options.baseAddress = server.address();
    options.firstBackoff = 10ms;
    // Two attempts with a short backoff: a failure that is retried needs two scripted answers, and
    // the tests stay quick.
    options.maxAttempts = 2;
    http = std::make_shared<HttpClient>(options);
    ASSERT_TRUE(ServerAccount::store(folder / "account.json", {kId, kToken}));
    account = std::make_shared<ServerAccount>(http, folder / "account.json");
    games = std::make_unique<ServerGameServices>(http, account, folder / "signed_out");
    games->activate();
  }
  void TearDown() override {
    // games goes before the folder that holds its sign-out mark. The umask is restored last
    // because it belongs to the whole process and would otherwise leak into later tests.
    games.reset();
    http.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ::umask(oldMask);
  }
  bool signInSilently() {
    Answer1<bool> signedIn;
    games->authenticate(true, [&](bool ok) { signedIn.set(ok); });
    return signedIn.get();
  }
  // Turns the callback into a return value, so a test reads as a sequence. The status and the
  // metadata travel as one pair, because Answer1 holds a single value.
  std::pair<SavedGameStatus, SavedGameMetadata> open() {
    Answer1<std::pair<SavedGameStatus, SavedGameMetadata>> opened;
    games->openWithAutomaticConflictResolution(
        "MirendalDataV", SavedGameDataSource::ReadCacheOrNetwork,
        ConflictResolution::UseLongestPlaytime, [&](SavedGameStatus s, SavedGameMetadata g) {
          opened.set({s, std::move(g)});
        });
    return opened.get();
  }
  SavedGameStatus commit(const SavedGameMetadata& game, std::chrono::milliseconds played) {
    Answer1<SavedGameStatus> written;
    // Only the status is kept: the metadata from the callback is ignored, so a caller that commits
    // twice sends the second write from the same opened revision.
    games->commitUpdate(game, {played, "Saved game at 2026-12-24 16:03:40"}, {1, 2, 3},
                        [&](SavedGameStatus s, SavedGameMetadata) { written.set(s); });
    return written.get();
  }

  mode_t oldMask = 0;
  std::filesystem::path folder;
  test::LoopbackHttp server;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<ServerAccount> account;
  std::unique_ptr<ServerGameServices> games;
};

TEST_F(ServerClientsTest, TheSlotIsOpenedReadAndWrittenOverTheOpenedVersion) {
  ASSERT_TRUE(signInSilently());
  EXPECT_TRUE(games->localUserSignedIn());
  // The quoted ETag becomes revision 3 and the played seconds become a duration of 9060 s, or 2 h
  // 31 min.
  server.reply(
      answer(200, "RECORD", "ETag: \"3\"\r\nX-Played-Seconds: 9060\r\nX-Description: Saved\r\n"));
  auto [status, game] = open();
  ASSERT_EQ(status, SavedGameStatus::Success);
  EXPECT_EQ(game.revision, 3u);
  EXPECT_EQ(game.totalTimePlayed, 9060s);
  EXPECT_EQ(game.description, "Saved");
  Answer1<std::vector<std::uint8_t>> read;
  // Makes no request of its own: the bytes come from the answer to open, which is why only a GET
  // and a PUT are counted below.
  games->readBinaryData(game, [&](SavedGameStatus s, std::vector<std::uint8_t> bytes) {
    EXPECT_EQ(s, SavedGameStatus::Success);
    read.set(std::move(bytes));
  });
  EXPECT_EQ(read.get(), (std::vector<std::uint8_t>{'R', 'E', 'C', 'O', 'R', 'D'}));

  server.reply(answer(200, R"({"version":4,"played_seconds":9120,"updated_at":1})"));
  EXPECT_EQ(commit(game, 9120s), SavedGameStatus::Success);
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].rfind("GET /v1/players/" + kId + "/saved-game HTTP/1.1", 0), 0u);
  EXPECT_NE(requests[0].find("Authorization: Bearer " + kToken), std::string::npos);
  EXPECT_EQ(requests[1].rfind("PUT /v1/players/" + kId + "/saved-game", 0), 0u);
  EXPECT_NE(requests[1].find("If-Match: \"3\""), std::string::npos);
  EXPECT_NE(requests[1].find("X-Played-Seconds: 9120"), std::string::npos);
  EXPECT_NE(requests[1].find("X-Description: Saved game at 2026-12-24 16:03:40"),
            std::string::npos);
}

TEST_F(ServerClientsTest, AWriteThatMeetsANewerVersionKeepsTheLongerGame) {
  ASSERT_TRUE(signInSilently());
  // A missing save is a success with revision 0, so a first write goes out with If-Match "0".
  server.reply(answer(404, R"({"error":"no saved game yet"})"));
  auto [status, game] = open();
  ASSERT_EQ(status, SavedGameStatus::Success);
  EXPECT_EQ(game.revision, 0u);

  // Another device wrote a shorter game: this one goes over it, on the version it names.
  server.reply(answer(409, "OTHER", "ETag: \"5\"\r\nX-Played-Seconds: 60\r\n"));
  server.reply(answer(200, R"({"version":6})"));
  // The server's game has 60 s against 600 s here, so the refused write is repeated with the
  // server's version 5. That makes one GET and two PUTs.
  EXPECT_EQ(commit(game, 600s), SavedGameStatus::Success);
  std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[1].find("If-Match: \"0\""), std::string::npos);
  EXPECT_NE(requests[2].find("If-Match: \"5\""), std::string::npos);

  // A longer game on the server is kept: the write is refused, once.
  server.reply(answer(409, "LONGER", "ETag: \"7\"\r\nX-Played-Seconds: 99999\r\n"));
  // 99999 s beats 600 s, so this 409 is final: one more request brings the count from three to
  // four.
  EXPECT_EQ(commit(game, 600s), SavedGameStatus::InternalError);
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(ServerClientsTest, OpenFailuresHaveTheirRoles) {
  ASSERT_TRUE(signInSilently());
  server.reply(answer(500, R"({"error":"db"})"));
  server.reply(answer(500, R"({"error":"db"})"));  // the retry
  EXPECT_EQ(open().first, SavedGameStatus::InternalError);
  // Both attempts lose their connection, and that is reported as a timeout, apart from the
  // InternalError of an answered 500.
  server.reply(dropped());
  server.reply(dropped());
  EXPECT_EQ(open().first, SavedGameStatus::TimeoutError);
  // One answer is enough, as a 403 isn't retried. The account stays, since this status refuses the
  // access and not the token.
  server.reply(answer(403, R"({"error":"not yours"})"));
  EXPECT_EQ(open().first, SavedGameStatus::AuthenticationError);
  EXPECT_TRUE(account->current().has_value());
  // A token the server does not know is dropped: the next sign-in makes a new account.
  server.reply(answer(401, R"({"error":"unknown token"})"));
  EXPECT_EQ(open().first, SavedGameStatus::AuthenticationError);
  EXPECT_FALSE(account->current().has_value());
  EXPECT_FALSE(games->localUserSignedIn());
}

TEST_F(ServerClientsTest, SigningOutIsRememberedAndAnInteractiveSignInUndoesIt) {
  ASSERT_TRUE(signInSilently());
  games->signOut();
  EXPECT_FALSE(games->localUserSignedIn());
  EXPECT_TRUE(games->serverAuthCode().empty());
  // A file created with the default 0666 would show 0644 under the fixture's umask of 022.
  EXPECT_EQ(modeOf(folder / "signed_out"), 0600u) << "the mark is the player's alone";
  // A later run with the same data folder stays signed out.
  ServerGameServices later(http, account, folder / "signed_out");
  later.activate();
  Answer1<bool> silent;
  // The mark file is what blocks this: the account itself is still stored, as the interactive
  // sign-in further down shows.
  later.authenticate(true, [&](bool ok) { silent.set(ok); });
  EXPECT_FALSE(silent.get());
  Answer1<bool> asked;
  later.authenticate(false, [&](bool ok) { asked.set(ok); });
  EXPECT_TRUE(asked.get());
  EXPECT_TRUE(later.localUserSignedIn());
  EXPECT_EQ(later.serverAuthCode(), kToken);
  EXPECT_TRUE(server.requests().empty());  // the stored account was used, none was made
  EXPECT_FALSE(std::filesystem::exists(folder / "signed_out"));
}

TEST_F(ServerClientsTest, AchievementsGoIntoThePathOnlyWhenTheServerTakesTheirCharacters) {
  ASSERT_TRUE(signInSilently());
  // An empty id, path separators, a space, a query mark and a byte pair outside ASCII: each could
  // change the path or break the request line, so each is refused before anything is sent.
  for (const char* bad : {"", "../players", "a/b", "a b", "id?x=1", "\xc3\xa9"}) {
    SCOPED_TRACE(bad);
    Answer1<bool> reported;
    games->reportProgress(bad, 100.0, [&](bool ok) { reported.set(ok); });
    EXPECT_FALSE(reported.get());
  }
  EXPECT_TRUE(server.requests().empty());

  server.reply(answer(201, R"({"id":"CgkI_first.blood-1","unlocked_at":1})"));
  Answer1<bool> reported;
  games->reportProgress("CgkI_first.blood-1", 100.0, [&](bool ok) { reported.set(ok); });
  EXPECT_TRUE(reported.get());
  EXPECT_EQ(server.requests().at(0).rfind(
                "POST /v1/players/" + kId + "/achievements/CgkI_first.blood-1 ", 0),
            0u);

  server.reply(
      answer(200, R"({"achievements":[{"id":"a1","unlocked_at":1},{"id":"a2","unlocked_at":2}]})"));
  Answer1<std::vector<std::string>> listed;
  games->loadAchievements([&](bool ok, std::vector<AchievementEntry> list) {
    EXPECT_TRUE(ok);
    std::vector<std::string> ids;
    // The suffix folds the unlocked flag into the string, so one comparison checks ids, flags and
    // order.
    for (const AchievementEntry& e : list) ids.push_back(e.id + (e.unlocked ? "+" : "-"));
    listed.set(ids);
  });
  EXPECT_EQ(listed.get(), (std::vector<std::string>{"a1+", "a2+"}));
}

TEST_F(ServerClientsTest, TheAuthenticationClientProvesTheTokenAndReportsAreOneRequest) {
  ServerAuth auth(http, account);
  // The sign-in is proved by a request made with the credential: a 200 completes the task with the
  // id of the account, a 401 faults it.
  server.reply(answer(200, R"({"achievements":[]})"));
  Answer1<std::string> uid;
  auth.signInWithCredentialAsync(gameServicesCredential(kToken)).then([&](const Task<AuthUser>& t) {
    uid.set(t.isCompleted() ? t.result().uid : "fault: " + t.error());
  });
  EXPECT_EQ(uid.get(), kId);
  EXPECT_TRUE(auth.signedIn());
  server.reply(answer(401, R"({"error":"unknown token"})"));
  Answer1<std::string> refused;
  // This credential isn't the stored one, so its 401 leaves the account alone: the reports below
  // still carry kToken.
  auth.signInWithCredentialAsync(gameServicesCredential("0123")).then([&](const Task<AuthUser>& t) {
    refused.set(t.isFaulted() ? t.error() : "not faulted");
  });
  EXPECT_EQ(refused.get(), "the server refused the credential (HTTP 401)");

  ServerReports reports(http, account);
  const std::string json = R"({"reportData":"x \"y\"","maxLevelReached":12})";
  server.reply(answer(201, R"({"id":41,"received_at":1})"));
  // The client allows two attempts, yet this 500 must end the report after one, because a repeated
  // post could file the same report twice.
  server.reply(answer(500, R"({"error":"db"})"));
  Answer1<std::string> first;
  reports.rootReference()
      .child("UsersReports")
      .push()
      .setRawJsonValueAsync(json)
      .then([&](const Task<void>& t) { first.set(t.isCompleted() ? "sent" : t.error()); });
  EXPECT_EQ(first.get(), "sent");
  Answer1<std::string> second;
  reports.rootReference()
      .child("UsersReports")
      .push()
      .setRawJsonValueAsync(json)
      .then([&](const Task<void>& t) { second.set(t.isCompleted() ? "sent" : t.error()); });
  EXPECT_EQ(second.get(), "the server refused the report (HTTP 500)");
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);  // two sign-in proofs, two reports: no retry of a report
  EXPECT_EQ(requests[2].rfind("POST /v1/reports ", 0), 0u);
  EXPECT_NE(requests[2].find("Authorization: Bearer " + kToken), std::string::npos);
  // The body must arrive byte for byte, escaped quotes included, so it is compared as the tail of
  // the request.
  EXPECT_EQ(requests[2].substr(requests[2].size() - json.size()), json);
  EXPECT_TRUE(reports.rootReference().child("Elsewhere").setRawJsonValueAsync("{}").isFaulted());
}

TEST_F(ServerClientsTest, PushMessagesArriveOnceAndTheirPositionIsKept) {
  server.reply(answer(
      200,
      R"({"messages":[{"id":7,"sent_at":1,"to_all":true,"title":"New levels",)"
      R"("body":"The grass map is open","data":{"link":"https://example.org/m"}}],"next":7})"));
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<PushMessage> messages;
  std::vector<std::string> tokens;
  {
    ServerPush push(server.address(), account, folder / "push_cursor", 0);
    push.subscribeTokens([&](const std::string& token) {
      std::lock_guard lock(mutex);
      tokens.push_back(token);
    });
    push.subscribeMessages([&](const PushMessage& m) {
      std::lock_guard lock(mutex);
      messages.push_back(m);
      arrived.notify_all();
    });
    // Declared after push, so it is released before push is destroyed; a callback still waiting
    // for the mutex could otherwise hold up the stopping of the poll.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, 20s, [&] { return !messages.empty(); }));
  }  // stops the poll
  // The poll has stopped, so the lists are read without the lock from here on.
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_TRUE(messages[0].notification.has_value());
  EXPECT_EQ(messages[0].notification->title, "New levels");
  EXPECT_EQ(messages[0].notification->body, "The grass map is open");
  EXPECT_EQ(messages[0].data.at("link"), "https://example.org/m");
  EXPECT_EQ(tokens, std::vector<std::string>{kId});
  std::string cursor;
  ASSERT_TRUE(readFile(folder / "push_cursor", cursor));
  EXPECT_EQ(cursor, "7\n");
  EXPECT_EQ(modeOf(folder / "push_cursor"), 0600u);
  const std::vector<std::string> requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].rfind("GET /v1/players/" + kId + "/messages?after=0&wait=0 ", 0), 0u);
  // A later run asks from there.
  server.reply(answer(200, R"({"messages":[],"next":7})"));
  {
    ServerPush push(server.address(), account, folder / "push_cursor", 0);
    push.subscribeMessages([](const PushMessage&) {});
    // Waits for up to 2 s (400 rounds of 5 ms) until the server has seen a request beyond those of
    // the first run.
    for (int i = 0; i < 400 && server.requests().size() <= requests.size(); ++i)
      std::this_thread::sleep_for(5ms);
  }
  // The & after the 7 keeps a longer number such as 70 from matching.
  EXPECT_NE(server.requests().back().find("after=7&"), std::string::npos);
}

TEST(LinkHandoverTest, ALinkReachesTheRunningGameAndOnlyGoodLinksPass) {
  const std::filesystem::path folder = test::makeTempFolder("mirendal-links");
  const std::filesystem::path socket = LinkHandover::socketPath(folder);
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> links;
  std::vector<std::string> refused;
  {
    LinkHandover handover(
        socket, "mirendal",
        [&](const std::string& url) {
          std::lock_guard lock(mutex);
          links.push_back(url);
          arrived.notify_all();
        },
        [&](const std::string& line) {
          std::lock_guard lock(mutex);
          refused.push_back(line);
          arrived.notify_all();
        });
    ASSERT_TRUE(handover.listening());
    // A second game with the same data folder leaves the links to the first.
    LinkHandover second(socket, "mirendal", [](const std::string&) {});
    EXPECT_FALSE(second.listening());
    EXPECT_TRUE(LinkHandover::send(socket, "mirendal://share?from=friend"));
    // send reports only that the link was delivered; the listener judges it afterwards. Refused
    // links therefore return true too, and the counts to wait for are two accepted and four
    // refused.
    EXPECT_TRUE(LinkHandover::send(socket, "file:///etc/passwd"));  // taken, then dropped
    EXPECT_TRUE(LinkHandover::send(socket, "https://mirendal.example/link/share"));
    // Refused links leave a line with their scheme and length, never their text.
    EXPECT_TRUE(LinkHandover::send(socket, "javascript:alert(1)"));
    EXPECT_TRUE(LinkHandover::send(socket, "mirendal://x\r"));
    EXPECT_TRUE(LinkHandover::send(socket, std::string(3000, 'a')));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        arrived.wait_for(lock, 10s, [&] { return links.size() == 2 && refused.size() == 4; }))
        << links.size() << " " << refused.size() << " " << (refused.empty() ? "" : refused.back());
    EXPECT_EQ(
        std::vector<std::string>(refused.begin(), refused.begin() + 3),
        (std::vector<std::string>{"refused a handed-over link (scheme 'file', 18 bytes)",
                                  "refused a handed-over link (scheme 'javascript', 19 bytes)",
                                  "refused a handed-over link (scheme 'mirendal', 13 bytes)"}));
    // Reading stops past the longest link: the length is what was read.
    EXPECT_EQ(refused[3].rfind("refused a handed-over link (no scheme, ", 0), 0u) << refused[3];
  }
  EXPECT_EQ(links, (std::vector<std::string>{"mirendal://share?from=friend",
                                             "https://mirendal.example/link/share"}));
  // The listener removes its socket when it is destroyed, and the send below then finds nobody.
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_FALSE(LinkHandover::send(socket, "mirendal://x"));  // nobody listens

  // These fail in different ways: no text at all, nothing after the scheme, a single slash, a
  // scheme that isn't accepted, and a space or newline inside.
  for (const char* bad : {"", "mirendal:", "https://", "http:/x", "javascript:alert(1)",
                          "mirendal://a b", "mirendal://a\nb"})
    EXPECT_FALSE(LinkHandover::acceptableLink(bad, "mirendal")) << bad;
  EXPECT_TRUE(LinkHandover::acceptableLink("MIRENDAL://x", "mirendal"));
  EXPECT_FALSE(LinkHandover::acceptableLink(std::string(3000, 'a'), "mirendal"));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace mir

// The remote configuration, analytics and rewarded-video clients: their stand-ins under every
// delivery policy, and the server implementations against a loopback answerer.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>

#include "platform/clients/ads_client.h"
#include "platform/clients/analytics_client.h"
#include "platform/clients/remote_config_client.h"
#include "platform/clients/service_clients.h"
#include "support/game_instances.h"
#include "support/loopback_http.h"

namespace mir {
namespace {

using namespace std::chrono_literals;

// Tests that loop over this table run their cases once per policy, each time with a new client.
// Inline and WorkerThread answers come without help, while a Manual answer waits until the test
// calls arrive().
const Delivery kPolicies[] = {Delivery::Inline, Delivery::WorkerThread, Delivery::Manual};

// The name goes into the failure trace, so that a broken case can be told apart from the same case
// under another policy.
const char* policyName(Delivery d) {
  return d == Delivery::Inline ? "inline" : d == Delivery::WorkerThread ? "worker" : "manual";
}

// Lets the stand-in's answer arrive, whatever its policy.
void arrive(StandInScript& script) {
  // Both calls are made under each policy, so a test needs no branch of its own. The first
  // releases what a Manual script holds back, the second waits until nothing is still being
  // delivered on another thread. Checks on a task or on recorded events belong after this.
  script.deliverer().deliverPending();
  script.deliverer().waitIdle();
}

// Blocks until the task has ended, for at most 30 seconds. True means that it ended in some way,
// not that it succeeded, so callers check isCompleted() or isFaulted() next. It relies on then()
// also running for a task that has ended already, as the second of two tasks sharing one request
// may have.
template <typename T>
bool settles(const Task<T>& task) {
  std::promise<void> done;
  auto future = done.get_future();
  task.then([&done](const Task<T>&) { done.set_value(); });
  return future.wait_for(30s) == std::future_status::ready;
}

// ---- remote configuration ----

TEST(RemoteConfigClientTest, EachAnswerUnderEachPolicyEndsTheFetchAsARealServiceWould) {
  // Each row pairs a scripted answer with the task state, the fetch record and the value of "k" it
  // must leave. Bad bytes end like a plain failure, while a cancellation has a task state of its
  // own and the reason Other.
  const struct {
    Answer answer;
    TaskStatus task;
    FetchStatus status;
    FetchFailureReason reason;
    std::int64_t activeValue;  // of "k" after activating
  } cases[] = {
      {Answer::Success, TaskStatus::Completed, FetchStatus::Success, FetchFailureReason::None, 7},
      {Answer::Slowness, TaskStatus::Completed, FetchStatus::Success, FetchFailureReason::None, 7},
      {Answer::Failure, TaskStatus::Faulted, FetchStatus::Failure, FetchFailureReason::Error, 1},
      {Answer::BadBytes, TaskStatus::Faulted, FetchStatus::Failure, FetchFailureReason::Error, 1},
      {Answer::Cancellation, TaskStatus::Cancelled, FetchStatus::Failure, FetchFailureReason::Other,
       1},
  };
  for (Delivery policy : kPolicies) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(policyName(policy)) + " " + answerName(c.answer));
      LocalRemoteConfig client(policy);
      // The Slowness answer still succeeds, just later. A delay of 5 ms keeps its three runs, one
      // per policy, short.
      client.script().setSlowness(5ms);
      // The values tell where a reading came from: "k" is 1 as a default and 7 from the server,
      // "other" exists only as a default, and "unknown" is in neither set and reads as 0.
      client.setDefaults({{"k", 1}, {"other", 2}});
      client.setServerValues({{"k", 7}});
      client.script().answerNext(c.answer);
      const Task<void> task = client.fetch();
      // Pending can be checked only here. An Inline answer has arrived by now, and a worker's
      // answer may or may not have.
      if (policy == Delivery::Manual) {
        EXPECT_FALSE(task.isDone());  // Nothing arrives before the test lets it.
        EXPECT_EQ(client.fetchInfo().lastFetchStatus, FetchStatus::Pending);
      }
      arrive(client.script());
      EXPECT_EQ(task.status(), c.task);
      EXPECT_EQ(client.fetchInfo().lastFetchStatus, c.status);
      EXPECT_EQ(client.fetchInfo().failureReason, c.reason);
      EXPECT_EQ(client.getValue("k").longValue, 1);  // Not before activation.
      // Activation reports whether there was a new fetch to take over. After a failed or cancelled
      // fetch it returns false and "k" stays at its default of 1; after a success it returns true
      // and "k" moves from 1 to 7.
      EXPECT_EQ(client.activateFetched(), c.status == FetchStatus::Success);
      EXPECT_EQ(client.getValue("k").longValue, c.activeValue);
      EXPECT_EQ(client.getValue("other").longValue, 2);  // Not supplied: the default.
      EXPECT_EQ(client.getValue("unknown").longValue, 0);
    }
  }
}

TEST(RemoteConfigClientTest, AThrottledFetchSaysUntilWhen) {
  LocalRemoteConfig client;
  const auto until = std::chrono::system_clock::now() + 1h;
  // A throttled client refuses by itself. The checks below follow fetch() without arrive(), so the
  // task must already be faulted when fetch() returns.
  client.throttleUntil(until);
  const Task<void> task = client.fetch();
  EXPECT_TRUE(task.isFaulted());
  EXPECT_EQ(client.fetchInfo().lastFetchStatus, FetchStatus::Failure);
  EXPECT_EQ(client.fetchInfo().failureReason, FetchFailureReason::Throttled);
  // The end time must come back exactly as it was set, without rounding to seconds.
  EXPECT_EQ(client.fetchInfo().throttledEndTime, until);
  EXPECT_EQ(throttledTimeText(until).size(), 19u);  // "YYYY-MM-DD HH:MM:SS"
}

TEST(RemoteConfigClientTest, TheServerConfigurationReadsEveryValueAsAnInteger) {
  std::map<std::string, std::int64_t> values;
  // Numbers, booleans and numeric strings become integers: 2.9 is cut to 2, true is 1 and "12" is
  // 12. The value of "c" is 2^32 + 100, which a 32-bit read would turn into 100. Entries with no
  // integer reading ("twelve", an array, 1e300, null) are left out instead of becoming 0, so a
  // default for such a key would still count.
  EXPECT_TRUE(HttpRemoteConfig::decode(
      R"({"a":1,"b":-5,"c":4294967396,"d":2.9,"e":true,"f":"12","g":"twelve","h":[1],)"
      R"("i":1e300,"j":null})",
      values));
  EXPECT_EQ(values, (std::map<std::string, std::int64_t>{
                        {"a", 1}, {"b", -5}, {"c", 4294967396}, {"d", 2}, {"e", 1}, {"f", 12}}));
  // The document must be a complete JSON object. Empty text, an array, a cut-off object, a bare
  // number and a bare string are refused as a whole.
  for (const char* bad : {"", "[]", "{", "3", R"("text")"})
    EXPECT_FALSE(HttpRemoteConfig::decode(bad, values)) << bad;
}

TEST(RemoteConfigClientTest, TheServerImplementationFetchesThrottlesAndFails) {
  test::LoopbackHttp server;
  HttpClientOptions options;
  options.baseAddress = server.address();
  options.firstBackoff = 1ms;
  // With a single attempt, each fetch uses up exactly the one reply queued just before it. A retry
  // after the 429 would ask the server again, and the test would no longer know which answer the
  // client saw.
  options.maxAttempts = 1;
  auto http = std::make_shared<HttpClient>(options);
  HttpRemoteConfig client(http);
  // The default of 250 differs from the served 300, so the later readings show which of the two is
  // active.
  client.setDefaults({{"reward_coin", 250}});

  server.reply({200, R"({"reward_coin":300})", "", false, false});
  Task<void> task = client.fetch();
  ASSERT_TRUE(settles(task));
  EXPECT_TRUE(task.isCompleted()) << task.error();
  EXPECT_TRUE(client.activateFetched());
  EXPECT_EQ(client.getValue("reward_coin").longValue, 300);

  server.reply({429, "", "Retry-After: 30\r\n", false, false});
  task = client.fetch();
  ASSERT_TRUE(settles(task));
  EXPECT_TRUE(task.isFaulted());
  EXPECT_EQ(client.fetchInfo().failureReason, FetchFailureReason::Throttled);
  // The server asks for 30 seconds. The check wants more than 20 still to go, which leaves 10
  // seconds for a slow machine between the reply and this line.
  EXPECT_GT(client.fetchInfo().throttledEndTime, std::chrono::system_clock::now() + 20s);

  // A status of 200 is not enough: a body that does not decode must fault the fetch with Error,
  // not with Throttled as left by the fetch before.
  server.reply({200, "garbage", "", false, false});
  task = client.fetch();
  ASSERT_TRUE(settles(task));
  EXPECT_TRUE(task.isFaulted());
  EXPECT_EQ(client.fetchInfo().failureReason, FetchFailureReason::Error);
  EXPECT_EQ(client.getValue("reward_coin").longValue, 300);  // The active values stay.
}

// ---- analytics ----

TEST(AnalyticsClientTest, TheDependencyCheckAnswersEachCaseUnderEachPolicy) {
  // Bad bytes do not fault the check. It completes and reports UnavailableOther, so a caller has
  // to look at the result as well as at the task state. The status in the Failure and Cancellation
  // rows is a filler that is not compared.
  const struct {
    Answer answer;
    TaskStatus task;
    DependencyStatus status;
  } cases[] = {
      {Answer::Success, TaskStatus::Completed, DependencyStatus::Available},
      {Answer::Slowness, TaskStatus::Completed, DependencyStatus::Available},
      {Answer::BadBytes, TaskStatus::Completed, DependencyStatus::UnavailableOther},
      {Answer::Failure, TaskStatus::Faulted, DependencyStatus::Available},
      {Answer::Cancellation, TaskStatus::Cancelled, DependencyStatus::Available},
  };
  for (Delivery policy : kPolicies) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(policyName(policy)) + " " + answerName(c.answer));
      LocalAnalytics client(policy);
      client.script().setSlowness(5ms);
      client.script().answerNext(c.answer);
      const Task<DependencyStatus> task = client.checkDependencies();
      arrive(client.script());
      ASSERT_EQ(task.status(), c.task);
      // Only a completed task has a result to read; the faulted and cancelled rows end with the
      // state check above.
      if (task.isCompleted()) {
        EXPECT_EQ(task.result(), c.status);
      }
    }
  }
}

// A record is one line of JSON that holds the event with its sequence number and time. Its
// parameters are an array of name and value pairs, so their order survives although the record's
// own keys are sorted (at, name, params, seq). The batch body for the server turns the pairs into
// one object in the same order and skips a record that does not parse.
TEST(AnalyticsClientTest, EventRecordsRoundTripWithTheirParametersInOrder) {
  const AnalyticsEvent event{"Reward_Ad_For_Revive",
                             {{"Level_Name", std::string("L3")},
                              {"Total_Coins", std::int64_t{120}},
                              {"Total_Lifekeys", std::int64_t{-1}}}};
  const std::string record = eventRecord(9, event, 1798127400.5);
  EXPECT_EQ(record,
            R"({"at":1798127400.5,"name":"Reward_Ad_For_Revive","params":[{"name":"Level_Name",)"
            R"("value":"L3"},{"name":"Total_Coins","value":120},{"name":"Total_Lifekeys",)"
            R"("value":-1}],"seq":9})");
  AnalyticsEvent back;
  // Reading back must restore the value types too: "L3" as a string, 120 and -1 as 64-bit
  // integers.
  ASSERT_TRUE(parseEventRecord(record, back));
  EXPECT_EQ(back, event);
  // Valid JSON without an event in it is refused.
  EXPECT_FALSE(parseEventRecord("{}", back));
  // The server's form keeps the parameters in their order.
  EXPECT_EQ(QueuedAnalytics::batchBody({record, "damaged"}),
            R"([{"name":"Reward_Ad_For_Revive","params":{"Level_Name":"L3","Total_Coins":120,)"
            R"("Total_Lifekeys":-1},"at":1798127400.5}])");
}

// Gives each test a new folder for its queue and account files, removed again afterwards. Two
// queues opened on file_ one after the other stand for two runs of the game.
class QueuedAnalyticsTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // This must stay above file_, whose initialiser uses it; members are initialised in the order of
  // their declaration.
  std::filesystem::path folder_ = test::makeTempFolder("queued-analytics");
  std::filesystem::path file_ = folder_ / "analytics_queue.jsonl";

  // Lists the event names in queue order. A record that does not parse is left out, so a damaged
  // one shows up as a missing name in the comparison.
  static std::vector<std::string> names(const EventQueue& queue) {
    std::vector<std::string> out;
    for (const std::string& record : queue.all()) {
      AnalyticsEvent e;
      if (parseEventRecord(record, e)) out.push_back(e.name);
    }
    return out;
  }
};

TEST_F(QueuedAnalyticsTest, OfflineEventsWaitInTheFileAndAreSentWhenTheServerAnswers) {
  {
    // A run without a network: recorded only once collection is on; they wait in the file.
    QueuedAnalytics offline(std::make_shared<EventQueue>(file_, 100), nullptr, nullptr);
    // Collection is still off here, so this event must not reach the file. The list of names below
    // has no "Dropped".
    offline.logEvent("Dropped");
    offline.setCollectionEnabled(true);
    offline.logEvent("Level_start", {{"Level_Name", std::string("L1")}});
    offline.logEvent("Level_Complete", {{"Level_Name", std::string("L1")}});
    EXPECT_EQ(names(offline.queue()), (std::vector<std::string>{"Level_start", "Level_Complete"}));
  }
  test::LoopbackHttp server;
  const std::string id(32, 'a');
  const std::string token(64, 'b');
  // The replies are used in order: the first answers the sign-in, the 503 the first batch and the
  // 200 the second batch. Another request in between would shift them.
  server.reply(
      {201, R"({"player_id":")" + id + R"(","token":")" + token + R"("})", "", false, false});
  server.reply({503, "", "", false, false});  // Unreachable for a moment: nothing is lost.
  server.reply({200, R"({"stored":3})", "", false, false});
  HttpClientOptions options;
  options.baseAddress = server.address();
  options.firstBackoff = 1ms;
  auto http = std::make_shared<HttpClient>(options);
  // A new queue on the same file picks up the two events the offline run left there.
  auto queue = std::make_shared<EventQueue>(file_, 100);
  auto account = std::make_shared<ServerAccount>(http, folder_ / "account.json");
  QueuedAnalytics online(queue, http, account);
  online.setCollectionEnabled(true);  // Starts sending what an earlier run left.
  // Both waits below share this one deadline, so a client that hangs fails the checks after 30
  // seconds in total.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (online.sending() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(names(*queue).size(), 2u);  // The first send failed: the events wait.
  online.logEvent("Level_Won", {{"Level_Name", std::string("L1")}});  // The next try.
  // It is not enough to wait for sending() alone: the loop also needs an empty queue, which shows
  // that the server took the events.
  while ((online.sending() || queue->size() > 0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(queue->size(), 0u);
  const std::vector<std::string> requests = server.requests();
  // One sign-in and two batches. The second batch uses the account from the first sign-in, so no
  // second POST to /v1/players appears.
  ASSERT_EQ(requests.size(), 3u);
  // A search backwards from position 0 can match only at the start, so a result of 0 means that
  // the request begins with this text.
  EXPECT_EQ(requests[0].rfind("POST /v1/players", 0), 0u);
  const std::string& sent = requests.back();
  EXPECT_EQ(sent.rfind("POST /v1/events", 0), 0u);
  EXPECT_NE(sent.find("Authorization: Bearer " + token), std::string::npos);
  // The account is kept for the next run, readable by its owner only.
  const auto kept = ServerAccount::load(folder_ / "account.json");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->playerId, id);
  // The mask leaves just the permission bits. They must equal owner read and write, mode 0600,
  // because the file holds the token.
  EXPECT_EQ(
      std::filesystem::status(folder_ / "account.json").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::size_t a = sent.find("Level_start");
  const std::size_t b = sent.find("Level_Complete");
  const std::size_t c = sent.find("Level_Won");
  // A missing name gives npos, the largest value, so a missing first or second name already breaks
  // a < b or b < c. A missing third would still pass both, hence its own check.
  EXPECT_TRUE(a < b && b < c && c != std::string::npos) << sent;
}

// One refused record must not block the queue. The server refuses any batch that contains it, with
// 413 or with 400, so the client has to get the four others through in batches without it and then
// give up on that one record.
TEST_F(QueuedAnalyticsTest, ARecordTheServerRefusesIsDroppedWithALineAndTheOthersAreSent) {
  for (const int refusal : {413, 400}) {
    SCOPED_TRACE(refusal);
    std::filesystem::remove(file_);
    std::filesystem::remove(folder_ / "account.json");  // each signs in anew
    {
      // The queue file is written by hand before a queue opens it, one record per line with
      // sequence numbers 1 to 5. The refused record is second, so there are good records on both
      // sides of it.
      std::ofstream out(file_);
      std::uint64_t seq = 0;
      for (const char* name : {"First", "Refused", "Second", "Third", "Fourth"})
        out << eventRecord(++seq, {name, {}}, 1.0) << "\n";
    }
    test::LoopbackHttp server;
    // This queued reply serves the sign-in; the handler set below answers the batches that follow.
    server.reply({201,
                  R"({"player_id":")" + std::string(32, 'a') + R"(","token":")" +
                      std::string(64, 'b') + R"("})",
                  "", false, false});
    // The server refuses every batch that holds the one record, and stores any other.
    server.answerWith([refusal](const std::string& request) {
      // The quotes are part of the search, so the name matches only as a whole JSON string.
      return test::LoopbackHttp::Reply{
          request.find("\"Refused\"") != std::string::npos ? refusal : 200, "{}", "", false, false};
    });
    HttpClientOptions options;
    options.baseAddress = server.address();
    options.firstBackoff = 1ms;
    auto http = std::make_shared<HttpClient>(options);
    auto queue = std::make_shared<EventQueue>(file_, 100);
    auto account = std::make_shared<ServerAccount>(http, folder_ / "account.json");
    QueuedAnalytics online(queue, http, account);
    // Guards the lines, since the callback may run on a thread other than the test's.
    std::mutex mutex;
    std::vector<std::string> lines;
    online.onDropped([&](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    });
    online.setCollectionEnabled(true);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Sending may pause between batches, so the wait goes on until nothing is being sent and the
    // queue is empty as well.
    while ((online.sending() || queue->size() > 0) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(queue->size(), 0u);
    // Every other record was stored exactly once, in order.
    std::string stored;
    for (const std::string& request : server.requests()) {
      // Sign-ins and refused batches stored nothing and are skipped. What remains are the batches
      // answered with 200, so a record sent twice in them would appear twice in the text.
      if (request.rfind("POST /v1/events", 0) != 0 ||
          request.find("\"Refused\"") != std::string::npos)
        continue;
      for (const char* name : {"First", "Second", "Third", "Fourth"})
        if (request.find(std::string("\"") + name + "\"") != std::string::npos)
          stored += std::string(name) + " ";
    }
    EXPECT_EQ(stored, "First Second Third Fourth ");
    std::lock_guard lock(mutex);
    // One line for the one lost record: the refused attempts on larger batches must not report
    // anything. The line names the status, 413 or 400.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(
        lines[0].rfind(
            "analytics: dropped a record the server refused (" + std::to_string(refusal) + ", ", 0),
        0u)
        << lines[0];
  }
}

// ---- rewarded videos ----

TEST(AdsClientTest, LoadsAnswerUnderEachPolicyAndAShownVideoRaisesCompletedThenClosed) {
  for (Delivery policy : kPolicies) {
    SCOPED_TRACE(policyName(policy));
    LocalAds ads(policy);
    RewardedVideo* video = ads.rewardedVideo();
    ASSERT_NE(video, nullptr);
    std::vector<std::string> events;
    // Under WorkerThread the callbacks may run on another thread, so each one locks before it adds
    // to the list, and so does the final check.
    std::mutex mutex;
    video->onCompleted([&] {
      std::lock_guard lock(mutex);
      events.push_back("completed");
    });
    video->onClosed([&] {
      std::lock_guard lock(mutex);
      events.push_back("closed");
    });
    video->onFailedToLoad([&](const std::string& message) {
      std::lock_guard lock(mutex);
      events.push_back("failed: " + message);
    });
    // The three loads below take these answers in order. Each ends in the failure callback with
    // its own message, and a cancelled load counts as a failure too.
    ads.script().answerNext(Answer::Failure);
    ads.script().answerNext(Answer::BadBytes);
    ads.script().answerNext(Answer::Cancellation);
    video->load("unit");
    video->load("unit");
    video->load("unit");
    arrive(ads.script());
    EXPECT_FALSE(video->isLoaded());
    video->show();  // Nothing loaded: nothing shows.
    EXPECT_EQ(ads.showCalls(), 0);
    // The scripted answers are used up, so this load gets the usual success.
    video->load("unit");
    arrive(ads.script());
    ASSERT_TRUE(video->isLoaded());
    video->show();
    EXPECT_TRUE(ads.showing());
    EXPECT_FALSE(video->isLoaded());  // The shown video is used up.
    // True means watched to the end, which raises completed and then closed. The return value
    // tells whether a show was there to end, so the second call gives false and adds no events.
    EXPECT_TRUE(ads.finishShow(true));
    EXPECT_FALSE(ads.finishShow(true));  // Only one end per show.
    // The two closing events are delivered like any answer, so under Manual they would be missing
    // from the list without this.
    arrive(ads.script());
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, (std::vector<std::string>{
                          "failed: Internal error", "failed: bad bytes: the video does not decode",
                          "failed: Request cancelled", "completed", "closed"}));
  }
}

TEST(AdsClientTest, FillRateAndLoadFailureSettingsDecideWhatALoadBrings) {
  LocalAdsSetting none;
  // A rate of 0 refuses each load, and the failure callback receives the configured text.
  none.fillRate = 0.0;
  none.noFillMessage = "No fill";
  LocalAds empty(Delivery::Inline, none);
  std::string message;
  empty.rewardedVideo()->onFailedToLoad([&](const std::string& m) { message = m; });
  empty.rewardedVideo()->load("unit");
  EXPECT_FALSE(empty.rewardedVideo()->isLoaded());
  EXPECT_EQ(message, "No fill");

  LocalAdsSetting broken;
  // A load failure has its own message. The variable still holds "No fill" from above, so the
  // check also shows that the callback ran again.
  broken.loadFailure = "Network error";
  LocalAds failing(Delivery::Inline, broken);
  failing.rewardedVideo()->onFailedToLoad([&](const std::string& m) { message = m; });
  failing.rewardedVideo()->load("unit");
  EXPECT_EQ(message, "Network error");

  // A half fill rate brings some videos and refuses others, the same way on every run.
  auto loads = [] {
    LocalAdsSetting half;
    half.fillRate = 0.5;
    LocalAds ads(Delivery::Inline, half);
    std::string pattern;
    for (int i = 0; i < 40; ++i) {
      ads.rewardedVideo()->load("unit");
      pattern += ads.rewardedVideo()->isLoaded() ? '1' : '0';
      // A loaded video is shown and ended at once. If it stayed loaded, isLoaded() would still be
      // true after the next load and would hide a refusal.
      if (ads.rewardedVideo()->isLoaded()) {
        ads.rewardedVideo()->show();
        ads.finishShow(false);
      }
    }
    return pattern;
  };
  const std::string pattern = loads();
  // Each call builds a new client, so equal patterns mean that the choices repeat from one client
  // to the next. The two checks below make sure that the 40 loads held both outcomes.
  EXPECT_EQ(pattern, loads());
  EXPECT_NE(pattern.find('1'), std::string::npos);
  EXPECT_NE(pattern.find('0'), std::string::npos);
}

TEST(AdsClientTest, APresenterEndsTheShowFromItsOwnThread) {
  LocalAds ads(Delivery::WorkerThread);
  std::function<void(bool)> finish;
  // With a presenter set, the end of the show is left to the function it receives. The test keeps
  // that function to call it later, in place of finishShow().
  ads.setPresenter([&](std::function<void(bool)> f) { finish = std::move(f); });
  std::atomic<int> closed{0};
  std::atomic<int> completed{0};
  ads.rewardedVideo()->onClosed([&] { closed.fetch_add(1); });
  ads.rewardedVideo()->onCompleted([&] { completed.fetch_add(1); });
  ads.rewardedVideo()->load("unit");
  // The load is answered on the worker, and show() does nothing without a loaded video, so the
  // test has to wait here first.
  ads.script().deliverer().waitIdle();
  ads.rewardedVideo()->show();
  // Checked right after show(), so the presenter must have been called before show() returned.
  ASSERT_TRUE(finish);
  // Joining only ensures that finish() has returned. The closed event may still be on its way
  // through the worker, which the next line waits for.
  std::thread([&] { finish(false); }).join();  // Closed early: no completed event.
  ads.script().deliverer().waitIdle();
  EXPECT_EQ(completed.load(), 0);
  EXPECT_EQ(closed.load(), 1);
}

// ---- the set of a run ----

TEST(ServiceClientsTest, ALocalSetUsesStandInsAndKeepsTheQueueInTheDataFolder) {
  // Both sets live in the inner block, so they are gone before the folder with their files is
  // removed.
  const auto folder = test::makeTempFolder("service-clients");
  {
    auto clients = ServiceClients::make(ServicesSetting{}, folder);
    // A local set has no HTTP client at all, while a set with a chosen server has one, and the
    // type of the configuration client changes with it.
    EXPECT_EQ(clients->http, nullptr);
    EXPECT_NE(dynamic_cast<LocalRemoteConfig*>(clients->remoteConfig.get()), nullptr);
    EXPECT_NE(clients->localAds, nullptr);
    EXPECT_EQ(clients->analyticsQueue->file(), folder / "analytics_queue.jsonl");

    ServicesSetting server;
    std::string error;
    ASSERT_TRUE(server.choose("http://127.0.0.1:1", error));
    auto remote = ServiceClients::make(server, folder);
    EXPECT_NE(remote->http, nullptr);
    EXPECT_NE(dynamic_cast<HttpRemoteConfig*>(remote->remoteConfig.get()), nullptr);
    remote->remoteConfig->fetch();  // In flight while the set goes: cancelled, no crash.
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mir

namespace mir {
namespace {

// The three replies cover three sign-ins: a good account, an answer that is no account, and
// another good one. Since each request takes the next reply, an extra sign-in anywhere would
// change what the later steps see.
TEST(ServerAccountTest, OneSignInServesConcurrentCallersAndARefusedTokenIsForgotten) {
  test::LoopbackHttp server;
  const std::string first = R"({"player_id":")" + std::string(32, '1') + R"(","token":")" +
                            std::string(64, '2') + R"("})";
  const std::string second = R"({"player_id":")" + std::string(32, '3') + R"(","token":")" +
                             std::string(64, '4') + R"("})";
  server.reply({201, first, "", false, false});
  // This has the right member names and is valid JSON, but the values lack the form of the good
  // replies, 32 characters for the id and 64 for the token. The client has to check the values,
  // not just find them.
  server.reply({201, R"({"player_id":"../../etc","token":"x"})", "", false, false});
  server.reply({201, second, "", false, false});
  HttpClientOptions options;
  options.baseAddress = server.address();
  auto http = std::make_shared<HttpClient>(options);
  ServerAccount account(http, "");
  const Task<ServerCredentials> a = account.ensure();
  // Asked before the first call is known to have settled. It must share that sign-in and end with
  // the same token, without sending a request of its own.
  const Task<ServerCredentials> b = account.ensure();
  ASSERT_TRUE(settles(a));
  ASSERT_TRUE(settles(b));
  ASSERT_TRUE(a.isCompleted()) << a.error();
  EXPECT_EQ(b.result().token, a.result().token);
  EXPECT_EQ(server.requests().size(), 1u);  // One sign-in for both callers.

  account.forget("not the token");  // A stale refusal of an older token changes nothing.
  EXPECT_TRUE(account.current().has_value());
  // Only the token in use clears the account, so the next ensure() has to sign in again.
  account.forget(a.result().token);
  EXPECT_FALSE(account.current().has_value());
  const Task<ServerCredentials> damaged = account.ensure();  // An answer that is no account.
  ASSERT_TRUE(settles(damaged));
  EXPECT_TRUE(damaged.isFaulted());
  // The faulted sign-in is not remembered: this call sends a new request and gets the third reply.
  const Task<ServerCredentials> again = account.ensure();
  ASSERT_TRUE(settles(again));
  ASSERT_TRUE(again.isCompleted()) << again.error();
  EXPECT_EQ(again.result().playerId, std::string(32, '3'));
}

}  // namespace
}  // namespace mir

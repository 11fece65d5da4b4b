// Long polls wait for a wake-up, not on a timer: a message stored through another server on the
// same PostgreSQL database wakes them at once, and an idle poll does not query the database
// over and over.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "probe_storage.h"
#include "server_harness.h"

namespace server_test {
namespace {

using namespace std::chrono_literals;

TEST(ServerLongPoll, AMessageSentThroughAnotherServerWakesThePollAtOnce) {
  TestDatabase db("postgresql");
  if (db.url().empty()) GTEST_SKIP() << "PostgreSQL unavailable: " << db.whyUnavailable();
  Harness first(db.url()), second(db.url());
  auto http = first.client();
  const auto created = json::parse(http->request("POST", "/v1/players").body);
  const std::string id = created.at("player_id"), token = created.at("token");
  auto polled = std::async(std::launch::async, [&] {
    auto poller = first.client();
    return poller->request("GET", "/v1/players/" + id + "/messages?wait=20", bearer(token));
  });
  std::this_thread::sleep_for(300ms);  // the poll is waiting
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(second.client()
                ->request("POST", "/v1/messages", bearer(kAdminToken),
                          R"({"to":")" + id + R"(","title":"hello"})")
                .status,
            201);
  ASSERT_EQ(polled.wait_for(10s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms) << "the poll was not woken";
  const auto answer = polled.get();
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(json::parse(answer.body).at("messages").size(), 1u) << answer.body;
}

TEST(ServerLongPoll, AnIdlePollDoesNotQueryTheDatabaseWhileItWaits) {
  TestDatabase db("sqlite");
  auto probe = std::make_unique<ProbeStorage>(mir::server::openStorage(db.url(), 2));
  ProbeStorage& storage = *probe;
  Harness server(std::move(probe), Harness::noRateLimit());
  auto http = server.client();
  const auto created = json::parse(http->request("POST", "/v1/players").body);
  const std::string id = created.at("player_id"), token = created.at("token");
  const auto r = http->request("GET", "/v1/players/" + id + "/messages?wait=3", bearer(token));
  EXPECT_EQ(r.status, 200);
  // One look when it arrives and one at its deadline.
  EXPECT_LE(storage.messageReads.load(), 2);
}

}  // namespace
}  // namespace server_test

// SIGKILL during a stream of saved-game writes: after a restart every slot holds its last
// acknowledged version, or the one write that was in flight at the kill, whole; never an older
// version or a torn one.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "server_harness.h"
#include "server_process.h"

namespace server_test {
namespace {

struct Slot {
  Player player;
  std::int64_t ackedVersion = 0;
  std::string ackedBytes;
  std::string inFlight;  ///< the bytes of a write sent but not answered when the server died
};

std::string payload(std::mt19937& rng, int slot, std::int64_t version) {
  // Sizes from 1 KiB to 200 KiB, so a torn write would show as a wrong length or content.
  std::uniform_int_distribution<int> size(1024, 200 * 1024);
  std::string bytes = "slot " + std::to_string(slot) + " v" + std::to_string(version) + " ";
  bytes.resize(static_cast<std::size_t>(size(rng)), static_cast<char>('a' + (version % 26)));
  return bytes;
}

class CrashTest : public testing::TestWithParam<std::string> {};

TEST_P(CrashTest, KilledMidStreamKeepsEveryAcknowledgedWrite) {
  if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
  TestDatabase db(GetParam());
  if (db.url().empty()) GTEST_SKIP() << "PostgreSQL unavailable: " << db.whyUnavailable();
  const auto folder = test::makeTempFolder("mirendal-crash");
  const std::string adminFile = (folder / "admin").string();
  std::ofstream(adminFile) << kAdminToken << "\n";

  constexpr int kSlots = 8;
  constexpr int kWriters = 4;
  std::vector<Slot> slots(kSlots);
  {
    ServeProcess serve(db.url(), adminFile,
                       {"--quiet", "--rate-limit", "0", "--player-limit", "0"});
    ASSERT_NE(serve.port(), 0) << serve.process().output();
    mir::server::HttpClient http("127.0.0.1", serve.port());
    for (auto& s : slots) {
      const auto j = json::parse(http.request("POST", "/v1/players").body);
      s.player = {j.at("player_id"), j.at("token")};
    }

    std::atomic<int> acked{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        std::mt19937 rng(static_cast<unsigned>(w) * 7919u + 1u);
        mir::server::HttpClient client("127.0.0.1", serve.port(), std::chrono::seconds(20));
        for (;;) {
          for (int i = w; i < kSlots; i += kWriters) {
            Slot& s = slots[static_cast<std::size_t>(i)];
            const std::string bytes = payload(rng, i, s.ackedVersion + 1);
            Headers h = bearer(s.player.token);
            h.emplace_back("X-Played-Seconds", std::to_string(s.ackedVersion * 60));
            h.emplace_back("If-Match", "\"" + std::to_string(s.ackedVersion) + "\"");
            s.inFlight = bytes;
            const auto r =
                client.request("PUT", "/v1/players/" + s.player.id + "/saved-game", h, bytes);
            if (r.status != 200) return;  // the server is gone (or broken: checked below)
            const auto version = json::parse(r.body).at("version").get<std::int64_t>();
            if (version != s.ackedVersion + 1) return;
            s.ackedVersion = version;
            s.ackedBytes = bytes;
            s.inFlight.clear();
            ++acked;
          }
        }
      });
    // Kill once a good stream is running; the writers are mid-request at that moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (acked.load() < 150 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    serve.process().signal(SIGKILL);
    for (auto& t : writers) t.join();
    EXPECT_EQ(serve.process().wait(), 128 + SIGKILL);
    EXPECT_GE(acked.load(), 150);
  }

  ServeProcess again(db.url(), adminFile, {"--quiet", "--rate-limit", "0"});
  ASSERT_NE(again.port(), 0) << again.process().output();
  mir::server::HttpClient http("127.0.0.1", again.port());
  int inFlightCommitted = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    const auto r =
        http.request("GET", "/v1/players/" + s.player.id + "/saved-game", bearer(s.player.token));
    if (s.ackedVersion == 0 && r.status == 404) continue;
    ASSERT_EQ(r.status, 200) << "slot " << i;
    const std::string etag = r.header("ETag");
    if (etag == "\"" + std::to_string(s.ackedVersion) + "\"") {
      EXPECT_EQ(r.body, s.ackedBytes) << "slot " << i << " holds other bytes than acknowledged";
    } else {
      // Committed just before the kill, its answer lost with the process.
      EXPECT_EQ(etag, "\"" + std::to_string(s.ackedVersion + 1) + "\"") << "slot " << i;
      EXPECT_FALSE(s.inFlight.empty()) << "slot " << i;
      EXPECT_EQ(r.body, s.inFlight) << "slot " << i << " holds a torn write";
      ++inFlightCommitted;
    }
  }
  EXPECT_LE(inFlightCommitted, kWriters);
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Backends, CrashTest, testing::Values("sqlite", "postgresql"), backendName);

}  // namespace
}  // namespace server_test

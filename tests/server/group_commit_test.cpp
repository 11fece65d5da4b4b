// Group commit on SQLite: writes from many threads at once share transactions, each is
// answered with its own result, and one write that fails is undone alone.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "server/sqlite_storage.h"
#include "support/game_instances.h"

namespace server_test {
namespace {

TEST(GroupCommit, ConcurrentWritesShareCommitsAndAFailingOneFailsAlone) {
  const auto folder = test::makeTempFolder("mirendal-group-commit");
  constexpr int kThreads = 16;
  constexpr int kWritesEach = 20;
  std::mutex mutex;
  std::vector<std::size_t> batches;
  mir::server::StorageOptions options;
  options.onCommitBatch = [&](std::size_t n) {
    std::lock_guard lock(mutex);
    batches.push_back(n);
  };
  {
    mir::server::SqliteStorage storage(folder / "server.db", 4, options);
    storage.migrate();
    for (int t = 0; t < kThreads; ++t)
      storage.createPlayer("p" + std::to_string(t), "h" + std::to_string(t), 1);
    batches.clear();

    std::atomic<int> wrong{0};
    std::atomic<int> failedAsExpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        const std::string player = "p" + std::to_string(t);
        for (int i = 0; i < kWritesEach; ++i) {
          // Each thread's own slot: version i before, i + 1 after.
          const auto w = storage.writeSavedGame(player, i, "save " + std::to_string(i), i, "", 2);
          if (!w.written || w.current.version != i + 1) ++wrong;
          storage.addEvents(player, {{"Level_start", "{}", "L1", 1.0}}, 2);
          // An event batch of a player that does not exist breaks the foreign key: that write
          // fails, the writes committed beside it do not.
          if (i % 5 == 0) {
            try {
              storage.addEvents("nobody", {{"Level_start", "{}", "L1", 1.0}}, 2);
            } catch (const mir::server::StorageError&) {
              ++failedAsExpected;
            }
          }
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failedAsExpected.load(), kThreads * kWritesEach / 5);
    for (int t = 0; t < kThreads; ++t) {
      const auto g = storage.readSavedGame("p" + std::to_string(t));
      ASSERT_TRUE(g);
      EXPECT_EQ(g->version, kWritesEach);
      EXPECT_EQ(g->bytes, "save " + std::to_string(kWritesEach - 1));
    }
    std::size_t total = 0;
    std::size_t largest = 0;
    for (const std::size_t n : batches) {
      total += n;
      largest = std::max(largest, n);
    }
    // Every write, the failed ones included, went through a commit; the batches that had a
    // failed write still committed the others.
    EXPECT_EQ(total, static_cast<std::size_t>(kThreads * kWritesEach * 2 + failedAsExpected));
    EXPECT_LT(batches.size(), total) << "no two writes ever shared a commit";
    EXPECT_GT(largest, 1u);
  }
  // What was acknowledged is in the file after it was closed and opened again.
  mir::server::SqliteStorage again(folder / "server.db", 1);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(again.readSavedGame("p" + std::to_string(t))->version, kWritesEach);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace server_test

#pragma once
// Storage in one SQLite file: write-ahead log, full sync (an acknowledged write survives a crash
// of the process or of the machine), a small pool of connections with prepared statements, and
// writes that arrive together committed in one transaction and one sync.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/storage.h"

namespace mir::server {

class SqliteStorage final : public Storage {
 public:
  /// Opens (and creates) the file with `connections` connections; throws StorageError.
  SqliteStorage(const std::filesystem::path& file, int connections, StorageOptions options = {});
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  void migrate() override;
  void createPlayer(const std::string& playerId, const std::string& tokenHash,
                    std::int64_t now) override;
  std::optional<std::string> playerForToken(const std::string& tokenHash) override;
  bool playerExists(const std::string& playerId) override;
  std::optional<SavedGame> readSavedGame(const std::string& playerId) override;
  SavedGameWrite writeSavedGame(const std::string& playerId,
                                std::optional<std::int64_t> expectedVersion,
                                const std::string& bytes, std::int64_t playedSeconds,
                                const std::string& description, std::int64_t now) override;
  void writeSavedGameAsync(std::string playerId, std::optional<std::int64_t> expectedVersion,
                           std::string bytes, std::int64_t playedSeconds, std::string description,
                           std::int64_t now, SavedGameDone done) override;
  void addEventsAsync(std::string playerId, std::vector<Event> events, std::int64_t now,
                      WriteDone done) override;
  std::vector<Achievement> achievements(const std::string& playerId) override;
  bool unlockAchievement(const std::string& playerId, const std::string& achievementId,
                         std::int64_t now, Achievement& out) override;
  std::vector<std::pair<std::string, std::string>> config() override;
  void replaceConfig(const std::vector<std::pair<std::string, std::string>>& values) override;
  void addEvents(const std::string& playerId, const std::vector<Event>& events,
                 std::int64_t now) override;
  std::vector<ConfigChange> configHistory(int limit) override;
  std::vector<LevelStats> levelStats() override;
  std::vector<LevelStats> levelStatsBetween(std::int64_t from, std::int64_t to) override;
  std::int64_t addReport(const std::string& playerId, const std::string& reportJson,
                         const std::string& replay, std::int64_t now) override;
  std::optional<std::string> reportReplay(std::int64_t reportId) override;
  std::vector<Report> reports(std::int64_t after, int limit) override;
  std::int64_t addMessage(const std::string& playerId, const std::string& payloadJson,
                          std::int64_t now) override;
  std::vector<Message> messages(const std::string& playerId, std::int64_t after,
                                int limit) override;
  std::vector<Message> latestMessages(const std::string& playerId, int limit) override;

  class Connection;

 private:
  /// A connection borrowed from the pool for one call.
  class Lease;

  /// One write waiting for its group commit: `work` runs inside the batch's transaction,
  /// `done` after the transaction is synced (or failed).
  struct PendingWrite {
    std::function<void(Connection&)> work;
    std::function<void(std::exception_ptr)> done;
    std::chrono::steady_clock::time_point queued;
  };
  /// Runs `work` inside a write transaction together with the writes that wait beside it (group
  /// commit) and returns once that transaction is committed and synced to disk; rethrows the
  /// error of this write or of the commit.
  void write(const std::function<void(Connection&)>& work);
  /// Queues a write for the committer, which calls `done` once it is durable or failed.
  void submit(std::function<void(Connection&)> work, std::function<void(std::exception_ptr)> done);
  /// SQLite has one writer at a time: every write goes to this one thread, which commits the
  /// writes that wait in one transaction and one sync, answers them, and takes the next batch.
  /// No request thread waits on the file lock or on the sync.
  void commitLoop();
  void commitBatch(std::vector<PendingWrite>& batch, std::vector<std::exception_ptr>& errors);

  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::vector<PendingWrite> queue_;
  bool stopCommitter_ = false;
  std::unique_ptr<Connection> committerConnection_;
  std::thread committer_;
  /// Calls the `done` of committed writes, off the committer's thread.
  std::unique_ptr<CompletionThread> completions_;

  /// Copies committed pages from the write-ahead log into the file on a thread of its own, so
  /// that no request's commit waits for a checkpoint's syncs (SQLite's automatic checkpoint
  /// runs inside the commit that fills the log).
  void checkpointLoop();
  std::unique_ptr<Connection> checkpointConnection_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool commitsSinceCheckpoint_ = false;
  bool stopCheckpoints_ = false;
  std::thread checkpointer_;
  StorageOptions options_;
  std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> all_;
  std::vector<Connection*> idle_;
};

}  // namespace mir::server

#pragma once
// Storage in a PostgreSQL database through libpq: a pool of connections, prepared statements,
// every value a bound parameter. Several servers may share one database: conditional writes are
// single statements, and report and message ids are handed out in commit order.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage.h"

namespace mir::server {

class PostgresStorage final : public Storage {
 public:
  /// Connects `connections` times to `url` (a libpq connection URI); throws StorageError.
  PostgresStorage(const std::string& url, int connections, StorageOptions options = {});
  ~PostgresStorage() override;
  PostgresStorage(const PostgresStorage&) = delete;
  PostgresStorage& operator=(const PostgresStorage&) = delete;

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
  /// LISTENs on its own connection, so a message stored through any server on the database
  /// wakes this one's long polls.
  std::unique_ptr<Watch> watchMessages(std::function<void()> onMessage) override;

  class Connection;

 private:
  class Lease;
  /// Runs `call` on a leased connection; once more on a new connection when the first broke
  /// under it and the call is a read or did not reach a commit.
  template <class R, class F>
  R withRetry(bool readOnly, F&& call);

  std::string url_;
  StorageOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> all_;
  std::vector<Connection*> idle_;
};

}  // namespace mir::server

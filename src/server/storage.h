#pragma once
// The server's storage: one interface, implemented on SQLite and on PostgreSQL.
// Every call is one transaction; a call that returns has committed. Every value reaches the
// database through bound parameters. Implementations are safe to call from many threads at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mir::server {

/// A storage failure (the database could not be reached, a disk error, ...). The server answers
/// it with 500 and keeps running; nothing of the failed call was committed.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The database did not answer within its time bound, or every connection stayed busy past
/// it. The server answers 503 with Retry-After.
class StorageBusy : public StorageError {
 public:
  using StorageError::StorageError;
};

/// Time bounds of the storage's calls.
struct StorageOptions {
  /// The longest wait for a free pooled connection, for a connection to the database, and for
  /// one statement to be answered (PostgreSQL also cancels a statement running this long).
  std::chrono::milliseconds timeout{5000};
  /// Called after each group commit with the number of writes its transaction held (storage
  /// that commits each write alone does not call it). Any thread.
  std::function<void(std::size_t)> onCommitBatch;
};

/// One player's cloud saved-game slot.
struct SavedGame {
  std::int64_t version = 0;        ///< 1 for the first write, +1 for every write after it
  std::string bytes;               ///< the game's record, opaque to the server
  std::int64_t playedSeconds = 0;  ///< total played time the game reported
  std::string description;         ///< the game's description of the save
  std::int64_t updatedAt = 0;      ///< Unix seconds of the write
};

/// The outcome of a conditional saved-game write.
struct SavedGameWrite {
  bool written = false;  ///< false: the expected version did not match, nothing was changed
  SavedGame current;     ///< the slot after the call (version 0 and empty when there is none)
};

/// One unlocked achievement.
struct Achievement {
  std::string id;
  std::int64_t unlockedAt = 0;  ///< Unix seconds of the first unlock
};

/// One analytics event as stored.
struct Event {
  std::string name;
  std::string paramsJson;  ///< a JSON object of text and integer values
  std::string level;       ///< the "Level_Name" parameter when it is text, else empty
  double at = 0;           ///< Unix seconds the game gave
};

/// The level funnel of one level.
struct LevelStats {
  std::string level;
  std::int64_t starts = 0;       ///< "Level_start" events
  std::int64_t restarts = 0;     ///< "Level_Restart" events
  std::int64_t completions = 0;  ///< "Level_Won" events
  std::int64_t losses = 0;       ///< "Level_Lost" events
};

/// One problem report as stored.
struct Report {
  std::int64_t id = 0;  ///< arrival order, from 1
  std::string playerId;
  std::int64_t receivedAt = 0;   ///< Unix seconds, stamped by the server
  std::string reportJson;        ///< the validated report object
  std::int64_t replayBytes = 0;  ///< size of the attached replay, 0 when none
};

/// One write of the remote configuration, kept so that a bad change can be undone.
struct ConfigChange {
  std::int64_t id = 0;         ///< write order, from 1
  std::int64_t changedAt = 0;  ///< Unix seconds of the write, by the database's clock
  std::string previousJson;    ///< the whole configuration before the write, a JSON object
  std::string configJson;      ///< the whole configuration the write stored, a JSON object
};

/// One push message as stored.
struct Message {
  std::int64_t id = 0;   ///< sending order, from 1; shared by all players
  std::string playerId;  ///< empty: sent to every player
  std::int64_t sentAt = 0;
  std::string payloadJson;  ///< the validated message object
};

class Storage {
 public:
  virtual ~Storage() = default;

  /// Creates the tables when they are missing; safe to call on every start.
  virtual void migrate() = 0;

  /// Adds a player with the hash of its token. Messages sent before this moment to all players
  /// are not delivered to it.
  virtual void createPlayer(const std::string& playerId, const std::string& tokenHash,
                            std::int64_t now) = 0;
  /// The player whose token has this hash.
  virtual std::optional<std::string> playerForToken(const std::string& tokenHash) = 0;

  virtual std::optional<SavedGame> readSavedGame(const std::string& playerId) = 0;
  /// Writes the slot when `expectedVersion` is absent or equals the current version (0: no
  /// slot yet); otherwise changes nothing and reports the current slot.
  virtual SavedGameWrite writeSavedGame(const std::string& playerId,
                                        std::optional<std::int64_t> expectedVersion,
                                        const std::string& bytes, std::int64_t playedSeconds,
                                        const std::string& description, std::int64_t now) = 0;

  virtual std::vector<Achievement> achievements(const std::string& playerId) = 0;
  /// Unlocks once: true and `out` stamped now for the first unlock, false and the first
  /// unlock's record for a repeat.
  virtual bool unlockAchievement(const std::string& playerId, const std::string& achievementId,
                                 std::int64_t now, Achievement& out) = 0;

  /// Key and JSON text of each remote configuration value, ordered by key.
  virtual std::vector<std::pair<std::string, std::string>> config() = 0;
  /// Replaces the configuration and records the change in its history, in one transaction.
  virtual void replaceConfig(const std::vector<std::pair<std::string, std::string>>& values) = 0;
  /// The recorded configuration writes, newest first, at most `limit`.
  virtual std::vector<ConfigChange> configHistory(int limit) = 0;

  virtual void addEvents(const std::string& playerId, const std::vector<Event>& events,
                         std::int64_t now) = 0;

  /// The two writes the game sends most, handed over without waiting: `done` runs once the
  /// write is durable, with a null error, or with the error of a write that did not commit.
  /// It may run on a thread of the storage (keep it short: hand the result on) or, in storage
  /// that has no committer of its own (these defaults), before the call returns.
  using SavedGameDone = std::function<void(SavedGameWrite, std::exception_ptr)>;
  using WriteDone = std::function<void(std::exception_ptr)>;
  virtual void writeSavedGameAsync(std::string playerId,
                                   std::optional<std::int64_t> expectedVersion, std::string bytes,
                                   std::int64_t playedSeconds, std::string description,
                                   std::int64_t now, SavedGameDone done) {
    SavedGameWrite result;
    try {
      result = writeSavedGame(playerId, expectedVersion, bytes, playedSeconds, description, now);
    } catch (...) {
      done({}, std::current_exception());
      return;
    }
    done(std::move(result), nullptr);
  }
  virtual void addEventsAsync(std::string playerId, std::vector<Event> events, std::int64_t now,
                              WriteDone done) {
    try {
      addEvents(playerId, events, now);
    } catch (...) {
      done(std::current_exception());
      return;
    }
    done(nullptr);
  }
  /// Per level name, in no particular order.
  virtual std::vector<LevelStats> levelStats() = 0;
  /// The same, counting only events the server received in [from, to) (Unix seconds).
  virtual std::vector<LevelStats> levelStatsBetween(std::int64_t from, std::int64_t to) = 0;

  /// Stores a report with its attached replay (empty: none) and returns its id. Ids grow in
  /// the order the reports are committed.
  virtual std::int64_t addReport(const std::string& playerId, const std::string& reportJson,
                                 const std::string& replay, std::int64_t now) = 0;
  /// The replay attached to a report; nullopt when the report is unknown or has none.
  virtual std::optional<std::string> reportReplay(std::int64_t reportId) = 0;
  /// Reports with an id above `after`, oldest first, at most `limit`.
  virtual std::vector<Report> reports(std::int64_t after, int limit) = 0;

  /// Stores a message for one player (or all when `playerId` is empty) and returns its id. Ids
  /// grow in the order the messages are committed, so a reader never skips one.
  /// The caller checks that the player exists (playerExists) first.
  virtual std::int64_t addMessage(const std::string& playerId, const std::string& payloadJson,
                                  std::int64_t now) = 0;
  /// Messages for this player or for all with an id above `after`, oldest first.
  virtual std::vector<Message> messages(const std::string& playerId, std::int64_t after,
                                        int limit) = 0;
  /// The newest `limit` messages this player's game reads (its own and those for all), newest
  /// first.
  virtual std::vector<Message> latestMessages(const std::string& playerId, int limit) = 0;
  virtual bool playerExists(const std::string& playerId) = 0;

  /// Watches for messages stored by other processes on the same database, until the returned
  /// handle is destroyed; `onMessage` runs on a thread of the watch. Null when the storage has
  /// no such watch (a SQLite file has one server process, which wakes its own polls).
  class Watch {
   public:
    virtual ~Watch() = default;
  };
  [[nodiscard]] virtual std::unique_ptr<Watch> watchMessages(std::function<void()> onMessage) {
    (void)onMessage;
    return nullptr;
  }
};

/// A thread that calls the completions of committed writes, in the order they are handed
/// over: waking the threads that wait for the answers costs about as much as a commit, and a
/// committer hands them over and goes on with its next batch at once. Its destructor calls
/// what is still queued.
class CompletionThread {
 public:
  using Completion = std::pair<std::function<void(std::exception_ptr)>, std::exception_ptr>;
  CompletionThread();
  ~CompletionThread();
  CompletionThread(const CompletionThread&) = delete;
  CompletionThread& operator=(const CompletionThread&) = delete;
  void post(std::vector<Completion>& batch);  ///< takes the batch's entries

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<Completion> queue_;
  bool stop_ = false;
  std::thread thread_;
};

/// The configuration rows as one JSON object text, as `GET /v1/config` answers it.
std::string configObjectText(const std::vector<std::pair<std::string, std::string>>& values);

/// Opens the storage a `--db` value names: "sqlite:PATH" or "postgresql://..." (also
/// "postgres://..."). Throws StorageError with a one-line reason.
std::unique_ptr<Storage> openStorage(const std::string& url, int connections,
                                     StorageOptions options = {});

}  // namespace mir::server

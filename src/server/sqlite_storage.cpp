/*
 * Keeps players, saves, achievements, config, events, reports and messages in one SQLite file.
 * Reads borrow a pooled connection through Lease and run on the calling thread. Writes other than
 * migrate() are queued by submit(); one committer thread runs a batch of them in a single
 * transaction, each in its own savepoint, and hands the outcomes to a completion thread once that
 * transaction has ended. write() is the blocking form of this path. Another thread copies the
 * write-ahead log back into the database. migrate() has to create the tables before the other
 * calls can work.
 */
#include "server/sqlite_storage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <limits>
#include <map>
#include <string_view>

namespace mir::server {

namespace {

// IF NOT EXISTS lets migrate() run at every start, but a table already there keeps its columns: an
// edit here reaches new files only. A NULL messages.player_id marks a message for every player.
// AUTOINCREMENT keeps ids from being reused, so a reader's position stays valid.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  first_message INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS saved_games (
  player_id TEXT PRIMARY KEY REFERENCES players(id),
  version INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  played_seconds INTEGER NOT NULL,
  description TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS achievements (
  player_id TEXT NOT NULL REFERENCES players(id),
  achievement TEXT NOT NULL,
  unlocked_at INTEGER NOT NULL,
  PRIMARY KEY (player_id, achievement)
);
CREATE TABLE IF NOT EXISTS config (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY,
  player_id TEXT NOT NULL REFERENCES players(id),
  name TEXT NOT NULL,
  level TEXT NOT NULL,
  params TEXT NOT NULL,
  at REAL NOT NULL,
  received_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS events_by_name_level ON events (name, level);
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  player_id TEXT NOT NULL REFERENCES players(id),
  received_at INTEGER NOT NULL,
  report TEXT NOT NULL,
  replay BLOB
);
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  player_id TEXT REFERENCES players(id),
  sent_at INTEGER NOT NULL,
  payload TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS messages_by_player ON messages (player_id, id);
CREATE TABLE IF NOT EXISTS config_history (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  changed_at INTEGER NOT NULL,
  previous TEXT NOT NULL,
  config TEXT NOT NULL
);
)sql";

}  // namespace

/// One SQLite connection and its prepared statements, used by one thread at a time.
class SqliteStorage::Connection {
 public:
  // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the handle, so two threads must not use
  // one Connection at once. Lease ensures that for the pool; the committer and the checkpointer
  // each have their own.
  Connection(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // A failed open can still return a handle that must be closed, and its message has to be
      // copied first.
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw StorageError("cannot open " + file.string() + ": " + why);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
    exec("PRAGMA journal_mode=WAL");
    // FULL syncs the log to disk at each commit. That sync is the costly step a batch of writes
    // shares.
    exec("PRAGMA synchronous=FULL");
    // Off by default in SQLite and set per connection; without it the REFERENCES clauses are not
    // enforced.
    exec("PRAGMA foreign_keys=ON");
    // Checkpoints run on the storage's own thread (checkpointLoop), not inside commits.
    sqlite3_wal_autocheckpoint(db_, 0);
  }
  ~Connection() {
    // Statements go first: sqlite3_close refuses a handle that still has unfinalized ones.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string why = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw StorageError("sqlite: " + why);
    }
  }

  /// The prepared statement for `sql`, reset and with its bindings cleared.
  sqlite3_stmt* prepare(const char* sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail();
      it = statements_.emplace(sql, stmt).first;
    }
    // A statement that has been stepped rejects new bindings until it is reset, and a reset alone
    // keeps the old values.
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }

  // Reads the handle's latest error, so call it before anything else runs on this connection.
  [[noreturn]] void fail() { throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db_)); }
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  // Keyed by the pointer, not the text, so pass string literals: a temporary buffer could come
  // back at the same address with other SQL and get the wrong statement. The map owns the
  // statements; users reset them but must not finalize them.
  std::map<const char*, sqlite3_stmt*> statements_;
};

namespace {

using Connection = SqliteStorage::Connection;

/// A statement being run: binds by position (from 1), steps, reads columns, resets at the end.
class Query {
 public:
  // Two live Query objects on one connection must not use the same literal: they would share one
  // cached statement, and the second would reset the first.
  Query(Connection& c, const char* sql) : c_(c), stmt_(c.prepare(sql)) {}
  // Ends the statement's read, whose open snapshot would otherwise hold checkpoints back. Declare
  // a Query after its Lease, so that it is destroyed while the connection is still held.
  ~Query() { sqlite3_reset(stmt_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the argument may be gone before step() runs.
  // Each chained call takes the next position.
  Query& bind(const std::string& text) {
    check(sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // An empty string becomes a zero-length blob, not NULL, so a NOT NULL column accepts it.
  Query& bindBlob(const std::string& bytes) {
    check(sqlite3_bind_blob(stmt_, ++index_, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Query& bind(std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, ++index_, value));
    return *this;
  }
  Query& bind(double value) {
    check(sqlite3_bind_double(stmt_, ++index_, value));
    return *this;
  }
  Query& bindNull() {
    check(sqlite3_bind_null(stmt_, ++index_));
    return *this;
  }

  /// True while there is a row to read.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    c_.fail();
  }
  void run() {
    while (step()) {
    }
  }

  std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
  double real(int column) { return sqlite3_column_double(stmt_, column); }
  std::string text(int column) {
    // Read as a blob with its length, so zero bytes inside saves and replays survive. The pointer
    // is null for NULL and for an empty blob; both give an empty string.
    const auto* p = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))
             : std::string();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) c_.fail();
  }
  Connection& c_;
  sqlite3_stmt* stmt_;
  int index_ = 0;
};

/// A write transaction: BEGIN IMMEDIATE takes the write lock at once, so two writers never
/// deadlock upgrading a read lock. Rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { Query(c_, "BEGIN IMMEDIATE").run(); }
  ~Transaction() {
    // The result is ignored: SQLite may already have rolled back by itself, and a destructor must
    // not throw.
    if (!done_) sqlite3_exec(c_.db(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    Query(c_, "COMMIT").run();
    // Reached only if COMMIT succeeded; after a failed one the destructor still rolls back.
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

}  // namespace

// Borrows one pooled connection for a scope and returns it on destruction, also when an exception
// passes through. Do not hold two in one thread: with a pool of one, the second would wait for the
// first until it times out with StorageBusy.
class SqliteStorage::Lease {
 public:
  explicit Lease(SqliteStorage& s) : s_(s) {
    std::unique_lock lock(s_.mutex_);
    // The condition is checked again after each wake, as another thread may have taken the freed
    // connection first.
    if (!s_.freed_.wait_for(lock, s_.options_.timeout, [&] { return !s_.idle_.empty(); }))
      throw StorageBusy("sqlite: every connection stayed busy");
    c_ = s_.idle_.back();
    s_.idle_.pop_back();
  }
  ~Lease() {
    {
      std::lock_guard lock(s_.mutex_);
      s_.idle_.push_back(c_);
    }
    s_.freed_.notify_one();
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Connection& operator*() { return *c_; }

 private:
  SqliteStorage& s_;
  Connection* c_ = nullptr;
};

SqliteStorage::SqliteStorage(const std::filesystem::path& file, int connections,
                             StorageOptions options)
    : options_(options), file_(file) {
  // The file holds saved games, reports and token hashes: only its owner may read it. SQLite
  // gives its -wal and -shm files the mode of the database file.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // A failed open is ignored: O_EXCL fails when the file exists, whose mode then stays as it is,
  // and other trouble shows when the first connection opens it.
  if (fd >= 0) ::close(fd);
  // SQLite's memory statistics take one process-wide mutex on every allocation, which the
  // request threads would queue on. Refused (harmlessly) once SQLite is already in use.
  static const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)kNoMemoryStatistics;
  // The first connection creates the file and switches it to the write-ahead log before any
  // other opens it.
  for (int i = 0; i < std::max(1, connections); ++i) {
    all_.push_back(std::make_unique<Connection>(file, options.timeout));
    idle_.push_back(all_.back().get());
  }
  // These two stay out of idle_, so readers cannot hold up a commit by using up the pool. With
  // connections = 4, six are opened in all.
  committerConnection_ = std::make_unique<Connection>(file, options.timeout);
  checkpointConnection_ = std::make_unique<Connection>(file, options.timeout);
  completions_ = std::make_unique<CompletionThread>();
  // Threads start last, because their loops use the connections and completions_ created above.
  committer_ = std::thread([this] { commitLoop(); });
  checkpointer_ = std::thread([this] { checkpointLoop(); });
}

// Shuts down in the order the work flows: the committer is joined first because it still posts
// answers and sets the checkpoint flag; only then can completions_ go, and the checkpointer after
// it.
SqliteStorage::~SqliteStorage() {
  // The committer commits what is still queued before it ends.
  {
    std::lock_guard lock(queueMutex_);
    stopCommitter_ = true;
  }
  queued_.notify_all();
  if (committer_.joinable()) committer_.join();
  completions_.reset();
  {
    std::lock_guard lock(checkpointMutex_);
    stopCheckpoints_ = true;
  }
  checkpointWake_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
}

void SqliteStorage::checkpointLoop() {
  // Often enough that the log stays a few megabytes under a steady stream of saves.
  constexpr auto kEvery = std::chrono::milliseconds(200);
  std::unique_lock lock(checkpointMutex_);
  while (!stopCheckpoints_) {
    // Wakes every 200 ms, or at once on shutdown. Waiting releases checkpointMutex_, which
    // commitBatch() needs to set the flag.
    checkpointWake_.wait_for(lock, kEvery, [&] { return stopCheckpoints_; });
    if (stopCheckpoints_ || !commitsSinceCheckpoint_) continue;
    // Cleared before the checkpoint, not after: a commit that lands while it runs sets the flag
    // again and gets another round.
    commitsSinceCheckpoint_ = false;
    lock.unlock();
    // PASSIVE never waits for readers or writers: it copies what it can and the log is reused
    // once a checkpoint has caught up with it. A failure is retried on the next round.
    sqlite3_wal_checkpoint_v2(checkpointConnection_->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                              nullptr, nullptr);
    lock.lock();
  }
}

// Queues the work, blocks until its batch has ended and rethrows its error here. Capturing locals
// by reference works because this frame stays until then. The work runs on the committer thread,
// so it must not call write() itself: it would wait for the thread it occupies.
void SqliteStorage::write(const std::function<void(Connection&)>& work) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr error;
  submit([&work](Connection& c) { work(c); },
         [&](std::exception_ptr e) {
           // Notified under the lock: the waiter's frame (and this condition variable) may be
           // gone as soon as it sees `done`.
           std::lock_guard lock(mutex);
           error = std::move(e);
           done = true;
           finished.notify_one();
         });
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return done; });
  if (error) std::rethrow_exception(error);
}

// Returns at once. Both callbacks run later on other threads, so they must own what they use or
// know that it outlives them. The time stamp lets commitLoop() refuse a write that waited too
// long.
void SqliteStorage::submit(std::function<void(Connection&)> work,
                           std::function<void(std::exception_ptr)> done) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back({std::move(work), std::move(done), std::chrono::steady_clock::now()});
  }
  queued_.notify_one();
}

// Writes that arrive while one batch commits gather in the queue and form the next, so batches
// grow with the load.
void SqliteStorage::commitLoop() {
  // A transaction holds at most this many writes; the rest wait for the next one, so that one
  // commit's memory and time stay bounded.
  constexpr std::size_t kMaxBatch = 256;
  std::vector<PendingWrite> batch;
  std::vector<std::exception_ptr> errors;
  for (;;) {
    {
      std::unique_lock lock(queueMutex_);
      queued_.wait(lock, [&] { return !queue_.empty() || stopCommitter_; });
      if (queue_.empty()) return;  // stopped, and nothing is left to commit
      if (queue_.size() <= kMaxBatch) {
        batch.swap(queue_);
      } else {
        // Takes the oldest 256 and keeps their order: of 300 queued, 44 stay for the next round.
        batch.assign(std::make_move_iterator(queue_.begin()),
                     std::make_move_iterator(queue_.begin() + kMaxBatch));
        queue_.erase(queue_.begin(), queue_.begin() + kMaxBatch);
      }
    }
    // A write that waited past the time bound (a disk that stalled) is refused unrun: its
    // caller gets "busy" and may try again, and nothing of it is committed.
    const auto late = std::chrono::steady_clock::now() - options_.timeout;
    // errors[i] belongs to batch[i], and null means not refused. With a timeout of 5000 ms, a
    // write queued 5200 ms ago is refused and one queued 4900 ms ago runs.
    errors.assign(batch.size(), nullptr);
    for (std::size_t i = 0; i < batch.size(); ++i)
      if (batch[i].queued < late)
        errors[i] = std::make_exception_ptr(StorageBusy("sqlite: a write waited longer than " +
                                                        std::to_string(options_.timeout.count()) +
                                                        " ms for its commit"));
    commitBatch(batch, errors);
    std::vector<CompletionThread::Completion> answers;
    // Built after commitBatch() has returned, so no caller hears of success before the commit.
    for (std::size_t i = 0; i < batch.size(); ++i)
      answers.emplace_back(std::move(batch[i].done), std::move(errors[i]));
    completions_->post(answers);
    batch.clear();
  }
}

// Runs the writes whose error is still null and fills in the error of each that fails. Their
// exceptions stop here, so the committer thread goes on to the next batch.
void SqliteStorage::commitBatch(std::vector<PendingWrite>& batch,
                                std::vector<std::exception_ptr>& errors) {
  std::size_t writes = 0;
  for (const auto& e : errors) writes += e == nullptr;
  if (writes == 0) return;
  Connection& c = *committerConnection_;
  try {
    Transaction t(c);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (errors[i]) continue;  // refused before it ran
      // Each write in a savepoint of its own: one that fails is undone alone and reports its
      // error, the others still commit.
      Query(c, "SAVEPOINT one_write").run();
      try {
        batch[i].work(c);
        // Merges the write into the outer transaction; it becomes durable only with the COMMIT.
        Query(c, "RELEASE one_write").run();
      } catch (...) {
        errors[i] = std::current_exception();
        // Autocommit is on again only when no transaction is open, which tells a lost transaction
        // from one failed write.
        if (sqlite3_get_autocommit(c.db()) != 0) {
          // The error ended the whole transaction (a full disk, an I/O error): nothing of the
          // batch is kept, every write after it fails the same way.
          for (auto& e : errors) e = errors[i];
          // Writes that had already succeeded in this batch now report the error too, since they
          // were undone with the rest.
          return;
        }
        // ROLLBACK TO undoes the write but leaves the savepoint in place; RELEASE removes it, so
        // the next write starts at the same level.
        sqlite3_exec(c.db(), "ROLLBACK TO one_write; RELEASE one_write", nullptr, nullptr, nullptr);
      }
    }
    t.commit();
    {
      std::lock_guard lock(checkpointMutex_);
      commitsSinceCheckpoint_ = true;
    }
  } catch (...) {
    // Beginning or committing the transaction failed: none of the writes is durable.
    const auto error = std::current_exception();
    for (auto& e : errors) e = error;
    return;
  }
  // Runs on the committer thread before the answers go out, so it must not throw and delays them
  // while it runs. The count is of writes tried: of 10 with one refused as late and one undone
  // alone, it is 9.
  if (options_.onCommitBatch) options_.onCommitBatch(writes);
}

void SqliteStorage::migrate() {
  Lease c(*this);
  // A damaged file is refused at start rather than failing every call later. quick_check
  // reads every page but skips the index cross-checks of a full integrity_check.
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2((*c).db(), "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK)
    (*c).fail();
  std::string verdict;
  const int rc = sqlite3_step(check);
  // An intact file gives one row, "ok"; the argument 1 stops the check at the first problem. If
  // the step itself fails, the connection's error text becomes the verdict.
  if (rc == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(check, 0);
    verdict = text ? reinterpret_cast<const char*>(text) : "";
  } else {
    verdict = sqlite3_errmsg((*c).db());
  }
  sqlite3_finalize(check);
  if (verdict != "ok") throw StorageError("sqlite: " + file_.string() + " is damaged: " + verdict);
  (*c).exec(kSchema);
}

void SqliteStorage::createPlayer(const std::string& playerId, const std::string& tokenHash,
                                 std::int64_t now) {
  // first_message records the highest message id so far, or 0 if there is none, so a new player
  // sees only later messages: if it is 41, nothing up to 41 is shown. A player id or token hash
  // already taken breaks a constraint, and write() throws.
  write([&](Connection& c) {
    Query(c,
          "INSERT INTO players (id, token_hash, created_at, first_message) "
          "VALUES (?, ?, ?, (SELECT COALESCE(MAX(id), 0) FROM messages))")
        .bind(playerId)
        .bind(tokenHash)
        .bind(now)
        .run();
  });
}

std::optional<std::string> SqliteStorage::playerForToken(const std::string& tokenHash) {
  Lease c(*this);
  Query q(*c, "SELECT id FROM players WHERE token_hash = ?");
  q.bind(tokenHash);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

bool SqliteStorage::playerExists(const std::string& playerId) {
  Lease c(*this);
  Query q(*c, "SELECT 1 FROM players WHERE id = ?");
  q.bind(playerId);
  return q.step();
}

namespace {

// On the committer's connection this also sees writes made earlier in the same uncommitted batch,
// which writeSlot() relies on.
std::optional<SavedGame> readSlot(Connection& c, const std::string& playerId) {
  Query q(c,
          "SELECT version, bytes, played_seconds, description, updated_at "
          "FROM saved_games WHERE player_id = ?");
  q.bind(playerId);
  if (!q.step()) return std::nullopt;
  SavedGame g;
  g.version = q.integer(0);
  g.bytes = q.text(1);
  g.playedSeconds = q.integer(2);
  g.description = q.text(3);
  g.updatedAt = q.integer(4);
  return g;
}

}  // namespace

std::optional<SavedGame> SqliteStorage::readSavedGame(const std::string& playerId) {
  Lease c(*this);
  return readSlot(*c, playerId);
}

namespace {

/// Writes the slot unless the expected version differs; inside the committer's transaction.
SavedGameWrite writeSlot(Connection& c, const std::string& playerId,
                         std::optional<std::int64_t> expectedVersion, const std::string& bytes,
                         std::int64_t playedSeconds, const std::string& description,
                         std::int64_t now) {
  SavedGameWrite result;
  // Read inside the write transaction, so nobody can change the slot between check and insert. If
  // two writes in a batch both expect version 3, the first stores 4 and the second reads 4 and is
  // refused.
  const auto current = readSlot(c, playerId);
  // No save counts as version 0, so expecting 0 means "only if there is none". Without an expected
  // version the write goes ahead whatever is stored.
  const std::int64_t version = current ? current->version : 0;
  if (expectedVersion && *expectedVersion != version) {
    // A refusal is a result, not an exception: the caller gets the stored save, if there is one.
    if (current) result.current = *current;
    return result;
  }
  Query(c,
        "INSERT INTO saved_games (player_id, version, bytes, played_seconds, description, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (player_id) DO UPDATE SET "
        "version = excluded.version, bytes = excluded.bytes, "
        "played_seconds = excluded.played_seconds, description = excluded.description, "
        "updated_at = excluded.updated_at")
      .bind(playerId)
      .bind(version + 1)
      .bindBlob(bytes)
      .bind(playedSeconds)
      .bind(description)
      .bind(now)
      .run();
  result.written = true;
  result.current = SavedGame{version + 1, bytes, playedSeconds, description, now};
  return result;
}

void insertEvents(Connection& c, const std::string& playerId, const std::vector<Event>& events,
                  std::int64_t now) {
  // One cached statement serves every row, reset as each temporary Query ends. If a row fails, the
  // savepoint undoes the whole list.
  for (const auto& e : events)
    Query(c,
          "INSERT INTO events (player_id, name, level, params, at, received_at) "
          "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(playerId)
        .bind(e.name)
        .bind(e.level)
        .bind(e.paramsJson)
        .bind(e.at)
        .bind(now)
        .run();
}

}  // namespace

SavedGameWrite SqliteStorage::writeSavedGame(const std::string& playerId,
                                             std::optional<std::int64_t> expectedVersion,
                                             const std::string& bytes, std::int64_t playedSeconds,
                                             const std::string& description, std::int64_t now) {
  SavedGameWrite result;
  write([&](Connection& c) {
    result = writeSlot(c, playerId, expectedVersion, bytes, playedSeconds, description, now);
  });
  return result;
}

void SqliteStorage::writeSavedGameAsync(std::string playerId,
                                        std::optional<std::int64_t> expectedVersion,
                                        std::string bytes, std::int64_t playedSeconds,
                                        std::string description, std::int64_t now,
                                        SavedGameDone done) {
  // Owns the arguments, because the caller may have returned before the write runs. Both callbacks
  // share it: the first fills in the result, the second passes it on.
  struct Call {
    std::string playerId, bytes, description;
    std::optional<std::int64_t> expectedVersion;
    std::int64_t playedSeconds, now;
    SavedGameWrite result;
  };
  // The order is that of the fields, not the parameters; three are strings, so a mix-up would
  // still compile.
  auto call = std::make_shared<Call>(Call{std::move(playerId),
                                          std::move(bytes),
                                          std::move(description),
                                          expectedVersion,
                                          playedSeconds,
                                          now,
                                          {}});
  submit(
      [call](Connection& c) {
        call->result = writeSlot(c, call->playerId, call->expectedVersion, call->bytes,
                                 call->playedSeconds, call->description, call->now);
      },
      [call, done = std::move(done)](std::exception_ptr error) {
        // After an error the result is left out even if writeSlot() filled it in, since the batch
        // may have failed at COMMIT.
        done(error ? SavedGameWrite{} : std::move(call->result), error);
      });
}

std::vector<Achievement> SqliteStorage::achievements(const std::string& playerId) {
  Lease c(*this);
  Query q(*c,
          "SELECT achievement, unlocked_at FROM achievements WHERE player_id = ? "
          "ORDER BY unlocked_at, achievement");
  q.bind(playerId);
  std::vector<Achievement> out;
  while (q.step()) out.push_back({q.text(0), q.integer(1)});
  return out;
}

// True only for the call that added the row. A repeat keeps the first time: unlocked at 100 and
// sent again at 200, it returns false with 100 in out. If write() throws, out is untouched.
bool SqliteStorage::unlockAchievement(const std::string& playerId, const std::string& achievementId,
                                      std::int64_t now, Achievement& out) {
  bool inserted = false;
  Achievement found;
  write([&](Connection& c) {
    Query(c,
          "INSERT INTO achievements (player_id, achievement, unlocked_at) VALUES (?, ?, ?) "
          "ON CONFLICT DO NOTHING")
        .bind(playerId)
        .bind(achievementId)
        .bind(now)
        .run();
    // Read before another change on this connection replaces the count; it is 0 when the row was
    // there already.
    inserted = sqlite3_changes(c.db()) > 0;
    Query q(c, "SELECT unlocked_at FROM achievements WHERE player_id = ? AND achievement = ?");
    q.bind(playerId).bind(achievementId);
    found.id = achievementId;
    found.unlockedAt = q.step() ? q.integer(0) : now;
  });
  out = found;
  return inserted;
}

std::vector<std::pair<std::string, std::string>> SqliteStorage::config() {
  Lease c(*this);
  Query q(*c, "SELECT key, value FROM config ORDER BY key");
  std::vector<std::pair<std::string, std::string>> out;
  while (q.step()) out.emplace_back(q.text(0), q.text(1));
  return out;
}

void SqliteStorage::replaceConfig(const std::vector<std::pair<std::string, std::string>>& values) {
  // Everything here shares one savepoint, so readers see the old config or the new one, not a mix.
  // A key given twice breaks the primary key and leaves the old config in place.
  write([&](Connection& c) {
    std::vector<std::pair<std::string, std::string>> previous;
    {
      // A scope of its own ends this read before the table is emptied.
      Query q(c, "SELECT key, value FROM config ORDER BY key");
      while (q.step()) previous.emplace_back(q.text(0), q.text(1));
    }
    Query(c, "DELETE FROM config").run();
    for (const auto& [key, value] : values)
      Query(c, "INSERT INTO config (key, value) VALUES (?, ?)").bind(key).bind(value).run();
    Query(c,
          "INSERT INTO config_history (changed_at, previous, config) "
          "VALUES (CAST(strftime('%s', 'now') AS INTEGER), ?, ?)")
        .bind(configObjectText(previous))
        .bind(configObjectText(values))
        .run();
  });
}

std::vector<ConfigChange> SqliteStorage::configHistory(int limit) {
  Lease c(*this);
  Query q(*c,
          "SELECT id, changed_at, previous, config FROM config_history ORDER BY id DESC LIMIT ?");
  // The cast picks the overload: a plain int converts equally well to int64 and double, and would
  // not compile.
  q.bind(static_cast<std::int64_t>(limit));
  std::vector<ConfigChange> out;
  while (q.step()) out.push_back({q.integer(0), q.integer(1), q.text(2), q.text(3)});
  return out;
}

void SqliteStorage::addEvents(const std::string& playerId, const std::vector<Event>& events,
                              std::int64_t now) {
  write([&](Connection& c) { insertEvents(c, playerId, events, now); });
}

void SqliteStorage::addEventsAsync(std::string playerId, std::vector<Event> events,
                                   std::int64_t now, WriteDone done) {
  // Shared because std::function needs a copyable closure; copying the pointer does not copy the
  // events.
  auto call = std::make_shared<std::pair<std::string, std::vector<Event>>>(std::move(playerId),
                                                                           std::move(events));
  submit([call, now](Connection& c) { insertEvents(c, call->first, call->second, now); },
         [done = std::move(done)](std::exception_ptr error) { done(error); });
}

std::vector<LevelStats> SqliteStorage::levelStats() {
  return levelStatsBetween(0, std::numeric_limits<std::int64_t>::max());
}

// The range leaves out its upper end, so back-to-back ranges count no event twice. It filters on
// received_at, not on the event's own time.
std::vector<LevelStats> SqliteStorage::levelStatsBetween(std::int64_t from, std::int64_t to) {
  Lease c(*this);
  Query q(*c,
          "SELECT level, name, COUNT(*) FROM events WHERE level <> '' AND name IN "
          "('Level_start', 'Level_Restart', 'Level_Won', 'Level_Lost') "
          "AND received_at >= ? AND received_at < ? GROUP BY level, name");
  q.bind(from).bind(to);
  // The query gives one row per level and name, gathered here by level: 10 starts and 4 wins on a
  // level arrive as two rows and become one entry. Levels sort as text, so "10" comes before "2".
  std::map<std::string, LevelStats> byLevel;
  while (q.step()) {
    LevelStats& s = byLevel[q.text(0)];
    s.level = q.text(0);
    const std::string name = q.text(1);
    const std::int64_t n = q.integer(2);
    if (name == "Level_start") s.starts = n;
    if (name == "Level_Restart") s.restarts = n;
    if (name == "Level_Won") s.completions = n;
    if (name == "Level_Lost") s.losses = n;
  }
  std::vector<LevelStats> out;
  for (auto& [level, s] : byLevel) out.push_back(s);
  return out;
}

std::int64_t SqliteStorage::addReport(const std::string& playerId, const std::string& reportJson,
                                      const std::string& replay, std::int64_t now) {
  std::int64_t id = 0;
  write([&](Connection& c) {
    Query q(c, "INSERT INTO reports (player_id, received_at, report, replay) VALUES (?, ?, ?, ?)");
    q.bind(playerId).bind(now).bind(reportJson);
    // Stored as NULL, an empty replay gives nullopt in reportReplay() and size 0 in reports().
    if (replay.empty())
      q.bindNull();
    else
      q.bindBlob(replay);
    q.run();
    // Read inside the work, because the next write in the batch may insert a row and change it.
    id = sqlite3_last_insert_rowid(c.db());
  });
  return id;
}

std::optional<std::string> SqliteStorage::reportReplay(std::int64_t reportId) {
  Lease c(*this);
  Query q(*c, "SELECT replay FROM reports WHERE id = ? AND replay IS NOT NULL");
  q.bind(reportId);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

// Pages forward: pass the last id received as the next after. Rows carry only the replay's size in
// bytes; reportReplay() fetches the replay itself.
std::vector<Report> SqliteStorage::reports(std::int64_t after, int limit) {
  Lease c(*this);
  Query q(*c,
          "SELECT id, player_id, received_at, report, COALESCE(LENGTH(replay), 0) FROM reports "
          "WHERE id > ? "
          "ORDER BY id LIMIT ?");
  q.bind(after).bind(static_cast<std::int64_t>(limit));
  std::vector<Report> out;
  while (q.step()) out.push_back({q.integer(0), q.text(1), q.integer(2), q.text(3), q.integer(4)});
  return out;
}

std::int64_t SqliteStorage::addMessage(const std::string& playerId, const std::string& payloadJson,
                                       std::int64_t now) {
  std::int64_t id = 0;
  write([&](Connection& c) {
    Query q(c, "INSERT INTO messages (player_id, sent_at, payload) VALUES (?, ?, ?)");
    // An empty player id addresses everyone. NULL is exempt from the foreign key, whereas an empty
    // string would have to match a player.
    if (playerId.empty())
      q.bindNull();
    else
      q.bind(playerId);
    q.bind(now).bind(payloadJson).run();
    id = sqlite3_last_insert_rowid(c.db());
  });
  return id;
}

std::vector<Message> SqliteStorage::messages(const std::string& playerId, std::int64_t after,
                                             int limit) {
  Lease c(*this);
  // Both lower limits apply: with after = 5 and first_message = 8, ids start at 9 or later. An
  // unknown player matches no row and gets an empty list.
  Query q(*c,
          "SELECT m.id, COALESCE(m.player_id, ''), m.sent_at, m.payload FROM messages m, "
          "players p WHERE p.id = ?1 AND m.id > ?2 AND m.id > p.first_message AND "
          "(m.player_id = ?1 OR m.player_id IS NULL) ORDER BY m.id LIMIT ?3");
  q.bind(playerId).bind(after).bind(static_cast<std::int64_t>(limit));
  std::vector<Message> out;
  while (q.step()) out.push_back({q.integer(0), q.text(1), q.integer(2), q.text(3)});
  return out;
}

// Newest first, unlike messages(): with ids 1 to 10 visible and a limit of 3, it returns 10, 9, 8.
std::vector<Message> SqliteStorage::latestMessages(const std::string& playerId, int limit) {
  Lease c(*this);
  Query q(*c,
          "SELECT m.id, COALESCE(m.player_id, ''), m.sent_at, m.payload FROM messages m, "
          "players p WHERE p.id = ?1 AND m.id > p.first_message AND "
          "(m.player_id = ?1 OR m.player_id IS NULL) ORDER BY m.id DESC LIMIT ?2");
  q.bind(playerId).bind(static_cast<std::int64_t>(limit));
  std::vector<Message> out;
  while (q.step()) out.push_back({q.integer(0), q.text(1), q.integer(2), q.text(3)});
  return out;
}

}  // namespace mir::server

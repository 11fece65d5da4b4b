#include "server/postgres_storage.h"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <string_view>
#include <thread>

namespace mir::server {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL,
  first_message BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS saved_games (
  player_id TEXT PRIMARY KEY REFERENCES players(id),
  version BIGINT NOT NULL,
  bytes BYTEA NOT NULL,
  played_seconds BIGINT NOT NULL,
  description TEXT NOT NULL,
  updated_at BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS achievements (
  player_id TEXT NOT NULL REFERENCES players(id),
  achievement TEXT NOT NULL,
  unlocked_at BIGINT NOT NULL,
  PRIMARY KEY (player_id, achievement)
);
CREATE TABLE IF NOT EXISTS config (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS events (
  id BIGSERIAL PRIMARY KEY,
  player_id TEXT NOT NULL REFERENCES players(id),
  name TEXT NOT NULL,
  level TEXT NOT NULL,
  params TEXT NOT NULL,
  at DOUBLE PRECISION NOT NULL,
  received_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS events_by_name_level ON events (name, level);
CREATE TABLE IF NOT EXISTS reports (
  id BIGSERIAL PRIMARY KEY,
  player_id TEXT NOT NULL REFERENCES players(id),
  received_at BIGINT NOT NULL,
  report TEXT NOT NULL,
  replay BYTEA
);
CREATE TABLE IF NOT EXISTS messages (
  id BIGSERIAL PRIMARY KEY,
  player_id TEXT REFERENCES players(id),
  sent_at BIGINT NOT NULL,
  payload TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS messages_by_player ON messages (player_id, id);
CREATE TABLE IF NOT EXISTS config_history (
  id BIGSERIAL PRIMARY KEY,
  changed_at BIGINT NOT NULL,
  previous TEXT NOT NULL,
  config TEXT NOT NULL
);
)sql";

/// A parameter of a statement: text, or bytes sent as binary.
struct Param {
  std::string value;
  bool null = false;
  bool binary = false;
};

Param text(std::string v) {
  return {std::move(v), false, false};
}
Param number(std::int64_t v) {
  return {std::to_string(v), false, false};
}
Param real(double v) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return {std::string(buffer, ec == std::errc() ? end : buffer), false, false};
}
Param bytes(std::string v) {
  return {std::move(v), false, true};
}
Param null() {
  return {{}, true, false};
}

/// A query's result, freed at the end of its scope.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;

  [[nodiscard]] PGresult* raw() const { return r_; }
  void reset(PGresult* r) {
    PQclear(r_);
    r_ = r;
  }
  [[nodiscard]] int rows() const { return PQntuples(r_); }
  [[nodiscard]] bool ok() const {
    const auto st = PQresultStatus(r_);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
  }
  [[nodiscard]] std::string error() const {
    const std::string m = r_ ? PQresultErrorMessage(r_) : "no result";
    return m.substr(0, m.find('\n'));
  }
  [[nodiscard]] std::string text(int row, int column) const {
    return std::string(PQgetvalue(r_, row, column),
                       static_cast<std::size_t>(PQgetlength(r_, row, column)));
  }
  [[nodiscard]] bool isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
  [[nodiscard]] std::int64_t integer(int row, int column) const {
    std::int64_t v = 0;
    const char* p = PQgetvalue(r_, row, column);
    std::from_chars(p, p + PQgetlength(r_, row, column), v);
    return v;
  }
  [[nodiscard]] double real(int row, int column) const {
    double v = 0;
    const char* p = PQgetvalue(r_, row, column);
    std::from_chars(p, p + PQgetlength(r_, row, column), v);
    return v;
  }
  /// A BYTEA column in its text (hex) form, decoded.
  [[nodiscard]] std::string bytes(int row, int column) const {
    std::size_t n = 0;
    unsigned char* raw =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, column)), &n);
    if (raw == nullptr) throw StorageError("postgresql: cannot decode a bytea value");
    std::string out(reinterpret_cast<const char*>(raw), n);
    PQfreemem(raw);
    return out;
  }

 private:
  PGresult* r_;
};

}  // namespace

/// One connection and the statements prepared on it, used by one thread at a time. Every call
/// is bounded: the connection by libpq's connect_timeout, a statement by the database's
/// statement_timeout and, should the database stop answering altogether, by a wait on the
/// socket that gives up a little after it.
class PostgresStorage::Connection {
 public:
  Connection(std::string url, std::chrono::milliseconds timeout)
      : url_(std::move(url)), timeout_(timeout) {
    connect();
  }
  ~Connection() { drop(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Makes the connection ready for a call: reconnects when it was lost (the database
  /// restarted, a network cut, a call that timed out) or found closed by the database.
  void ensure() {
    if (!usable()) connect();
  }

  /// The last call failed because the connection broke (not because of its statement).
  [[nodiscard]] bool lost() const { return conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK; }
  /// The last call was a statement that may have committed when the connection broke.
  [[nodiscard]] bool inDoubt() const { return inDoubt_; }

  /// Runs SQL without parameters (schema, transaction control).
  void exec(const char* sql) {
    begin(sql);
    if (!PQsendQuery(conn_, sql)) failed();
    const Result r = await();
    if (!r.ok()) throw StorageError("postgresql: " + r.error());
  }

  /// Runs `sql`, prepared once per connection, with bound parameters. Error messages carry the
  /// database's reason, never a parameter's value.
  Result run(const char* sql, const std::vector<Param>& params) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
      const std::string name = "s" + std::to_string(prepared_.size());
      begin(nullptr);
      if (!PQsendPrepare(conn_, name.c_str(), sql, static_cast<int>(params.size()), nullptr))
        failed();
      const Result prep = await();
      if (!prep.ok()) throw StorageError("postgresql: " + prep.error());
      it = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const auto& p : params) {
      values.push_back(p.null ? nullptr : p.value.data());
      lengths.push_back(static_cast<int>(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    begin(sql);
    if (!PQsendQueryPrepared(conn_, it->second.c_str(), static_cast<int>(params.size()),
                             values.data(), lengths.data(), formats.data(), 0))
      failed();
    Result r = await();
    if (!r.ok()) throw StorageError("postgresql: " + r.error());
    return r;
  }

 private:
  void connect() {
    drop();
    const auto ms = timeout_.count();
    // libpq takes whole seconds, at least 2.
    const std::string seconds = std::to_string(std::max<long long>(2, (ms + 999) / 1000));
    const std::string options =
        "-c statement_timeout=" + std::to_string(ms) + " -c client_min_messages=warning";
    // The URI comes last, so what it sets itself wins over these defaults.
    const char* keys[] = {"connect_timeout", "options", "dbname", nullptr};
    const char* values[] = {seconds.c_str(), options.c_str(), url_.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      drop();
      throw StorageBusy("postgresql: cannot connect: " + why.substr(0, why.find('\n')));
    }
    PQsetnonblocking(conn_, 1);
  }

  void drop() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    prepared_.clear();
  }

  /// Whether an idle connection can take a call. A connection the database closed (a restart,
  /// an administrator's termination) has the closing message or the end of the stream waiting
  /// on its socket; reading it now finds that out before a statement is sent.
  bool usable() {
    if (lost()) return false;
    pollfd p{PQsocket(conn_), POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK))
      return false;
    while (PGresult* stray = PQgetResult(conn_)) PQclear(stray);
    return PQtransactionStatus(conn_) == PQTRANS_IDLE;
  }

  /// Before a statement is sent: whether it may commit (a statement outside a transaction
  /// block, or COMMIT) decides what a break while it runs leaves in doubt.
  void begin(const char* sql) {
    if (lost()) throw StorageError("postgresql: the connection was lost");
    const bool block = PQtransactionStatus(conn_) == PQTRANS_INTRANS;
    const std::string_view text = sql ? sql : "";
    mayCommit_ =
        sql != nullptr && text != "BEGIN" && text != "ROLLBACK" && (!block || text == "COMMIT");
    inDoubt_ = false;
  }

  [[noreturn]] void failed() {
    const std::string why = conn_ ? PQerrorMessage(conn_) : "the connection was lost";
    throw StorageError("postgresql: " + why.substr(0, why.find('\n')));
  }

  /// Waits until the socket is ready for `events` or the deadline passes; on the deadline the
  /// connection is given up (its statement may still be running, so it cannot be reused).
  void waitSocket(short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        drop();
        throw StorageBusy("postgresql: the database did not answer within " +
                          std::to_string(timeout_.count()) + " ms");
      }
      pollfd p{PQsocket(conn_), events, 0};
      const int n = ::poll(&p, 1, static_cast<int>(left.count()));
      if (n > 0) return;
      if (n < 0 && errno != EINTR) failed();
    }
  }

  /// The result of the statement just sent, within the time bound.
  Result await() {
    // The database's own statement_timeout fires first and leaves a usable connection; this
    // bound is for a database that does not answer at all.
    const auto deadline = std::chrono::steady_clock::now() + timeout_ + std::chrono::seconds(1);
    for (;;) {
      const int f = PQflush(conn_);
      if (f == 0) break;
      if (f < 0) failed();
      waitSocket(POLLOUT | POLLIN, deadline);
      if (!PQconsumeInput(conn_)) failed();
    }
    inDoubt_ = mayCommit_;  // the statement has reached the database
    Result out(nullptr);
    for (;;) {
      while (PQisBusy(conn_)) {
        waitSocket(POLLIN, deadline);
        if (!PQconsumeInput(conn_)) failed();
      }
      PGresult* r = PQgetResult(conn_);
      if (r == nullptr) break;
      // Of several statements' results keep the first error, else the last.
      if (out.raw() == nullptr || out.ok())
        out.reset(r);
      else
        PQclear(r);
    }
    if (out.raw() == nullptr) failed();
    inDoubt_ = false;
    return out;
  }

  std::string url_;
  std::chrono::milliseconds timeout_;
  PGconn* conn_ = nullptr;
  std::map<const char*, std::string> prepared_;
  bool mayCommit_ = false;
  bool inDoubt_ = false;
};

namespace {

using Connection = PostgresStorage::Connection;

/// A transaction on a leased connection: rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.exec("BEGIN"); }
  ~Transaction() {
    if (!done_) {
      try {
        c_.exec("ROLLBACK");
      } catch (const StorageError&) {
        // A lost connection has no transaction left; the next lease reconnects.
      }
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    c_.exec("COMMIT");
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

}  // namespace

class PostgresStorage::Lease {
 public:
  explicit Lease(PostgresStorage& s) : s_(s) {
    {
      std::unique_lock lock(s_.mutex_);
      if (!s_.freed_.wait_for(lock, s_.options_.timeout, [&] { return !s_.idle_.empty(); }))
        throw StorageBusy("postgresql: every connection stayed busy");
      c_ = s_.idle_.back();
      s_.idle_.pop_back();
    }
    try {
      c_->ensure();
    } catch (...) {
      release();
      throw;
    }
  }
  ~Lease() { release(); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Connection& operator*() { return *c_; }
  Connection* operator->() { return c_; }
  /// Gives the connection back to the pool now.
  void end() { release(); }

 private:
  void release() {
    if (!c_) return;
    {
      std::lock_guard lock(s_.mutex_);
      s_.idle_.push_back(c_);
    }
    c_ = nullptr;
    s_.freed_.notify_one();
  }
  PostgresStorage& s_;
  Connection* c_ = nullptr;
};

template <class R, class F>
R PostgresStorage::withRetry(bool readOnly, F&& call) {
  for (int attempt = 0;; ++attempt) {
    Lease c(*this);
    try {
      return call(c);
    } catch (const StorageBusy&) {
      throw;  // the time bound is spent
    } catch (const StorageError&) {
      // A connection that broke under the call (a database restart the idle check could not
      // see yet) gets one more try on a new connection, unless a write may have committed.
      if (attempt > 0 || !c->lost() || (!readOnly && c->inDoubt())) throw;
    }
  }
}

PostgresStorage::PostgresStorage(const std::string& url, int connections, StorageOptions options)
    : url_(url), options_(options) {
  for (int i = 0; i < std::max(1, connections); ++i) {
    all_.push_back(std::make_unique<Connection>(url, options.timeout));
    idle_.push_back(all_.back().get());
  }
}

PostgresStorage::~PostgresStorage() = default;

void PostgresStorage::migrate() {
  return withRetry<void>(false, [&](Lease& c) -> void {
    // Servers starting together on one database create the tables one after the other.
    Transaction t(*c);
    c->exec("SELECT pg_advisory_xact_lock(7318235)");
    c->exec(kSchema);
    t.commit();
  });
}

void PostgresStorage::createPlayer(const std::string& playerId, const std::string& tokenHash,
                                   std::int64_t now) {
  return withRetry<void>(false, [&](Lease& c) -> void {
    c->run(
        "INSERT INTO players (id, token_hash, created_at, first_message) "
        "VALUES ($1, $2, $3, (SELECT COALESCE(MAX(id), 0) FROM messages))",
        {text(playerId), text(tokenHash), number(now)});
  });
}

std::optional<std::string> PostgresStorage::playerForToken(const std::string& tokenHash) {
  return withRetry<std::optional<std::string>>(true, [&](Lease& c) -> std::optional<std::string> {
    const Result r = c->run("SELECT id FROM players WHERE token_hash = $1", {text(tokenHash)});
    if (r.rows() == 0) return std::nullopt;
    return r.text(0, 0);
  });
}

bool PostgresStorage::playerExists(const std::string& playerId) {
  return withRetry<bool>(true, [&](Lease& c) -> bool {
    return c->run("SELECT 1 FROM players WHERE id = $1", {text(playerId)}).rows() > 0;
  });
}

namespace {

std::optional<SavedGame> readSlot(Connection& c, const std::string& playerId) {
  const Result r = c.run(
      "SELECT version, bytes, played_seconds, description, updated_at "
      "FROM saved_games WHERE player_id = $1",
      {text(playerId)});
  if (r.rows() == 0) return std::nullopt;
  return SavedGame{r.integer(0, 0), r.bytes(0, 1), r.integer(0, 2), r.text(0, 3), r.integer(0, 4)};
}

}  // namespace

std::optional<SavedGame> PostgresStorage::readSavedGame(const std::string& playerId) {
  return withRetry<std::optional<SavedGame>>(
      true, [&](Lease& c) -> std::optional<SavedGame> { return readSlot(*c, playerId); });
}

SavedGameWrite PostgresStorage::writeSavedGame(const std::string& playerId,
                                               std::optional<std::int64_t> expectedVersion,
                                               const std::string& data, std::int64_t playedSeconds,
                                               const std::string& description, std::int64_t now) {
  return withRetry<SavedGameWrite>(false, [&](Lease& c) -> SavedGameWrite {
    // Each form is one statement, so two servers writing one slot cannot both win.
    const std::vector<Param> params = {text(playerId), bytes(data), number(playedSeconds),
                                       text(description), number(now)};
    std::optional<Result> r;
    if (!expectedVersion) {
      r.emplace(
          c->run("INSERT INTO saved_games (player_id, version, bytes, played_seconds, description, "
                 "updated_at) VALUES ($1, 1, $2, $3, $4, $5) ON CONFLICT (player_id) DO UPDATE SET "
                 "version = saved_games.version + 1, bytes = excluded.bytes, "
                 "played_seconds = excluded.played_seconds, description = excluded.description, "
                 "updated_at = excluded.updated_at RETURNING version",
                 params));
    } else if (*expectedVersion == 0) {
      r.emplace(
          c->run("INSERT INTO saved_games (player_id, version, bytes, played_seconds, description, "
                 "updated_at) VALUES ($1, 1, $2, $3, $4, $5) ON CONFLICT (player_id) DO NOTHING "
                 "RETURNING version",
                 params));
    } else {
      auto withVersion = params;
      withVersion.push_back(number(*expectedVersion));
      r.emplace(
          c->run("UPDATE saved_games SET version = version + 1, bytes = $2, played_seconds = $3, "
                 "description = $4, updated_at = $5 WHERE player_id = $1 AND version = $6 "
                 "RETURNING version",
                 withVersion));
    }
    SavedGameWrite result;
    if (r->rows() == 0) {
      if (auto current = readSlot(*c, playerId)) result.current = *current;
      return result;
    }
    result.written = true;
    result.current = SavedGame{r->integer(0, 0), data, playedSeconds, description, now};
    return result;
  });
}

std::vector<Achievement> PostgresStorage::achievements(const std::string& playerId) {
  return withRetry<std::vector<Achievement>>(true, [&](Lease& c) -> std::vector<Achievement> {
    const Result r = c->run(
        "SELECT achievement, unlocked_at FROM achievements WHERE player_id = $1 "
        "ORDER BY unlocked_at, achievement",
        {text(playerId)});
    std::vector<Achievement> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.text(i, 0), r.integer(i, 1)});
    return out;
  });
}

bool PostgresStorage::unlockAchievement(const std::string& playerId,
                                        const std::string& achievementId, std::int64_t now,
                                        Achievement& out) {
  return withRetry<bool>(false, [&](Lease& c) -> bool {
    const Result inserted = c->run(
        "INSERT INTO achievements (player_id, achievement, unlocked_at) VALUES ($1, $2, $3) "
        "ON CONFLICT DO NOTHING RETURNING unlocked_at",
        {text(playerId), text(achievementId), number(now)});
    out.id = achievementId;
    if (inserted.rows() > 0) {
      out.unlockedAt = now;
      return true;
    }
    const Result first =
        c->run("SELECT unlocked_at FROM achievements WHERE player_id = $1 AND achievement = $2",
               {text(playerId), text(achievementId)});
    out.unlockedAt = first.rows() > 0 ? first.integer(0, 0) : now;
    return false;
  });
}

std::vector<std::pair<std::string, std::string>> PostgresStorage::config() {
  return withRetry<std::vector<std::pair<std::string, std::string>>>(
      true, [&](Lease& c) -> std::vector<std::pair<std::string, std::string>> {
        const Result r = c->run("SELECT key, value FROM config ORDER BY key COLLATE \"C\"", {});
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < r.rows(); ++i) out.emplace_back(r.text(i, 0), r.text(i, 1));
        return out;
      });
}

void PostgresStorage::replaceConfig(
    const std::vector<std::pair<std::string, std::string>>& values) {
  return withRetry<void>(false, [&](Lease& c) -> void {
    Transaction t(*c);
    c->run("LOCK TABLE config IN EXCLUSIVE MODE", {});
    std::vector<std::pair<std::string, std::string>> previous;
    {
      const Result r = c->run("SELECT key, value FROM config ORDER BY key COLLATE \"C\"", {});
      for (int i = 0; i < r.rows(); ++i) previous.emplace_back(r.text(i, 0), r.text(i, 1));
    }
    c->run("DELETE FROM config", {});
    for (const auto& [key, value] : values)
      c->run("INSERT INTO config (key, value) VALUES ($1, $2)", {text(key), text(value)});
    c->run(
        "INSERT INTO config_history (changed_at, previous, config) "
        "VALUES (EXTRACT(EPOCH FROM now())::bigint, $1, $2)",
        {text(configObjectText(previous)), text(configObjectText(values))});
    t.commit();
  });
}

std::vector<ConfigChange> PostgresStorage::configHistory(int limit) {
  return withRetry<std::vector<ConfigChange>>(true, [&](Lease& c) -> std::vector<ConfigChange> {
    const Result r = c->run(
        "SELECT id, changed_at, previous, config FROM config_history ORDER BY id DESC LIMIT $1",
        {number(limit)});
    std::vector<ConfigChange> out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({r.integer(i, 0), r.integer(i, 1), r.text(i, 2), r.text(i, 3)});
    return out;
  });
}

void PostgresStorage::addEvents(const std::string& playerId, const std::vector<Event>& events,
                                std::int64_t now) {
  // The batch goes as one statement (one round trip, atomic on its own) with its events as a
  // JSON array, written by the JSON library; the times travel as the same text a float
  // parameter would.
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& e : events)
    rows.push_back(
        {{"name", e.name}, {"level", e.level}, {"params", e.paramsJson}, {"at", real(e.at).value}});
  const std::string batch = rows.dump();
  return withRetry<void>(false, [&](Lease& c) -> void {
    c->run(
        "INSERT INTO events (player_id, name, level, params, at, received_at) "
        "SELECT $1::text, e->>'name', e->>'level', e->>'params', (e->>'at')::double precision, "
        "$3::bigint "
        "FROM jsonb_array_elements($2::jsonb) WITH ORDINALITY AS b(e, n) ORDER BY n",
        {text(playerId), text(batch), number(now)});
  });
}

std::vector<LevelStats> PostgresStorage::levelStats() {
  return levelStatsBetween(0, std::numeric_limits<std::int64_t>::max());
}

std::vector<LevelStats> PostgresStorage::levelStatsBetween(std::int64_t from, std::int64_t to) {
  return withRetry<std::vector<LevelStats>>(true, [&](Lease& c) -> std::vector<LevelStats> {
    const Result r = c->run(
        "SELECT level, "
        "COUNT(*) FILTER (WHERE name = 'Level_start'), "
        "COUNT(*) FILTER (WHERE name = 'Level_Restart'), "
        "COUNT(*) FILTER (WHERE name = 'Level_Won'), "
        "COUNT(*) FILTER (WHERE name = 'Level_Lost') "
        "FROM events WHERE level <> '' AND name IN "
        "('Level_start', 'Level_Restart', 'Level_Won', 'Level_Lost') "
        "AND received_at >= $1 AND received_at < $2 GROUP BY level",
        {number(from), number(to)});
    std::vector<LevelStats> out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back(
          {r.text(i, 0), r.integer(i, 1), r.integer(i, 2), r.integer(i, 3), r.integer(i, 4)});
    return out;
  });
}

std::int64_t PostgresStorage::addReport(const std::string& playerId, const std::string& reportJson,
                                        const std::string& replay, std::int64_t now) {
  return withRetry<std::int64_t>(false, [&](Lease& c) -> std::int64_t {
    // The table lock makes ids commit in order, so a reader paging with after=K never skips one
    // that commits late with a lower id.
    Transaction t(*c);
    c->run("LOCK TABLE reports IN EXCLUSIVE MODE", {});
    const Result r = c->run(
        "INSERT INTO reports (player_id, received_at, report, replay) VALUES ($1, $2, $3, $4) "
        "RETURNING id",
        {text(playerId), number(now), text(reportJson), replay.empty() ? null() : bytes(replay)});
    t.commit();
    return r.integer(0, 0);
  });
}

std::optional<std::string> PostgresStorage::reportReplay(std::int64_t reportId) {
  return withRetry<std::optional<std::string>>(true, [&](Lease& c) -> std::optional<std::string> {
    const Result r = c->run("SELECT replay FROM reports WHERE id = $1 AND replay IS NOT NULL",
                            {number(reportId)});
    if (r.rows() == 0) return std::nullopt;
    return r.bytes(0, 0);
  });
}

std::vector<Report> PostgresStorage::reports(std::int64_t after, int limit) {
  return withRetry<std::vector<Report>>(true, [&](Lease& c) -> std::vector<Report> {
    const Result r = c->run(
        "SELECT id, player_id, received_at, report, COALESCE(LENGTH(replay), 0) FROM reports "
        "WHERE id > $1 ORDER BY id LIMIT $2",
        {number(after), number(limit)});
    std::vector<Report> out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back(
          {r.integer(i, 0), r.text(i, 1), r.integer(i, 2), r.text(i, 3), r.integer(i, 4)});
    return out;
  });
}

std::int64_t PostgresStorage::addMessage(const std::string& playerId,
                                         const std::string& payloadJson, std::int64_t now) {
  return withRetry<std::int64_t>(false, [&](Lease& c) -> std::int64_t {
    Transaction t(*c);
    c->run("LOCK TABLE messages IN EXCLUSIVE MODE", {});
    const Result r = c->run(
        "INSERT INTO messages (player_id, sent_at, payload) VALUES ($1, $2, $3) RETURNING id",
        {playerId.empty() ? null() : text(playerId), number(now), text(payloadJson)});
    // Delivered to every listening server when the transaction commits.
    c->run("SELECT pg_notify('mirendal_messages', '')", {});
    t.commit();
    return r.integer(0, 0);
  });
}

std::vector<Message> PostgresStorage::messages(const std::string& playerId, std::int64_t after,
                                               int limit) {
  return withRetry<std::vector<Message>>(true, [&](Lease& c) -> std::vector<Message> {
    const Result r = c->run(
        "SELECT m.id, COALESCE(m.player_id, ''), m.sent_at, m.payload FROM messages m "
        "JOIN players p ON p.id = $1 WHERE m.id > $2 AND m.id > p.first_message AND "
        "(m.player_id = $1 OR m.player_id IS NULL) ORDER BY m.id LIMIT $3",
        {text(playerId), number(after), number(limit)});
    std::vector<Message> out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({r.integer(i, 0), r.text(i, 1), r.integer(i, 2), r.text(i, 3)});
    return out;
  });
}

namespace {

/// A thread with its own connection that LISTENs for new messages and calls back on each
/// notification. It reconnects after a failure; after a reconnect it calls back once, since
/// notifications sent meanwhile were lost.
class MessageWatch final : public Storage::Watch {
 public:
  MessageWatch(std::string url, std::chrono::milliseconds timeout, std::function<void()> onMessage)
      : url_(std::move(url)),
        timeout_(timeout),
        onMessage_(std::move(onMessage)),
        stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { run(); });
  }
  ~MessageWatch() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(stop_);
  }
  MessageWatch(const MessageWatch&) = delete;
  MessageWatch& operator=(const MessageWatch&) = delete;

 private:
  /// Waits for the connection's socket (or, with none, just the time); false when stopped.
  bool wait(int socket, std::chrono::milliseconds time) {
    pollfd fds[2] = {{stop_, POLLIN, 0}, {socket, POLLIN, 0}};
    ::poll(fds, socket >= 0 ? 2 : 1, static_cast<int>(time.count()));
    return (fds[0].revents & POLLIN) == 0;
  }

  void run() {
    bool first = true;
    for (;;) {
      const std::string seconds =
          std::to_string(std::max<long long>(2, (timeout_.count() + 999) / 1000));
      const char* keys[] = {"connect_timeout", "dbname", nullptr};
      const char* values[] = {seconds.c_str(), url_.c_str(), nullptr};
      PGconn* conn = PQconnectdbParams(keys, values, 1);
      bool listening = false;
      if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQexec(conn, "LISTEN mirendal_messages");
        listening = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
      }
      if (listening) {
        if (!first) onMessage_();
        first = false;
        for (;;) {
          if (!wait(PQsocket(conn), std::chrono::seconds(60))) {
            PQfinish(conn);
            return;
          }
          if (!PQconsumeInput(conn)) break;
          bool woken = false;
          while (PGnotify* n = PQnotifies(conn)) {
            PQfreemem(n);
            woken = true;
          }
          if (woken) onMessage_();
        }
      }
      PQfinish(conn);
      if (!wait(-1, std::chrono::seconds(1))) return;  // a moment before reconnecting
    }
  }

  std::string url_;
  std::chrono::milliseconds timeout_;
  std::function<void()> onMessage_;
  int stop_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Storage::Watch> PostgresStorage::watchMessages(std::function<void()> onMessage) {
  return std::make_unique<MessageWatch>(url_, options_.timeout, std::move(onMessage));
}

std::vector<Message> PostgresStorage::latestMessages(const std::string& playerId, int limit) {
  return withRetry<std::vector<Message>>(true, [&](Lease& c) -> std::vector<Message> {
    const Result r = c->run(
        "SELECT m.id, COALESCE(m.player_id, ''), m.sent_at, m.payload FROM messages m "
        "JOIN players p ON p.id = $1 WHERE m.id > p.first_message AND "
        "(m.player_id = $1 OR m.player_id IS NULL) ORDER BY m.id DESC LIMIT $2",
        {text(playerId), number(limit)});
    std::vector<Message> out;
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({r.integer(i, 0), r.text(i, 1), r.integer(i, 2), r.text(i, 3)});
    return out;
  });
}

}  // namespace mir::server

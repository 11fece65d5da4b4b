/*
 * Collects counts and durations in atomic counters and renders them as Prometheus text on demand.
 * Updates use relaxed atomics and no mutex, so text rendered meanwhile may mix values from
 * slightly different moments. Durations and sums are kept as whole millionths and divided by a
 * million only when written out. A storage decorator feeds the storage counters: it forwards to
 * the storage it owns, records timed calls under a fixed operation index, and passes results and
 * exceptions on. The Metrics object must outlive that decorator, which holds only a reference to
 * it.
 */
#include "server/metrics.h"

#include <cstdio>
#include <utility>

namespace mir::server {

namespace {

// Six significant digits without trailing zeros, so a bound of 0.0005 gives "0.0005" and 60 gives
// "60".
std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// Goes once per metric name, ahead of its samples. The help text is written as it stands, so it
// must not contain a line break.
void header(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// `labels` is a ready list such as route="x",status="200" without braces; an empty one leaves the
// braces out. Nothing is escaped here, so label values must not hold quotes, backslashes or line
// breaks.
void sample(std::string& out, const std::string& name, const std::string& labels,
            const std::string& value) {
  out += name;
  if (!labels.empty()) out += "{" + labels + "}";
  out += ' ';
  out += value;
  out += '\n';
}

}  // namespace

// The size is read from bounds_, not from the moved-from parameter; this relies on bounds_ being
// declared before counts_. The bounds must ascend, since observe() stops at the first one that
// fits. All counts start at zero.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)),
      counts_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1)) {}

void Histogram::observe(double value) {
  // Bounds are inclusive: with 1, 2, 4 a value of 2 lands in slot 1 and 3 in slot 2. A value above
  // the last bound ends at i == bounds_.size(), the +Inf slot.
  std::size_t i = 0;
  while (i < bounds_.size() && value > bounds_[i]) ++i;
  counts_[i].fetch_add(1, std::memory_order_relaxed);
  // Adding 0.5 rounds to the nearest millionth instead of cutting off: 0.0123 becomes 12300. The
  // sum is unsigned, so values must not be negative.
  sumMicros_.fetch_add(static_cast<std::uint64_t>(value * 1e6 + 0.5), std::memory_order_relaxed);
}

void Histogram::write(std::string& out, const std::string& name, const std::string& labels) const {
  const std::string prefix = labels.empty() ? "" : labels + ",";
  std::uint64_t total = 0;
  for (std::size_t i = 0; i <= bounds_.size(); ++i) {
    // Each slot holds only its own observations, while the format wants cumulative buckets; slots
    // of 3, 0 and 2 are written as 3, 3 and 5.
    total += counts_[i].load(std::memory_order_relaxed);
    const std::string le = i < bounds_.size() ? number(bounds_[i]) : "+Inf";
    sample(out, name + "_bucket", prefix + "le=\"" + le + "\"", std::to_string(total));
  }
  sample(out, name + "_sum", labels,
         number(static_cast<double>(sumMicros_.load(std::memory_order_relaxed)) / 1e6));
  // Reuses the running total, so the count equals the +Inf bucket even when other threads observe
  // during the loop. The sum is loaded separately and may be a little ahead.
  sample(out, name + "_count", labels, std::to_string(total));
}

// Request counters form one flat table, a row per route and a column per status. Histograms sit
// behind pointers because their atomics make them impossible to move inside a vector.
Metrics::Metrics(std::vector<std::string> routes)
    : routes_(std::move(routes)),
      requests_(std::make_unique<std::atomic<std::uint64_t>[]>(routes_.size() * kStatuses.size())),
      batches_({1, 2, 4, 8, 16, 32, 64, 128, 256}) {
  for (std::size_t i = 0; i < routes_.size(); ++i)
    latency_.push_back(std::make_unique<Histogram>(std::vector<double>{
        0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30, 60}));
}

std::size_t Metrics::statusIndex(int status) {
  // Stops before the last entry, the 0 that stands for every unlisted status; 418, for example,
  // gets index 18.
  for (std::size_t i = 0; i + 1 < kStatuses.size(); ++i)
    if (kStatuses[i] == status) return i;
  return kStatuses.size() - 1;
}

void Metrics::request(int route, int status, std::chrono::microseconds took) {
  // The sign is tested before the cast. An index out of range counts under the last route, so the
  // route list must not be empty.
  const std::size_t r = route >= 0 && static_cast<std::size_t>(route) < routes_.size()
                            ? static_cast<std::size_t>(route)
                            : routes_.size() - 1;
  // Row times width plus column: route 2 with status 404 (index 7) is slot 2 * 19 + 7 = 45.
  requests_[r * kStatuses.size() + statusIndex(status)].fetch_add(1, std::memory_order_relaxed);
  latency_[r]->observe(static_cast<double>(took.count()) / 1e6);
}

void Metrics::storageCall(int operation, std::chrono::microseconds took, int error) {
  const auto op = static_cast<std::size_t>(operation);
  // A negative operation has become a huge unsigned number by now, so this one test rejects both
  // ends of the range.
  if (op >= kOperations.size()) return;
  calls_[op].fetch_add(1, std::memory_order_relaxed);
  callMicros_[op].fetch_add(static_cast<std::uint64_t>(took.count()), std::memory_order_relaxed);
  // Failures are counted in addition to the call itself, so calls_ includes them and an error rate
  // is errors divided by calls.
  if (error == 1) busy_[op].fetch_add(1, std::memory_order_relaxed);
  if (error == 2) failed_[op].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::commitBatch(std::size_t writes) {
  batches_.observe(static_cast<double>(writes));
}

std::string Metrics::text() const {
  std::string out;
  out.reserve(64 * 1024);
  header(out, "mirendal_http_requests_total", "counter",
         "Requests answered, by route and status (status \"other\" for codes not listed).");
  for (std::size_t r = 0; r < routes_.size(); ++r)
    for (std::size_t s = 0; s < kStatuses.size(); ++s) {
      const std::uint64_t n = requests_[r * kStatuses.size() + s].load(std::memory_order_relaxed);
      // A route and status pair appears only after its first request, which keeps the table short.
      // The storage counters below are written even at zero.
      if (n == 0) continue;
      const std::string status = kStatuses[s] == 0 ? "other" : std::to_string(kStatuses[s]);
      sample(out, "mirendal_http_requests_total",
             "route=\"" + routes_[r] + "\",status=\"" + status + "\"", std::to_string(n));
    }
  header(out, "mirendal_http_request_duration_seconds", "histogram",
         "Time from a request's header to its answer, by route (a long poll's wait included).");
  for (std::size_t r = 0; r < routes_.size(); ++r)
    latency_[r]->write(out, "mirendal_http_request_duration_seconds",
                       "route=\"" + routes_[r] + "\"");
  header(out, "mirendal_http_open_connections", "gauge", "Open client connections.");
  sample(out, "mirendal_http_open_connections", "", std::to_string(openConnections.load()));
  header(out, "mirendal_long_polls_waiting", "gauge",
         "Message long polls waiting for a message or their deadline.");
  sample(out, "mirendal_long_polls_waiting", "", std::to_string(longPollsWaiting.load()));
  header(out, "mirendal_db_calls_total", "counter", "Storage calls, by operation.");
  for (std::size_t i = 0; i < kOperations.size(); ++i)
    sample(out, "mirendal_db_calls_total", std::string("operation=\"") + kOperations[i] + "\"",
           std::to_string(calls_[i].load(std::memory_order_relaxed)));
  header(out, "mirendal_db_call_seconds_total", "counter",
         "Time spent in storage calls (waiting for a connection included), by operation.");
  for (std::size_t i = 0; i < kOperations.size(); ++i)
    sample(out, "mirendal_db_call_seconds_total",
           std::string("operation=\"") + kOperations[i] + "\"",
           number(static_cast<double>(callMicros_[i].load(std::memory_order_relaxed)) / 1e6));
  header(out, "mirendal_db_errors_total", "counter",
         "Storage calls that failed, by operation and kind (busy: answered 503; error: 500).");
  for (std::size_t i = 0; i < kOperations.size(); ++i) {
    const std::string op = std::string("operation=\"") + kOperations[i] + "\"";
    sample(out, "mirendal_db_errors_total", op + ",kind=\"busy\"",
           std::to_string(busy_[i].load(std::memory_order_relaxed)));
    sample(out, "mirendal_db_errors_total", op + ",kind=\"error\"",
           std::to_string(failed_[i].load(std::memory_order_relaxed)));
  }
  header(out, "mirendal_commit_batch_writes", "histogram",
         "Writes committed together in one transaction and one disk sync (group commit).");
  batches_.write(out, "mirendal_commit_batch_writes", "");
  return out;
}

namespace {

/// Forwards every call, timing it and counting a failure by its kind.
class MeasuredStorage final : public Storage {
 public:
  // Takes ownership of `inner` but only refers to `metrics`.
  MeasuredStorage(std::unique_ptr<Storage> inner, Metrics& metrics)
      : inner_(std::move(inner)), metrics_(metrics) {}

  void migrate() override {
    // The number is the position in Metrics::kOperations, here "migrate". The indexes in this
    // class must stay in step with that array, or calls are reported under another operation's
    // label.
    timed(16, [&] { inner_->migrate(); });
  }
  void createPlayer(const std::string& playerId, const std::string& tokenHash,
                    std::int64_t now) override {
    timed(0, [&] { inner_->createPlayer(playerId, tokenHash, now); });
  }
  std::optional<std::string> playerForToken(const std::string& tokenHash) override {
    return timed(1, [&] { return inner_->playerForToken(tokenHash); });
  }
  bool playerExists(const std::string& playerId) override {
    return timed(2, [&] { return inner_->playerExists(playerId); });
  }
  std::optional<SavedGame> readSavedGame(const std::string& playerId) override {
    return timed(3, [&] { return inner_->readSavedGame(playerId); });
  }
  SavedGameWrite writeSavedGame(const std::string& playerId,
                                std::optional<std::int64_t> expectedVersion,
                                const std::string& bytes, std::int64_t playedSeconds,
                                const std::string& description, std::int64_t now) override {
    // A version conflict comes back as a result, not an exception, so it counts as a call without
    // an error.
    return timed(4, [&] {
      return inner_->writeSavedGame(playerId, expectedVersion, bytes, playedSeconds, description,
                                    now);
    });
  }
  void writeSavedGameAsync(std::string playerId, std::optional<std::int64_t> expectedVersion,
                           std::string bytes, std::int64_t playedSeconds, std::string description,
                           std::int64_t now, SavedGameDone done) override {
    // `start` is taken while the callback is built, before the handover, so the time runs until
    // completion, any queueing included. The callback captures `this`, so this object must still
    // exist when it runs.
    inner_->writeSavedGameAsync(
        std::move(playerId), expectedVersion, std::move(bytes), playedSeconds,
        std::move(description), now,
        [this, start = std::chrono::steady_clock::now(), done = std::move(done)](
            SavedGameWrite result, std::exception_ptr error) {
          // Recorded before `done` runs, so the caller's own work is not in the time. Index 4 is
          // shared with the blocking write.
          finished(4, start, error);
          done(std::move(result), error);
        });
  }
  void addEventsAsync(std::string playerId, std::vector<Event> events, std::int64_t now,
                      WriteDone done) override {
    inner_->addEventsAsync(std::move(playerId), std::move(events), now,
                           [this, start = std::chrono::steady_clock::now(),
                            done = std::move(done)](std::exception_ptr error) {
                             // Shares index 9 with the blocking addEvents, so both forms add up
                             // under "add_events".
                             finished(9, start, error);
                             done(error);
                           });
  }
  std::vector<Achievement> achievements(const std::string& playerId) override {
    return timed(5, [&] { return inner_->achievements(playerId); });
  }
  bool unlockAchievement(const std::string& playerId, const std::string& achievementId,
                         std::int64_t now, Achievement& out) override {
    return timed(6, [&] { return inner_->unlockAchievement(playerId, achievementId, now, out); });
  }
  std::vector<std::pair<std::string, std::string>> config() override {
    return timed(7, [&] { return inner_->config(); });
  }
  void replaceConfig(const std::vector<std::pair<std::string, std::string>>& values) override {
    timed(8, [&] { inner_->replaceConfig(values); });
  }
  void addEvents(const std::string& playerId, const std::vector<Event>& events,
                 std::int64_t now) override {
    timed(9, [&] { inner_->addEvents(playerId, events, now); });
  }
  std::vector<LevelStats> levelStats() override {
    return timed(10, [&] { return inner_->levelStats(); });
  }
  std::int64_t addReport(const std::string& playerId, const std::string& reportJson,
                         const std::string& replay, std::int64_t now) override {
    return timed(11, [&] { return inner_->addReport(playerId, reportJson, replay, now); });
  }
  std::optional<std::string> reportReplay(std::int64_t reportId) override {
    return timed(12, [&] { return inner_->reportReplay(reportId); });
  }
  std::vector<Report> reports(std::int64_t after, int limit) override {
    return timed(13, [&] { return inner_->reports(after, limit); });
  }
  std::int64_t addMessage(const std::string& playerId, const std::string& payloadJson,
                          std::int64_t now) override {
    return timed(14, [&] { return inner_->addMessage(playerId, payloadJson, now); });
  }
  std::vector<Message> messages(const std::string& playerId, std::int64_t after,
                                int limit) override {
    return timed(15, [&] { return inner_->messages(playerId, after, limit); });
  }
  std::vector<ConfigChange> configHistory(int limit) override {
    return timed(17, [&] { return inner_->configHistory(limit); });
  }
  std::vector<LevelStats> levelStatsBetween(std::int64_t from, std::int64_t to) override {
    return timed(18, [&] { return inner_->levelStatsBetween(from, to); });
  }
  std::vector<Message> latestMessages(const std::string& playerId, int limit) override {
    return timed(19, [&] { return inner_->latestMessages(playerId, limit); });
  }
  std::unique_ptr<Watch> watchMessages(std::function<void()> onMessage) override {
    // Passed straight through, neither timed nor counted; kOperations has no entry for it.
    return inner_->watchMessages(std::move(onMessage));
  }

 private:
  /// Counts a call handed over at `start` that has just finished with `error` (null: none).
  void finished(int operation, std::chrono::steady_clock::time_point start,
                const std::exception_ptr& error) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    int kind = 0;
    if (error) {
      // An exception_ptr does not reveal its type, so it is rethrown here just to sort it into
      // busy or failed. It goes no further than these handlers.
      try {
        std::rethrow_exception(error);
      } catch (const StorageBusy&) {
        kind = 1;
      } catch (...) {
        kind = 2;
      }
    }
    metrics_.storageCall(operation, took, kind);
  }

  // Runs `call` on the calling thread and records it exactly once, whether it returns or throws.
  template <class Call>
  auto timed(int operation, Call call) -> decltype(call()) {
    const auto start = std::chrono::steady_clock::now();
    // Reads the clock when invoked, not here, so each path below measures up to its own end.
    const auto took = [&] {
      return std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start);
    };
    try {
      // A void result cannot be kept in a variable, so such calls need their own branch.
      if constexpr (std::is_void_v<decltype(call())>) {
        call();
        metrics_.storageCall(operation, took(), 0);
      } else {
        // Held in a local so that the call is recorded after it finishes and before the result is
        // returned.
        auto result = call();
        metrics_.storageCall(operation, took(), 0);
        return result;
      }
    } catch (const StorageBusy&) {
      metrics_.storageCall(operation, took(), 1);
      // A bare throw keeps the original exception and its type, so callers can still tell busy
      // from other failures.
      throw;
    } catch (...) {
      metrics_.storageCall(operation, took(), 2);
      throw;
    }
  }

  std::unique_ptr<Storage> inner_;
  Metrics& metrics_;
};

}  // namespace

std::unique_ptr<Storage> measuredStorage(std::unique_ptr<Storage> inner, Metrics& metrics) {
  return std::make_unique<MeasuredStorage>(std::move(inner), metrics);
}

}  // namespace mir::server

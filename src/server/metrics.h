#pragma once
// What an operator watches: counters, gauges and histograms the transport, the API and the
// storage update from any thread without locks, and their text in the Prometheus exposition
// format for GET /metrics.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/storage.h"

namespace mir::server {

/// Cumulative bucket counts with their sum, in the unit of the bounds.
class Histogram {
 public:
  explicit Histogram(std::vector<double> bounds);
  void observe(double value);
  /// The metric's sample lines: NAME_bucket{LABELS,le="..."}, NAME_sum and NAME_count.
  void write(std::string& out, const std::string& name, const std::string& labels) const;

 private:
  std::vector<double> bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> counts_;  ///< one per bound, and +Inf
  std::atomic<std::uint64_t> sumMicros_{0};               ///< the sum, in millionths
};

class Metrics {
 public:
  /// `routes`: the label of each route index the transport reports (the last one is "other").
  explicit Metrics(std::vector<std::string> routes);

  /// One answered request: its route index, status and time from its header to its answer.
  void request(int route, int status, std::chrono::microseconds took);
  /// One storage call of `operation` (an index into kOperations); `error` 0 none, 1 busy,
  /// 2 failed.
  void storageCall(int operation, std::chrono::microseconds took, int error);
  /// One group commit on the storage: how many writes its transaction held.
  void commitBatch(std::size_t writes);

  std::atomic<std::int64_t> openConnections{0};
  std::atomic<std::int64_t> longPollsWaiting{0};

  /// Every metric in the Prometheus text exposition format (version 0.0.4).
  [[nodiscard]] std::string text() const;

  static constexpr std::array<const char*, 20> kOperations = {
      "create_player",    "player_for_token", "player_exists",       "read_saved_game",
      "write_saved_game", "achievements",     "unlock_achievement",  "config",
      "replace_config",   "add_events",       "level_stats",         "add_report",
      "report_replay",    "reports",          "add_message",         "messages",
      "migrate",          "config_history",   "level_stats_between", "latest_messages"};

 private:
  static constexpr std::array<int, 19> kStatuses = {
      200, 201, 204, 304, 400, 401, 403, 404, 405, 409, 411, 412, 413, 415, 429, 431, 500, 503, 0};
  static std::size_t statusIndex(int status);

  std::vector<std::string> routes_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> requests_;  ///< [route][status]
  std::vector<std::unique_ptr<Histogram>> latency_;         ///< per route, seconds
  std::array<std::atomic<std::uint64_t>, kOperations.size()> calls_{};
  std::array<std::atomic<std::uint64_t>, kOperations.size()> callMicros_{};
  std::array<std::atomic<std::uint64_t>, kOperations.size()> busy_{};
  std::array<std::atomic<std::uint64_t>, kOperations.size()> failed_{};
  Histogram batches_;
};

/// Storage that times every call of the storage it wraps into `metrics`, and counts the calls
/// that failed; it changes nothing else.
[[nodiscard]] std::unique_ptr<Storage> measuredStorage(std::unique_ptr<Storage> inner,
                                                       Metrics& metrics);

}  // namespace mir::server

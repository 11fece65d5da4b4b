#pragma once
// The server's API: routes, checks and answers, apart from the HTTP transport. A request is
// checked in this order before it reaches storage: path (404), method (405), body
// size (413), rate limit (429, per caller), token (401/403), content (400). Never throws.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/metrics.h"
#include "server/rate_limiter.h"
#include "server/storage.h"

namespace mir::server {

/// The parts of an HTTP request the API reads.
struct Request {
  std::string method;         ///< "GET", "PUT", ...
  std::string target;         ///< path and query, "/v1/reports?after=3"
  std::string authorization;  ///< the Authorization header, empty when absent
  std::optional<std::string> ifMatch;
  std::optional<std::string> playedSeconds;  ///< X-Played-Seconds
  std::optional<std::string> description;    ///< X-Description
  std::string body;
  std::string client;  ///< the caller's address, the rate-limit key of calls without a token
};

/// A long poll that found no message yet: the transport waits until a message is sent or the
/// deadline passes, then asks Api::poll again.
struct LongPoll {
  std::string playerId;
  std::int64_t after = 0;
  int limit = 100;
  std::chrono::steady_clock::time_point deadline;
};

class PendingAnswer;

struct Response {
  int status = 200;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<LongPoll> longPoll;
  /// Set (by Api::start) on the answer to a write the storage commits later; the answer's
  /// other fields are then empty and the real one comes through it.
  std::shared_ptr<PendingAnswer> pending;
};

/// The answer to a write handed to the storage's committer: completed once, on any thread,
/// and taken once by whoever waits for it, in either order.
class PendingAnswer {
 public:
  void complete(Response answer);
  /// Runs `then` with the answer: at once when it is known already, else on the thread that
  /// completes it (so `then` should only hand the answer on).
  void onComplete(std::function<void(Response)> then);
  /// The answer when it is known already.
  std::optional<Response> ready();
  /// Blocks until the answer is known.
  Response wait();

 private:
  std::mutex mutex_;
  std::condition_variable known_;
  std::optional<Response> answer_;
  std::function<void(Response)> then_;
};

struct ApiLimits {
  std::size_t maxBodyBytes = 1 << 20;         ///< any request body
  std::size_t maxSavedGameBytes = 256 << 10;  ///< a saved game
  std::size_t maxEventsPerBatch = 500;
  std::size_t maxReplayBytes = 512 << 10;  ///< a report's attached replay, decoded
  int maxWaitSeconds = 60;                 ///< longest long poll
  double requestsPerSecond = 20;           ///< per token or address; 0 turns limits off
  double burst = 60;
  /// New players (POST /v1/players) a minute from one address, and from all addresses
  /// together; 0 turns that limit off. Each allows a burst of a sixth of it at once.
  double playersPerAddressPerMinute = 30;
  double playersPerMinute = 1200;
  /// The time rate limits are counted in; empty: the steady clock. For tests.
  std::function<std::chrono::steady_clock::time_point()> clock;
};

class Console;

class Api {
 public:
  /// `adminTokenHash` empty: the admin calls answer 403.
  Api(Storage& storage, std::string adminTokenHash, ApiLimits limits);

  /// The answer to a request; a write waits here until it is durable.
  [[nodiscard]] Response handle(const Request& request) noexcept;
  /// The same, but a write the storage commits on a thread of its own comes back at once with
  /// `pending` set, so that the caller can wait for it without holding a thread.
  [[nodiscard]] Response start(const Request& request) noexcept;
  /// The messages of a long poll now: the answer, with `longPoll` set again while there are
  /// none and the deadline has not passed.
  [[nodiscard]] Response poll(const LongPoll& poll) noexcept;
  /// The largest body a request to `target` may carry (the transport answers 413 above it).
  [[nodiscard]] std::size_t bodyLimit(const std::string& target) const;
  /// The 404 or 405 answer of a request whose path or method is wrong, checked from its header
  /// alone; nullopt when both are right.
  [[nodiscard]] static std::optional<Response> checkRoute(const std::string& method,
                                                          const std::string& target);
  /// Whether this is the health check, which never touches storage.
  [[nodiscard]] static bool isHealthCheck(const std::string& method, const std::string& target);
  [[nodiscard]] const ApiLimits& limits() const { return limits_; }

  /// Serves the operator's console under /console/ (none: those paths are unknown).
  void setConsole(const Console* console) { console_ = console; }

  /// Called after a message was stored, to wake the long polls.
  std::function<void()> onMessage;
  /// Calls `onMessage` also for messages other servers store on the same database, until the
  /// handle is destroyed (null when the storage cannot watch).
  [[nodiscard]] std::unique_ptr<Storage::Watch> watchMessages() {
    return storage_.watchMessages([this] { onMessage(); });
  }
  /// The label of each route index for the metrics, "other" last.
  [[nodiscard]] static std::vector<std::string> routeLabels();
  /// The index into routeLabels() of a request's route and method.
  [[nodiscard]] static int routeIndex(const std::string& method, const std::string& target);
  /// What GET /metrics (admin only) shows; null: it answers 404.
  Metrics* metrics = nullptr;

  /// Receives one line for each failed storage call: the request's method and path and the
  /// reason. Any thread.
  std::function<void(const std::string&)> log;

 private:
  Response route(const Request& request);
  /// The answer to a call that failed with `e` (500, or 503 when storage was busy), logged.
  Response failure(const Request& r, const std::exception& e) const noexcept;
  Response failure(const std::string& method, const std::string& target,
                   const std::exception_ptr& error) const noexcept;
  /// Who sent a request: the admin, a player, or nobody known (then keyed by address).
  struct Caller {
    bool hadToken = false;
    bool admin = false;
    std::string playerId;
    std::string rateKey;
    bool charged = false;  ///< the request was already taken from the address's bucket
    bool limited = false;  ///< the address's bucket was empty: answer 429
  };
  /// Looks a token up only after the caller's address has paid for it, so unknown tokens
  /// cannot reach the database faster than the address's rate.
  Caller identify(const Request& r, std::chrono::steady_clock::time_point now);
  [[nodiscard]] std::chrono::steady_clock::time_point now() const;
  /// The player of a token hash. A token never changes owner and is never revoked, so what the
  /// database said once is kept (in a bounded table) and every server behind a balancer agrees.
  std::optional<std::string> knownPlayer(const std::string& tokenHash);
  void remember(const std::string& tokenHash, const std::string& playerId);

  Response health();
  Response metricsPage();
  Response createPlayer(std::chrono::steady_clock::time_point now);
  Response readSavedGame(const std::string& playerId);
  Response writeSavedGame(const Request& r, const std::string& playerId);
  Response listAchievements(const std::string& playerId);
  Response unlockAchievement(const std::string& playerId, const std::string& achievement);
  Response readConfig();
  Response writeConfig(const Request& r);
  Response addEvents(const Request& r, const std::string& playerId);
  Response levelStats(const std::string& query);
  Response addReport(const Request& r, const std::string& playerId);
  Response listReports(const std::string& query);
  Response reportReplay(std::int64_t reportId);
  Response readMessages(const std::string& playerId, const std::string& query);
  Response sendMessage(const Request& r);
  // The operator's console's admin reads (api_admin.cpp).
  Response adminPlayer(const std::string& playerId);
  Response configHistory(const std::string& query);

  Storage& storage_;
  const Console* console_ = nullptr;
  std::string adminTokenHash_;
  ApiLimits limits_;
  RateLimiter rateLimiter_;
  RateLimiter playersByAddress_;
  RateLimiter playersInTotal_;
  static constexpr std::size_t kTokenCacheSize = 100000;
  std::shared_mutex tokenCacheMutex_;
  std::unordered_map<std::string, std::string> tokenCache_;
};

/// The path of a request target without its query.
[[nodiscard]] std::string targetPath(const std::string& target);

}  // namespace mir::server

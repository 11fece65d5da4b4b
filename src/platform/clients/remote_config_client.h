#pragma once
// The remote configuration client: registered defaults, a fetch, the fetched values once
// activated.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clients/http_client.h"
#include "platform/clients/stand_in.h"
#include "platform/tasks/task.h"

namespace mir {

/// How the last fetch ended.
enum class FetchStatus { Success, Failure, Pending };
/// Why the last fetch failed.
enum class FetchFailureReason { None, Throttled, Error, Other };

/// The state of the last fetch.
struct FetchInfo {
  FetchStatus lastFetchStatus = FetchStatus::Pending;
  FetchFailureReason failureReason = FetchFailureReason::None;
  /// Until when fetches are refused (meaningful when throttled).
  std::chrono::system_clock::time_point throttledEndTime{};
};

/// The text form of a throttled-until time: local "YYYY-MM-DD HH:MM:SS".
[[nodiscard]] std::string throttledTimeText(std::chrono::system_clock::time_point when);

/// A configuration value as read: its 64-bit integer reading.
struct ConfigValue {
  std::int64_t longValue = 0;
};

/// Remote configuration, as the game uses it. Values are 64-bit integers.
class RemoteConfigClient {
 public:
  virtual ~RemoteConfigClient() = default;

  /// Registers the defaults: afterwards a key the service does not supply reads as its default.
  virtual void setDefaults(std::map<std::string, std::int64_t> defaults) = 0;
  /// Starts a fetch; the task completes, faults or is cancelled, on the client's thread.
  virtual Task<void> fetch() = 0;
  /// The state of the last fetch.
  [[nodiscard]] virtual FetchInfo fetchInfo() const = 0;
  /// Makes the fetched values the ones that reads return; false when there were none.
  virtual bool activateFetched() = 0;
  /// The active value of `key`, else its default, else 0.
  [[nodiscard]] virtual ConfigValue getValue(const std::string& key) const = 0;
};

/// What both implementations keep: defaults, fetched and active values, the last fetch state.
/// Thread-safe (a fetch settles on the client's thread while the game reads).
class RemoteConfigValues : public RemoteConfigClient {
 public:
  void setDefaults(std::map<std::string, std::int64_t> defaults) override;
  [[nodiscard]] FetchInfo fetchInfo() const override;
  bool activateFetched() override;
  [[nodiscard]] ConfigValue getValue(const std::string& key) const override;

 protected:
  /// The values and the fetch state, shared with continuations that may outlive the client.
  struct State {
    std::mutex mutex;
    std::map<std::string, std::int64_t> defaults;
    std::map<std::string, std::int64_t> fetched;
    std::map<std::string, std::int64_t> active;
    bool haveFetched = false;
    FetchInfo info;

    /// A fetch began: the status is pending until it ends.
    void began();
    /// A fetch brought `values`.
    void succeeded(std::map<std::string, std::int64_t> values);
    /// A fetch failed for `reason` (`until` when throttled).
    void failed(FetchFailureReason reason, std::chrono::system_clock::time_point until = {});
  };
  [[nodiscard]] const std::shared_ptr<State>& state() const noexcept { return state_; }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

/// In-process stand-in: the "service" holds `serverValues`; each fetch takes an answer from
/// the script. Success and slowness bring the values; failure gives reason Error; bad bytes
/// give reason Error and bring nothing; cancellation is a failure for another reason.
/// `throttleUntil` makes the next fetches fail as throttled.
class LocalRemoteConfig final : public RemoteConfigValues {
 public:
  explicit LocalRemoteConfig(Delivery policy = Delivery::Inline) : script_(policy) {}

  Task<void> fetch() override;

  /// What the service holds (set before a fetch).
  void setServerValues(std::map<std::string, std::int64_t> values);
  /// Fetches fail as throttled until `until` (a time point in the past ends it).
  void throttleUntil(std::chrono::system_clock::time_point until);

  [[nodiscard]] StandInScript& script() noexcept { return script_; }

 private:
  std::mutex serverMutex_;
  std::map<std::string, std::int64_t> server_;
  std::chrono::system_clock::time_point throttledUntil_{};
  StandInScript script_;  // Last: its worker stops before the rest goes.
};

/// The game server's configuration: GET /v1/config answers a JSON object of keys and values.
/// Integers are taken as they are, other numbers by their whole part, booleans as 1 and 0,
/// texts that hold a whole number as that number; other values have no integer reading, so
/// their keys keep the default. 429 is a throttled fetch (Retry-After seconds say until when);
/// other failures, or an answer that is no JSON object, fail with reason Error.
class HttpRemoteConfig final : public RemoteConfigValues {
 public:
  explicit HttpRemoteConfig(std::shared_ptr<HttpClient> http) : http_(std::move(http)) {}

  Task<void> fetch() override;

  /// Reads the values out of a /v1/config answer; false when it does not decode.
  static bool decode(const std::string& body, std::map<std::string, std::int64_t>& values);

 private:
  std::shared_ptr<HttpClient> http_;
};

}  // namespace mir

#pragma once
// The analytics client and the check that the cloud services are available.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/clients/event_queue.h"
#include "platform/clients/http_client.h"
#include "platform/clients/server_account.h"
#include "platform/clients/stand_in.h"
#include "platform/tasks/task.h"

namespace mir {

/// What the dependency check reports. Only Available counts as success.
enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableMissing,
  UnavailableOther
};

/// One named event parameter: text or integer.
struct AnalyticsParam {
  std::string name;
  std::variant<std::string, std::int64_t> value;

  bool operator==(const AnalyticsParam&) const = default;
};

/// One recorded event, as a test or the queue sees it.
struct AnalyticsEvent {
  std::string name;
  std::vector<AnalyticsParam> params;

  bool operator==(const AnalyticsEvent&) const = default;
};

/// Analytics as the game uses it. Recording is fire-and-forget: nothing is awaited.
class AnalyticsClient {
 public:
  virtual ~AnalyticsClient() = default;

  /// Checks that the cloud services can work; the task's result is the status.
  virtual Task<DependencyStatus> checkDependencies() = 0;
  /// From now on events are recorded (or not).
  virtual void setCollectionEnabled(bool enabled) = 0;
  /// Stores a user property.
  virtual void setUserProperty(const std::string& name, const std::string& value) = 0;
  /// Records an event with its parameters, in the order given.
  virtual void logEvent(const std::string& name, std::vector<AnalyticsParam> params = {}) = 0;
  /// Records the current screen.
  virtual void setCurrentScreen(const std::string& screenName, const std::string& screenClass) = 0;
};

/// The JSON object of one event line of the queue:
/// {"at":UNIX_SECONDS,"name":"...","params":[{"name":"...","value":...}],"seq":N}.
[[nodiscard]] std::string eventRecord(std::uint64_t sequence, const AnalyticsEvent& event,
                                      double unixSeconds);
/// Reads an event back from its line; false when it does not decode.
bool parseEventRecord(const std::string& record, AnalyticsEvent& event);

/// In-process stand-in: keeps what it was given in memory for tests to read. The dependency
/// check answers through the script: success is Available, bad bytes UnavailableOther, failure
/// a fault, cancellation a cancelled task, slowness Available after a delay.
class LocalAnalytics final : public AnalyticsClient {
 public:
  explicit LocalAnalytics(Delivery policy = Delivery::Inline) : script_(policy) {}

  Task<DependencyStatus> checkDependencies() override;
  void setCollectionEnabled(bool enabled) override;
  void setUserProperty(const std::string& name, const std::string& value) override;
  void logEvent(const std::string& name, std::vector<AnalyticsParam> params = {}) override;
  void setCurrentScreen(const std::string& screenName, const std::string& screenClass) override;

  /// Events recorded while collection was enabled, in order.
  [[nodiscard]] std::vector<AnalyticsEvent> events() const;
  /// User properties in the order set.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> properties() const;
  /// Screens set, in order (name, class).
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> screens() const;
  [[nodiscard]] bool collectionEnabled() const;

  [[nodiscard]] StandInScript& script() noexcept { return script_; }

 private:
  mutable std::mutex mutex_;
  bool enabled_ = false;
  std::vector<AnalyticsEvent> events_;
  std::vector<std::pair<std::string, std::string>> properties_;
  std::vector<std::pair<std::string, std::string>> screens_;
  StandInScript script_;
};

/// The client of a real run: every recorded event goes into the bounded on-disk queue first,
/// so it survives offline play and quitting; with a server, the queue is sent in batches to
/// POST /v1/events (an array of {"name","params":{...},"at"}, with the account's token) and
/// what the server stored (a 2xx answer) leaves the queue. A batch the server refuses as
/// malformed (400) or too large (413) is split: the next batches are half as long, down to one
/// record, and a single record refused so is dropped with a line (it would be refused forever),
/// after which batches are whole again; a 401 drops the stale token
/// (the next send signs in again); any other failure keeps the events, and the next event (or
/// `flush()`) tries again. One send at a time. Without a server (a local run) the events just
/// wait in the file. User properties and screens are queued as events "user_property"
/// ("name", "value") and "screen_view" ("screen_name", "screen_class"). The dependency check
/// is always Available: the queue works offline.
class QueuedAnalytics final : public AnalyticsClient {
 public:
  /// `http` and `account` may be null (a run without a network).
  QueuedAnalytics(std::shared_ptr<EventQueue> queue, std::shared_ptr<HttpClient> http,
                  std::shared_ptr<ServerAccount> account, std::size_t batchSize = 50);

  /// The POST /v1/events body of queue records (records that do not decode are left out).
  [[nodiscard]] static std::string batchBody(const std::vector<std::string>& records);
  ~QueuedAnalytics() override;
  QueuedAnalytics(const QueuedAnalytics&) = delete;
  QueuedAnalytics& operator=(const QueuedAnalytics&) = delete;

  Task<DependencyStatus> checkDependencies() override;
  void setCollectionEnabled(bool enabled) override;
  void setUserProperty(const std::string& name, const std::string& value) override;
  void logEvent(const std::string& name, std::vector<AnalyticsParam> params = {}) override;
  void setCurrentScreen(const std::string& screenName, const std::string& screenClass) override;

  /// Starts sending what waits, unless a send is under way or there is no server.
  void flush();
  /// The queue.
  [[nodiscard]] EventQueue& queue() noexcept { return *link_.queue; }
  /// A send is under way.
  [[nodiscard]] bool sending() const;
  /// Where the line about a dropped record goes (any thread; never after the client is gone).
  void onDropped(std::function<void(const std::string& line)> line);

 private:
  struct Shared;
  struct Link {
    std::shared_ptr<EventQueue> queue;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<ServerAccount> account;
    std::size_t batchSize = 50;
  };
  static void sendNext(const std::shared_ptr<Shared>& shared, const Link& link);
  std::shared_ptr<Shared> shared_;
  Link link_;
};

}  // namespace mir

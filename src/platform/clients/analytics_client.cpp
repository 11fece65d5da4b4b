/*
 * Records analytics events, either in memory or through a queue that is emptied to a server in
 * batches. In the queued client an event gets a sequence number, becomes a JSON line, is pushed to
 * the queue and then triggers a send. A send signs in, posts the front of the queue and, depending
 * on the answer, removes the batch, shortens the next one or leaves everything for later. The
 * state that sends need sits in a shared block with its own mutex, which the continuations reach
 * through weak pointers because they can run after the client is destroyed.
 */
#include "platform/clients/analytics_client.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

namespace mir {

namespace {

// An array of name and value pairs, not one object, so the order of parameters and repeated names
// survive in the record.
nlohmann::json paramsJson(const std::vector<AnalyticsParam>& params) {
  nlohmann::json list = nlohmann::json::array();
  for (const AnalyticsParam& p : params) {
    nlohmann::json item;
    item["name"] = p.name;
    if (const auto* text = std::get_if<std::string>(&p.value))
      item["value"] = *text;
    else
      item["value"] = std::get<std::int64_t>(p.value);
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace

std::string eventRecord(std::uint64_t sequence, const AnalyticsEvent& event, double unixSeconds) {
  nlohmann::json json;
  json["at"] = unixSeconds;
  json["name"] = event.name;
  json["params"] = paramsJson(event.params);
  json["seq"] = sequence;
  // The indent of -1 keeps the record on a single line. The replace handler swaps invalid UTF-8
  // for the replacement character, where the default would throw on a badly encoded name or value.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Fills a local event and assigns it at the end, so the caller's event is untouched when false is
// returned. A record without a params array still decodes, to an event with no parameters.
bool parseEventRecord(const std::string& record, AnalyticsEvent& event) {
  // With exceptions turned off, a syntax error gives a discarded value, which is not an object and
  // so fails the next check.
  const nlohmann::json json = nlohmann::json::parse(record, nullptr, false);
  if (!json.is_object() || !json.contains("name") || !json["name"].is_string()) return false;
  AnalyticsEvent out;
  out.name = json["name"].get<std::string>();
  if (auto it = json.find("params"); it != json.end() && it->is_array()) {
    for (const auto& item : *it) {
      if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) return false;
      AnalyticsParam p;
      p.name = item["name"].get<std::string>();
      const auto& value = item["value"];
      // Only text and integers fit AnalyticsParam; a fraction, boolean or null rejects the whole
      // record.
      if (value.is_string())
        p.value = value.get<std::string>();
      else if (value.is_number_integer())
        p.value = value.get<std::int64_t>();
      else
        return false;
      out.params.push_back(std::move(p));
    }
  }
  event = std::move(out);
  return true;
}

// ---- LocalAnalytics -------------------------------------------------------------------------

Task<DependencyStatus> LocalAnalytics::checkDependencies() {
  const Answer answer = script_.next();
  Promise<DependencyStatus> promise;
  Task<DependencyStatus> task = promise.task();
  // Handled apart because this answer is a completed task with an unavailable status, not a fault;
  // the remaining answers go through settle.
  if (answer == Answer::BadBytes) {
    script_.deliver(answer,
                    [promise]() mutable { promise.complete(DependencyStatus::UnavailableOther); });
    return task;
  }
  script_.settle(
      answer, promise, [] { return DependencyStatus::Available; }, "the dependency check failed");
  return task;
}

void LocalAnalytics::setCollectionEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

void LocalAnalytics::setUserProperty(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  properties_.emplace_back(name, value);
}

void LocalAnalytics::logEvent(const std::string& name, std::vector<AnalyticsParam> params) {
  std::lock_guard lock(mutex_);
  // Collection starts disabled, so events logged before it is turned on are lost. Properties and
  // screens are kept regardless of the flag.
  if (enabled_) events_.push_back({name, std::move(params)});
}

void LocalAnalytics::setCurrentScreen(const std::string& screenName,
                                      const std::string& screenClass) {
  std::lock_guard lock(mutex_);
  screens_.emplace_back(screenName, screenClass);
}

std::vector<AnalyticsEvent> LocalAnalytics::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::pair<std::string, std::string>> LocalAnalytics::properties() const {
  std::lock_guard lock(mutex_);
  return properties_;
}

std::vector<std::pair<std::string, std::string>> LocalAnalytics::screens() const {
  std::lock_guard lock(mutex_);
  return screens_;
}

bool LocalAnalytics::collectionEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

// ---- QueuedAnalytics ------------------------------------------------------------------------

// State shared with the continuations of sends, which may outlive the client by a moment.
struct QueuedAnalytics::Shared {
  // Guards the other fields. It is not recursive, so it must be released before sendNext is
  // called, which locks it again.
  std::mutex mutex;
  bool enabled = false;
  bool sending = false;
  bool stopped = false;  ///< The client is gone: no further sends.
  std::uint64_t sequence = 0;
  /// The longest batch for now: halved while the server refuses batches, 0 for the full size.
  std::size_t limit = 0;
  // Called with the mutex held, so the handler must not call back into client methods that lock
  // it, such as sending or logEvent.
  std::function<void(const std::string&)> dropped;
};

QueuedAnalytics::QueuedAnalytics(std::shared_ptr<EventQueue> queue,
                                 std::shared_ptr<HttpClient> http,
                                 std::shared_ptr<ServerAccount> account, std::size_t batchSize)
    : shared_(std::make_shared<Shared>()),
      link_{std::move(queue), std::move(http), std::move(account),
            batchSize == 0 ? 1 : std::min<std::size_t>(batchSize, 500)} {
  // Go on counting after what an earlier run left in the queue.
  for (const std::string& record : link_.queue->all()) {
    // Lines that do not parse or carry no unsigned seq are skipped. If the queue holds 7 and 9,
    // counting resumes at 10.
    const nlohmann::json json = nlohmann::json::parse(record, nullptr, false);
    if (json.is_object() && json.contains("seq") && json["seq"].is_number_unsigned())
      shared_->sequence = std::max(shared_->sequence, json["seq"].get<std::uint64_t>());
  }
}

Task<DependencyStatus> QueuedAnalytics::checkDependencies() {
  return Task<DependencyStatus>::fromResult(DependencyStatus::Available);
}

void QueuedAnalytics::setCollectionEnabled(bool enabled) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->enabled = enabled;
  }
  // Sends what waited in the queue, perhaps from an earlier run, without needing a new event.
  if (enabled) flush();
}

void QueuedAnalytics::setUserProperty(const std::string& name, const std::string& value) {
  // Goes through logEvent, so a property set while collection is off is not queued.
  logEvent("user_property", {{"name", name}, {"value", value}});
}

void QueuedAnalytics::setCurrentScreen(const std::string& screenName,
                                       const std::string& screenClass) {
  logEvent("screen_view", {{"screen_name", screenName}, {"screen_class", screenClass}});
}

void QueuedAnalytics::logEvent(const std::string& name, std::vector<AnalyticsParam> params) {
  std::uint64_t sequence = 0;
  {
    std::lock_guard lock(shared_->mutex);
    // Screen views pass even while collection is off. Other events return before a number is
    // taken, so they leave no gap in the sequence.
    if (!shared_->enabled && name != "screen_view") return;
    sequence = ++shared_->sequence;
  }
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  link_.queue->push(eventRecord(sequence, {name, std::move(params)}, now));
  flush();
}

void QueuedAnalytics::onDropped(std::function<void(const std::string& line)> line) {
  std::lock_guard lock(shared_->mutex);
  shared_->dropped = std::move(line);
}

bool QueuedAnalytics::sending() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->sending;
}

void QueuedAnalytics::flush() {
  // A missing connection or account makes this a no-op, and the records stay in the queue.
  if (link_.http && link_.account) sendNext(shared_, link_);
}

std::string QueuedAnalytics::batchBody(const std::vector<std::string>& records) {
  // The ordered type keeps keys in the order they are inserted; the plain one would sort them by
  // name.
  nlohmann::ordered_json body = nlohmann::ordered_json::array();
  for (const std::string& record : records) {
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(record, nullptr, false);
    if (!json.is_object() || !json.contains("name") || !json["name"].is_string()) continue;
    nlohmann::ordered_json event;
    event["name"] = json["name"];
    // Parameters turn from a list into an object here, so when a name occurs twice the later value
    // replaces the earlier one.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    if (json.contains("params") && json["params"].is_array())
      for (const auto& p : json["params"])
        if (p.is_object() && p.contains("name") && p["name"].is_string() && p.contains("value"))
          params[p["name"].get<std::string>()] = p["value"];
    event["params"] = std::move(params);
    event["at"] =
        json.contains("at") && json["at"].is_number() ? json["at"] : nlohmann::ordered_json(0);
    body.push_back(std::move(event));
  }
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Runs one send and, through finish, chains the next until the queue is empty or an attempt is
// neither stored nor refused. Every path that leaves the client alive has to reach finish, or
// sending stays true and blocks later sends.
void QueuedAnalytics::sendNext(const std::shared_ptr<Shared>& shared, const Link& link) {
  {
    std::lock_guard lock(shared->mutex);
    // The check and the claim of sending share one lock, so two threads that flush together cannot
    // both start a send.
    if (shared->sending || shared->stopped || link.queue->size() == 0) return;
    shared->sending = true;
  }
  std::weak_ptr<Shared> weakShared = shared;
  auto finish = [weakShared](const Link& l, bool goOn) {
    auto sharedNow = weakShared.lock();
    if (!sharedNow) return;
    {
      std::lock_guard lock(sharedNow->mutex);
      // Cleared before going on, because sendNext returns at once while it is set.
      sharedNow->sending = false;
    }
    // Stored: go on with what waits. Refused or unreachable: the next event tries again.
    if (goOn) sendNext(sharedNow, l);
  };
  // The continuations hold the queue, the connection and the account only weakly: a client
  // that is gone sends nothing more.
  struct WeakLink {
    std::weak_ptr<EventQueue> queue;
    std::weak_ptr<HttpClient> http;
    std::weak_ptr<ServerAccount> account;
    std::size_t batchSize;
    // All or nothing: if any of the three objects is gone, the continuation gets nullopt and
    // stops.
    [[nodiscard]] std::optional<Link> lock() const {
      Link l{queue.lock(), http.lock(), account.lock(), batchSize};
      if (!l.queue || !l.http || !l.account) return std::nullopt;
      return l;
    }
  };
  const WeakLink weak{link.queue, link.http, link.account, link.batchSize};
  link.account->ensure().then([weak, finish, weakShared](const Task<ServerCredentials>& signedIn) {
    std::optional<Link> l = weak.lock();
    // A failed sign-in ends this attempt without going on, so the batch stays queued and sign-in
    // is not retried in a loop.
    if (!l || !signedIn.isCompleted()) {
      if (l) finish(*l, false);
      return;
    }
    const ServerCredentials credentials = signedIn.result();
    std::size_t limit = l->batchSize;
    if (auto sharedNow = weakShared.lock()) {
      std::lock_guard lock(sharedNow->mutex);
      // A limit of 0 means no restriction; otherwise the smaller of it and the configured size
      // counts.
      if (sharedNow->limit > 0) limit = std::min(limit, sharedNow->limit);
    }
    std::vector<std::string> batch = l->queue->front(limit);
    HttpRequest request;
    request.method = "POST";
    request.path = "/v1/events";
    request.body = batchBody(batch);
    request.headers = {{"Content-Type", "application/json"},
                       {"Authorization", credentials.bearer()}};
    // Not idempotent: a batch is stored whole each time it arrives. A lost answer is resent
    // from the queue later, not retried here.
    request.idempotent = false;
    l->http->send(std::move(request))
        .then([weak, finish, weakShared, batch = std::move(batch),
               token = credentials.token](const Task<HttpResponse>& answer) {
          std::optional<Link> now = weak.lock();
          if (!now) return;
          // No completed answer counts as status 0, which is neither stored nor refused, so the
          // batch and the limit stay as they are.
          const long status = answer.isCompleted() ? answer.result().status : 0;
          const bool stored = status >= 200 && status < 300;
          // Refused for what it holds (malformed, too large): it would be refused forever.
          const bool refused = status == 400 || status == 413;
          if (stored) now->queue->dropSent(batch);
          if (refused && batch.size() == 1) now->queue->dropSent(batch);
          if (auto sharedNow = weakShared.lock()) {
            std::lock_guard lock(sharedNow->mutex);
            if (refused && batch.size() > 1) {
              // Say eight records are sent and the sixth is bad: 8 are refused, so the limit is 4
              // and the first four are stored, which lifts the limit. The other four are refused,
              // then two, then the fifth is stored alone. The last three are refused, the limit
              // becomes 3 / 2 = 1, and the sixth is refused alone and dropped.
              sharedNow->limit = batch.size() / 2;  // split around the refused record
            } else if (stored || refused) {
              sharedNow->limit = 0;
            }
            if (refused && batch.size() == 1 && sharedNow->dropped)
              sharedNow->dropped("analytics: dropped a record the server refused (" +
                                 std::to_string(status) + ", " +
                                 std::to_string(batch.front().size()) + " bytes)");
          }
          // Names the token this request used, and comes before finish so that the next sign-in
          // does not start with the stale one still in place.
          if (status == 401) now->account->forget(token);
          finish(*now, stored || refused);
        });
  });
}

QueuedAnalytics::~QueuedAnalytics() {
  // Taking the lock waits for a dropped-record handler that is running; once it is cleared here,
  // none is called. The stopped flag is needed as well because others may still own the queue,
  // connection and account, which would let a continuation start another round.
  std::lock_guard lock(shared_->mutex);
  shared_->stopped = true;
  shared_->dropped = nullptr;
}

}  // namespace mir

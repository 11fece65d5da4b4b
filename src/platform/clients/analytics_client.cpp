#include "platform/clients/analytics_client.h"

#include <nlohmann/json.hpp>
#include <random>

#include "platform/engine/files.h"

namespace mir {

namespace {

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

// A text that tells this install's records apart from another's: records are sent with it, so
// the server can drop a batch it has already stored.
std::string randomTag() {
  std::random_device device;
  std::mt19937_64 gen((static_cast<std::uint64_t>(device()) << 32) ^ device());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  std::uint64_t bits = gen();
  for (int i = 0; i < 16; ++i) {
    tag += kHex[bits & 0xF];
    bits >>= 4;
  }
  return tag;
}

}  // namespace

std::string eventRecord(std::uint64_t sequence, const AnalyticsEvent& event,
                        const std::string& time) {
  nlohmann::json json;
  json["seq"] = sequence;
  json["name"] = event.name;
  json["params"] = paramsJson(event.params);
  json["time"] = time;
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool parseEventRecord(const std::string& record, AnalyticsEvent& event) {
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
  std::mutex mutex;
  bool enabled = false;
  bool sending = false;
  bool stopped = false;  ///< The client is gone: no further sends.
  std::uint64_t sequence = 0;
  std::string tag = randomTag();
};

QueuedAnalytics::QueuedAnalytics(std::shared_ptr<EventQueue> queue,
                                 std::shared_ptr<HttpClient> http, std::size_t batchSize)
    : shared_(std::make_shared<Shared>()),
      queue_(std::move(queue)),
      http_(std::move(http)),
      batchSize_(batchSize == 0 ? 1 : batchSize) {
  // Go on counting after what an earlier run left in the queue.
  for (const std::string& record : queue_->all()) {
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
  if (enabled) flush();
}

void QueuedAnalytics::setUserProperty(const std::string& name, const std::string& value) {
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
    if (!shared_->enabled && name != "screen_view") return;
    sequence = ++shared_->sequence;
  }
  queue_->push(eventRecord(sequence, {name, std::move(params)}, localDateTimeText()));
  flush();
}

bool QueuedAnalytics::sending() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->sending;
}

void QueuedAnalytics::flush() {
  if (http_) sendNext(shared_, queue_, http_, batchSize_);
}

void QueuedAnalytics::sendNext(const std::shared_ptr<Shared>& shared,
                               const std::shared_ptr<EventQueue>& queue,
                               const std::shared_ptr<HttpClient>& http, std::size_t batchSize) {
  std::string tag;
  {
    std::lock_guard lock(shared->mutex);
    if (shared->sending || shared->stopped || queue->size() == 0) return;
    shared->sending = true;
    tag = shared->tag;
  }
  std::vector<std::string> batch = queue->front(batchSize);
  nlohmann::json body;
  body["client"] = tag;
  body["events"] = nlohmann::json::array();
  for (const std::string& record : batch) {
    nlohmann::json json = nlohmann::json::parse(record, nullptr, false);
    if (!json.is_discarded()) body["events"].push_back(std::move(json));
  }
  std::weak_ptr<Shared> weakShared = shared;
  std::weak_ptr<EventQueue> weakQueue = queue;
  std::weak_ptr<HttpClient> weakHttp = http;
  http->postJson("/v1/events", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                 true)
      .then([weakShared, weakQueue, weakHttp, batch = std::move(batch),
             batchSize](const Task<HttpResponse>& answer) {
        auto sharedNow = weakShared.lock();
        auto queueNow = weakQueue.lock();
        const bool accepted =
            answer.isCompleted() && answer.result().status >= 200 && answer.result().status < 300;
        if (queueNow && accepted) queueNow->dropSent(batch);
        if (!sharedNow) return;
        {
          std::lock_guard lock(sharedNow->mutex);
          sharedNow->sending = false;
        }
        // Accepted: go on with what waits. Refused or unreachable: the next event tries again.
        auto httpNow = weakHttp.lock();
        if (accepted && queueNow && httpNow) sendNext(sharedNow, queueNow, httpNow, batchSize);
      });
}

QueuedAnalytics::~QueuedAnalytics() {
  std::lock_guard lock(shared_->mutex);
  shared_->stopped = true;
}

}  // namespace mir

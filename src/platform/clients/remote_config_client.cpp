/*
 * Keeps integer configuration values in maps behind one mutex and fills them from a scripted
 * in-process source or from an HTTP answer. A fetch marks the shared state pending, and its
 * continuation records the outcome there before it settles the task, so code waiting on the task
 * already sees the new status. Fetched values stay apart from the active ones until
 * activateFetched copies them over. Reads look in the active map first and in the defaults second.
 */
#include "platform/clients/remote_config_client.h"

#include <charconv>
#include <ctime>
#include <nlohmann/json.hpp>

namespace mir {

std::string throttledTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // localtime_r fills our own tm, where localtime would return a buffer shared by the whole
  // process. With a four-digit year the text takes 19 characters and fits the array.
  localtime_r(&t, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// ---- RemoteConfigValues ---------------------------------------------------------------------

void RemoteConfigValues::setDefaults(std::map<std::string, std::int64_t> defaults) {
  std::lock_guard lock(state_->mutex);
  state_->defaults = std::move(defaults);
}

FetchInfo RemoteConfigValues::fetchInfo() const {
  std::lock_guard lock(state_->mutex);
  return state_->info;
}

// Each successful fetch can be activated once: clearing the flag makes a second call return false
// and leave the active values alone. The active map is replaced whole, so a key absent from the
// new set falls back to its default even if an earlier set had it.
bool RemoteConfigValues::activateFetched() {
  std::lock_guard lock(state_->mutex);
  if (!state_->haveFetched) return false;
  state_->active = state_->fetched;
  state_->haveFetched = false;
  return true;
}

// Presence in the map decides, not the number: an active 0 still hides a default of 5.
ConfigValue RemoteConfigValues::getValue(const std::string& key) const {
  std::lock_guard lock(state_->mutex);
  if (auto it = state_->active.find(key); it != state_->active.end()) return {it->second};
  if (auto it = state_->defaults.find(key); it != state_->defaults.end()) return {it->second};
  return {};
}

// Only the status changes, so the reason and end time of the previous fetch stay readable until
// this one ends.
void RemoteConfigValues::State::began() {
  std::lock_guard lock(mutex);
  info.lastFetchStatus = FetchStatus::Pending;
}

void RemoteConfigValues::State::succeeded(std::map<std::string, std::int64_t> values) {
  std::lock_guard lock(mutex);
  fetched = std::move(values);
  haveFetched = true;
  info = {FetchStatus::Success, FetchFailureReason::None, {}};
}

// The fetched map and its flag are left alone, so values from an earlier success can still be
// activated after a failure.
void RemoteConfigValues::State::failed(FetchFailureReason reason,
                                       std::chrono::system_clock::time_point until) {
  std::lock_guard lock(mutex);
  info = {FetchStatus::Failure, reason, until};
}

// ---- LocalRemoteConfig ----------------------------------------------------------------------

void LocalRemoteConfig::setServerValues(std::map<std::string, std::int64_t> values) {
  std::lock_guard lock(serverMutex_);
  server_ = std::move(values);
}

void LocalRemoteConfig::throttleUntil(std::chrono::system_clock::time_point until) {
  std::lock_guard lock(serverMutex_);
  throttledUntil_ = until;
}

Task<void> LocalRemoteConfig::fetch() {
  // The answer is drawn when fetch is called, not when it is delivered.
  const Answer answer = script_.next();
  state()->began();
  Promise<void> promise;
  Task<void> task = promise.task();
  script_.deliver(answer, [this, store = state(), answer, promise]() mutable {
    std::map<std::string, std::int64_t> values;
    std::chrono::system_clock::time_point until;
    {
      // Values and throttle time are read at delivery, so changes made after the call still count.
      // The scope ends before the store takes its own mutex, so the two locks are not nested.
      std::lock_guard lock(serverMutex_);
      values = server_;
      until = throttledUntil_;
    }
    // Throttling overrides the scripted answer, even Success. The initial time point is the
    // clock's epoch, long past, so nothing is throttled until throttleUntil is called.
    if (until > std::chrono::system_clock::now()) {
      store->failed(FetchFailureReason::Throttled, until);
      promise.fault("fetch throttled");
      return;
    }
    switch (answer) {
      case Answer::Success:
      case Answer::Slowness:
        store->succeeded(std::move(values));
        promise.complete();
        break;
      case Answer::Failure:
        store->failed(FetchFailureReason::Error);
        promise.fault("the configuration service answered with an error");
        break;
      case Answer::BadBytes:
        store->failed(FetchFailureReason::Error);
        promise.fault("bad bytes: the configuration does not decode");
        break;
      case Answer::Cancellation:
        store->failed(FetchFailureReason::Other);
        promise.cancel();
        break;
    }
  });
  return task;
}

// ---- HttpRemoteConfig -----------------------------------------------------------------------

bool HttpRemoteConfig::decode(const std::string& body,
                              std::map<std::string, std::int64_t>& values) {
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) return false;
  std::map<std::string, std::int64_t> out;
  for (auto it = json.begin(); it != json.end(); ++it) {
    const nlohmann::json& v = it.value();
    // This test must come first, because is_number_integer is also true for unsigned numbers. A
    // parsed 5 lands here, a parsed -5 in the next branch.
    if (v.is_number_unsigned()) {
      out[it.key()] = static_cast<std::int64_t>(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
      out[it.key()] = v.get<std::int64_t>();
    } else if (v.is_number_float()) {
      // Whole part, toward zero; a number beyond the 64-bit range is no reading of the key.
      const double d = v.get<double>();
      // Casting a double that does not fit the integer is undefined, hence bounds just inside the
      // 64-bit limits. 2.9 gives 2, -2.9 gives -2, and 1e19 stores nothing.
      if (d > -9.2e18 && d < 9.2e18) out[it.key()] = static_cast<std::int64_t>(d);
    } else if (v.is_boolean()) {
      out[it.key()] = v.get<bool>() ? 1 : 0;
    } else if (v.is_string()) {
      // A text holding a whole number reads as that number; other texts have no integer
      // reading, so the key keeps its default.
      const std::string text = v.get<std::string>();
      std::int64_t n = 0;
      const char* last = text.data() + text.size();
      auto [ptr, ec] = std::from_chars(text.data(), last, n);
      // The parse must use up the whole text: "42" is stored, while "42px" stops early and a
      // number too large sets ec.
      if (ec == std::errc() && ptr == last && !text.empty()) out[it.key()] = n;
    }
  }
  values = std::move(out);
  return true;
}

Task<void> HttpRemoteConfig::fetch() {
  state()->began();
  Promise<void> promise;
  Task<void> task = promise.task();
  // Held weakly, so a request under way does not keep the state alive; once the client is gone the
  // task is cancelled.
  std::weak_ptr<State> weak = state();
  http_->get("/v1/config").then([weak, promise](const Task<HttpResponse>& answer) mutable {
    const std::shared_ptr<State> store = weak.lock();
    if (!store) {
      promise.cancel();
      return;
    }
    if (answer.isCancelled()) {
      store->failed(FetchFailureReason::Other);
      promise.cancel();
      return;
    }
    if (answer.isFaulted()) {
      store->failed(FetchFailureReason::Error);
      promise.fault(answer.error());
      return;
    }
    const HttpResponse& response = answer.result();
    if (response.status == 429) {
      // A negative value is replaced by 60 seconds; 0 is kept and ends the throttling at once.
      const long seconds = response.retryAfterSeconds >= 0 ? response.retryAfterSeconds : 60;
      store->failed(FetchFailureReason::Throttled,
                    std::chrono::system_clock::now() + std::chrono::seconds(seconds));
      promise.fault("fetch throttled");
      return;
    }
    std::map<std::string, std::int64_t> values;
    if (response.status != 200 || !decode(response.body, values)) {
      store->failed(FetchFailureReason::Error);
      promise.fault(response.status != 200 ? "HTTP " + std::to_string(response.status)
                                           : "bad bytes: the configuration does not decode");
      return;
    }
    store->succeeded(std::move(values));
    promise.complete();
  });
  return task;
}

}  // namespace mir

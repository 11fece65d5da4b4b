/*
 * Keeps written JSON text in a map and settles a task for each write. The outcome is fixed, and
 * the value stored, under the mutex at the time of the call; the task settles afterwards through
 * the deliverer, so `values()` can show a write whose task is still pending.
 */
#include "platform/clients/local_database.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace mir {

LocalDatabase::LocalDatabase(Delivery delivery) : deliverer_(delivery) {}
LocalDatabase::~LocalDatabase() = default;

void LocalDatabase::setAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
}

void LocalDatabase::setSlowness(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  slowness_ = delay;
}

std::map<std::string, std::string> LocalDatabase::values() const {
  std::lock_guard lock(mutex_);
  return values_;
}

std::string LocalDatabase::url() const {
  std::lock_guard lock(mutex_);
  return url_;
}

int LocalDatabase::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void LocalDatabase::setDatabaseUrl(const std::string& url) {
  std::lock_guard lock(mutex_);
  url_ = url;
}

Task<void> LocalDatabase::setRawJson(const std::vector<std::string>& path,
                                     const std::string& json) {
  std::string joined;
  // The separator goes in only once there is text before it: {"UsersReports", "k1"} becomes
  // "UsersReports/k1".
  for (const std::string& name : path) joined += (joined.empty() ? "" : "/") + name;
  const bool isJson = nlohmann::json::accept(json);
  Answer answer;
  std::chrono::milliseconds slowness;
  {
    std::lock_guard lock(mutex_);
    ++writes_;
    // Text that does not parse as JSON fails whatever answer was chosen, even Cancellation, but it
    // still counts as a write.
    answer = isJson ? answer_ : Answer::Failure;
    slowness = slowness_;
    if (succeeds(answer)) values_[joined] = json;
  }
  Promise<void> promise;
  deliverAnswer(deliverer_, answer, slowness, [promise, answer]() mutable {
    if (answer == Answer::Failure || answer == Answer::BadBytes) {
      promise.fault("the database refused the write");
    } else if (answer == Answer::Cancellation) {
      promise.cancel();
    } else {
      promise.complete();
    }
  });
  return promise.task();
}

}  // namespace mir

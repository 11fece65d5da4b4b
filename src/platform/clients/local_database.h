#pragma once
// The in-process stand-in of the cloud database.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clients/cloud_database.h"
#include "platform/clients/delivery.h"
#include "platform/clients/stand_in.h"
#include "platform/clients/stand_in_answer.h"

namespace mir {

/// A database in memory: writes that succeed are kept by path ("UsersReports/<key>").
class LocalDatabase final : public CloudDatabase {
 public:
  explicit LocalDatabase(Delivery delivery = Delivery::Inline);
  ~LocalDatabase() override;

  /// Success stores (Slowness too, late); Failure and BadBytes fault and store nothing;
  /// Cancellation cancels and stores nothing.
  void setAnswer(Answer answer);
  void setSlowness(std::chrono::milliseconds delay);
  /// Stored values by path joined with "/", and the address set last.
  [[nodiscard]] std::map<std::string, std::string> values() const;
  [[nodiscard]] std::string url() const;
  [[nodiscard]] int writes() const;
  [[nodiscard]] Deliverer& deliverer() noexcept { return deliverer_; }

  void setDatabaseUrl(const std::string& url) override;
  Task<void> setRawJson(const std::vector<std::string>& path, const std::string& json) override;

 private:
  mutable std::mutex mutex_;
  Answer answer_ = Answer::Success;
  std::chrono::milliseconds slowness_{20};
  std::map<std::string, std::string> values_;
  std::string url_;
  int writes_ = 0;
  Deliverer deliverer_;
};

}  // namespace mir

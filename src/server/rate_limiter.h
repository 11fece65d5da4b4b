#pragma once
// Per-caller rate limits: a token bucket per key (a token's hash, or a client address for calls
// without a token). Buckets that have refilled are forgotten, so memory stays bounded.

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace mir::server {

class RateLimiter {
 public:
  /// `perSecond` requests a second on average with bursts of `burst`; 0 turns limits off.
  RateLimiter(double perSecond, double burst) : perSecond_(perSecond), burst_(burst) {}

  /// Takes one request from the key's bucket; false when it is empty (answer 429).
  [[nodiscard]] bool allow(const std::string& key);
  /// Same, at a given time (for tests).
  [[nodiscard]] bool allow(const std::string& key, std::chrono::steady_clock::time_point now);
  /// Starts the key's bucket at `now` with one second's worth of requests (at least one)
  /// instead of the whole burst; it refills from there at the rate.
  void startSmall(const std::string& key, std::chrono::steady_clock::time_point now);
  /// Whole seconds until an empty bucket holds a request again (at least 1).
  [[nodiscard]] int secondsPerRequest() const;

 private:
  struct Bucket {
    double level = 0;
    std::chrono::steady_clock::time_point at;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
    std::chrono::steady_clock::time_point swept;
  };
  double perSecond_;
  double burst_;
  std::array<Shard, 16> shards_;
};

}  // namespace mir::server

/*
 * Token buckets refilled without a timer: allow() works out what a key's bucket has gained since
 * its last call, under the lock of the shard the key hashes to.
 */
#include "server/rate_limiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace mir::server {

bool RateLimiter::allow(const std::string& key) {
  return allow(key, std::chrono::steady_clock::now());
}

void RateLimiter::startSmall(const std::string& key, std::chrono::steady_clock::time_point now) {
  if (perSecond_ <= 0) return;
  Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
  std::lock_guard lock(shard.mutex);
  // Replaces a bucket that already exists. At 0.2 requests a second it starts with max(1, 0.2) =
  // 1, capped by the burst.
  shard.buckets[key] = Bucket{std::min(burst_, std::max(1.0, perSecond_)), now};
}

int RateLimiter::secondsPerRequest() const {
  if (perSecond_ <= 0) return 1;
  // At 0.3 a second, 1 / 0.3 = 3.33 rounds up to 4.
  return std::max(1, static_cast<int>(std::ceil(1 / perSecond_)));
}

bool RateLimiter::allow(const std::string& key, std::chrono::steady_clock::time_point now) {
  if (perSecond_ <= 0) return true;
  Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
  std::lock_guard lock(shard.mutex);
  // Now and then drop the buckets that are full again: they behave exactly like new ones.
  if (now - shard.swept > std::chrono::seconds(10)) {
    shard.swept = now;
    std::erase_if(shard.buckets, [&](const auto& entry) {
      const double seconds = std::chrono::duration<double>(now - entry.second.at).count();
      return entry.second.level + seconds * perSecond_ >= burst_;
    });
  }
  auto [it, added] = shard.buckets.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!added) {
    const double seconds = std::chrono::duration<double>(now - b.at).count();
    // With burst 5, level 2 and 3 seconds at 0.5 a second: min(5, 2 + 1.5) = 3.5.
    b.level = std::min(burst_, b.level + std::max(0.0, seconds) * perSecond_);
    b.at = now;
  }
  if (b.level < 1) return false;
  b.level -= 1;
  return true;
}

}  // namespace mir::server

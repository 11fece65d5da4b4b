#pragma once
// The engine's integer random range. The generator and the reduction to a range are fixed
// (SplitMix64 seeding a xoshiro256** state, and a 128-bit multiply-shift reduction), so the
// same seed gives the same numbers with every compiler and standard library. Level records
// are generated from a seed and checked anywhere, so this must never change.

#include <cstdint>

namespace mir {

/// A seedable source of random integers.
class Random {
 public:
  explicit Random(std::uint64_t seed = 0) { reseed(seed); }

  /// Restarts the sequence from `seed`.
  void reseed(std::uint64_t seed);
  /// A whole number n with lo <= n < hi; returns lo when hi <= lo.
  [[nodiscard]] std::int32_t range(std::int32_t lo, std::int32_t hi);
  /// A float in [lo, hi] (used by content, never by recorded generation).
  [[nodiscard]] float rangeFloat(float lo, float hi);
  /// The next raw 64-bit value.
  [[nodiscard]] std::uint64_t next();
  /// The seed the sequence started from.
  [[nodiscard]] std::uint64_t seed() const noexcept { return seed_; }

 private:
  std::uint64_t seed_ = 0;
  std::uint64_t s_[4] = {0, 0, 0, 0};
};

}  // namespace mir

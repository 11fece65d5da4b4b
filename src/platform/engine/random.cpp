/*
 * Expands one 64-bit seed into four state words and steps them to produce raw 64-bit values. Both
 * range functions draw from next(), so they share one sequence and the order of calls decides the
 * results.
 */
#include "platform/engine/random.h"

namespace mir {
namespace {

std::uint64_t splitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

void Random::reseed(std::uint64_t seed) {
  seed_ = seed;
  std::uint64_t x = seed;
  // splitMix64 advances x through its reference, so each state word differs.
  for (auto& s : s_) s = splitMix64(x);
}

std::uint64_t Random::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

std::int32_t Random::range(std::int32_t lo, std::int32_t hi) {
  // Returns before drawing, so an empty range leaves the sequence where it was.
  if (hi <= lo) return lo;
  // Widened first, because hi - lo can overflow 32 bits.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
  // Multiply-shift reduction of the top 32 bits: fixed arithmetic, no library algorithm.
  const std::uint64_t r = next() >> 32;
  // r is below 2^32, so offset stays below span. For lo 10, hi 16 and r 2^31, offset is 3 and the
  // result 13.
  const std::uint64_t offset = (r * span) >> 32;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(lo) +
                                   static_cast<std::int64_t>(offset));
}

float Random::rangeFloat(float lo, float hi) {
  const double unit = static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
  return static_cast<float>(lo + (hi - lo) * unit);
}

}  // namespace mir

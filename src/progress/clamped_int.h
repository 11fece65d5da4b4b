#pragma once
// Counter arithmetic that cannot overflow: signed overflow is undefined in C++, and a currency
// that wrapped around to a negative balance would be worse than one that stops at the limit.

#include <cstdint>
#include <limits>

/// a + b, clamped to the range of int.
[[nodiscard]] constexpr int addClamped(int a, int b) noexcept {
  const std::int64_t sum = static_cast<std::int64_t>(a) + static_cast<std::int64_t>(b);
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

/// a - b, clamped to the range of int.
[[nodiscard]] constexpr int subtractClamped(int a, int b) noexcept {
  const std::int64_t difference = static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b);
  if (difference > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (difference < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(difference);
}

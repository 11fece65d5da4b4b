#pragma once
// Floating-point numbers to and from text, as std::to_chars and std::from_chars do them (the
// shortest text that reads back to the same number; the C locale; no leading whitespace or '+').
// `toChars` and `fromChars` are the standard library's where it has them for floating point and
// the own ones (`shortestChars`, `parseChars`) where it does not (the browser build's libc++);
// whole numbers always go to the standard library's.
// The own ones are built everywhere, so the desktop's suite checks them against the standard's.

#include <charconv>
#include <system_error>
#include <type_traits>

namespace mir {

/// The shortest text that reads back to `value` exactly, fixed or scientific whichever is
/// shorter (fixed on a tie): "-4.3", "0.5", "1e-07", "inf", "-nan".
std::to_chars_result shortestChars(char* first, char* last, double value) noexcept;
std::to_chars_result shortestChars(char* first, char* last, float value) noexcept;
/// Reads a decimal number ("-1.5", "2e10", "inf", "nan") from the front of [first, last),
/// correctly rounded; `value` is left alone when nothing is read or it is out of range.
std::from_chars_result parseChars(const char* first, const char* last, double& value) noexcept;
std::from_chars_result parseChars(const char* first, const char* last, float& value) noexcept;

#if defined(__cpp_lib_to_chars)
template <class Number>
std::to_chars_result toChars(char* first, char* last, Number value) noexcept {
  return std::to_chars(first, last, value);
}
template <class Number>
std::from_chars_result fromChars(const char* first, const char* last, Number& value) noexcept {
  return std::from_chars(first, last, value);
}
#else
template <class Number>
std::to_chars_result toChars(char* first, char* last, Number value) noexcept {
  if constexpr (std::is_floating_point_v<Number>)
    return shortestChars(first, last, value);
  else
    return std::to_chars(first, last, value);
}
template <class Number>
std::from_chars_result fromChars(const char* first, const char* last, Number& value) noexcept {
  if constexpr (std::is_floating_point_v<Number>)
    return parseChars(first, last, value);
  else
    return std::from_chars(first, last, value);
}
#endif

}  // namespace mir

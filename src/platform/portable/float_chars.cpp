#include "platform/portable/float_chars.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace mir {

namespace {

// The decimal digits of a number and the power of ten of its first one: 1.25e-3 is "125", -3.
struct Decimal {
  char digits[24] = {};
  int count = 0;
  int exponent = 0;
};

template <class Number>
Number readBack(const char* text) {
  if constexpr (std::is_same_v<Number, float>)
    return std::strtof(text, nullptr);
  else
    return std::strtod(text, nullptr);
}

// `d` as scientific text "D.DDDe±X" that strtod reads.
void scientificText(const Decimal& d, char* out) {
  int n = 0;
  out[n++] = d.digits[0];
  if (d.count > 1) {
    out[n++] = '.';
    for (int i = 1; i < d.count; ++i) out[n++] = d.digits[i];
  }
  std::snprintf(out + n, 16, "e%d", d.exponent);
}

// The `count` leading digits of `magnitude` rounded to nearest (printf rounds exactly).
Decimal rounded(double magnitude, int count) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", count - 1, magnitude);
  Decimal d;
  const char* p = text;
  for (; *p != 'e'; ++p)
    if (*p != '.') d.digits[d.count++] = *p;
  d.exponent = std::atoi(p + 1);
  return d;
}

// `d` one unit in its last place up or down (`step` +1 or -1), keeping its digit count.
bool stepped(Decimal d, int step, Decimal& out) {
  int i = d.count - 1;
  if (step > 0) {
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i < 0) {  // 99 + 1 = 100: one more power of ten, the same count of digits
      d.digits[0] = '1';
      ++d.exponent;
    } else {
      ++d.digits[i];
    }
  } else {
    while (i >= 0 && d.digits[i] == '0') d.digits[i--] = '9';
    if (i < 0) return false;
    --d.digits[i];
    if (d.digits[0] == '0') {  // 100 - 1 = 099: one less power of ten
      if (d.count == 1) return false;
      std::memmove(d.digits, d.digits + 1, static_cast<std::size_t>(d.count - 1));
      d.digits[d.count - 1] = '9';
      --d.exponent;
    }
  }
  out = d;
  return true;
}

// The fewest digits that read back to `magnitude` (positive, finite); of those, the nearest.
// Near a power of two the numbers below are closer together than those above, so the nearest
// text of some length may miss while the next one up of that length reads back: both are tried.
template <class Number>
Decimal shortestDigits(Number magnitude) {
  const int most = std::numeric_limits<Number>::max_digits10;
  char text[64];
  for (int count = 1; count < most; ++count) {
    const Decimal d = rounded(static_cast<double>(magnitude), count);
    scientificText(d, text);
    if (readBack<Number>(text) == magnitude) return d;
    for (int step : {1, -1}) {
      Decimal next;
      if (!stepped(d, step, next)) continue;
      scientificText(next, text);
      if (readBack<Number>(text) == magnitude) return next;
    }
  }
  return rounded(static_cast<double>(magnitude), most);
}

std::to_chars_result put(char* first, char* last, const char* text, std::size_t n) {
  if (static_cast<std::size_t>(last - first) < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, n);
  return {first + n, std::errc()};
}

template <class Number>
std::to_chars_result shortest(char* first, char* last, Number value) {
  const bool negative = std::signbit(value);
  if (std::isnan(value)) return put(first, last, negative ? "-nan" : "nan", negative ? 4 : 3);
  if (std::isinf(value)) return put(first, last, negative ? "-inf" : "inf", negative ? 4 : 3);
  std::string out = negative ? "-" : "";
  if (value == 0) {
    out += '0';
    return put(first, last, out.data(), out.size());
  }
  Decimal d = shortestDigits(std::fabs(value));
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  const int n = d.count;
  const int e = d.exponent;
  const std::string digits(d.digits, static_cast<std::size_t>(n));
  // The lengths of both forms; fixed wins a tie.
  const int exponentDigits = std::abs(e) >= 100 ? 3 : 2;
  const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + exponentDigits;
  const int fixedLength = e >= n - 1 ? e + 1 : (e >= 0 ? n + 1 : n + 1 - e);
  if (fixedLength <= scientificLength) {
    if (e >= n - 1) {
      // A whole number in fixed form is written exactly, every digit of the binary value
      // (1798127360 for the float nearest 1798127400), as the standard library writes it.
      char whole[320];
      std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(std::fabs(value)));
      out += whole;
    } else if (e >= 0) {
      out += digits.substr(0, static_cast<std::size_t>(e + 1));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(e + 1));
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out += digits;
    }
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "e%c%02d", e < 0 ? '-' : '+', std::abs(e));
    out += exponent;
  }
  return put(first, last, out.data(), out.size());
}

bool startsWithNoCase(const char* p, const char* last, const char* word) {
  for (; *word != '\0'; ++word, ++p)
    if (p == last || (*p | 0x20) != *word) return false;
  return true;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

template <class Number>
std::from_chars_result parse(const char* first, const char* last, Number& value) {
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  // inf, infinity, nan, nan(chars)
  if (startsWithNoCase(p, last, "inf")) {
    p += startsWithNoCase(p, last, "infinity") ? 8 : 3;
    value = negative ? -std::numeric_limits<Number>::infinity()
                     : std::numeric_limits<Number>::infinity();
    return {p, std::errc()};
  }
  if (startsWithNoCase(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last &&
             (isDigit(*q) || std::isalpha(static_cast<unsigned char>(*q)) || *q == '_'))
        ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    value = negative ? -std::numeric_limits<Number>::quiet_NaN()
                     : std::numeric_limits<Number>::quiet_NaN();
    return {p, std::errc()};
  }
  const char* digitsStart = p;
  int digits = 0;
  while (p != last && isDigit(*p)) ++p, ++digits;
  if (p != last && *p == '.') {
    ++p;
    while (p != last && isDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) return {first, std::errc::invalid_argument};
  // An exponent counts only when it has digits.
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    if (q != last && isDigit(*q)) {
      while (q != last && isDigit(*q)) ++q;
      p = q;
    }
  }
  const std::string text(negative ? digitsStart - 1 : digitsStart, p);
  errno = 0;
  char* end = nullptr;
  Number read;
  if constexpr (std::is_same_v<Number, float>)
    read = std::strtof(text.c_str(), &end);
  else
    read = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return {first, std::errc::invalid_argument};
  if (errno == ERANGE && (std::isinf(read) || read == 0))
    return {p, std::errc::result_out_of_range};
  value = read;
  return {p, std::errc()};
}

}  // namespace

std::to_chars_result shortestChars(char* first, char* last, double value) noexcept {
  return shortest(first, last, value);
}

std::to_chars_result shortestChars(char* first, char* last, float value) noexcept {
  return shortest(first, last, value);
}

std::from_chars_result parseChars(const char* first, const char* last, double& value) noexcept {
  return parse(first, last, value);
}

std::from_chars_result parseChars(const char* first, const char* last, float& value) noexcept {
  return parse(first, last, value);
}

}  // namespace mir

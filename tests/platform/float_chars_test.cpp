// The own float text conversions (the browser build's, where the standard library has none)
// against the standard library's: the same text for every stored number, a table of hard cases
// and a sweep of random bit patterns, and the same numbers read back.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/portable/float_chars.h"
#include "support/stored_numbers.h"

namespace mir {
namespace {

// Writes with the project's own conversion. The result runs up to the returned end pointer,
// because the buffer gets no closing zero that could be relied on.
template <class Number>
std::string own(Number v) {
  // Ample for the shortest form of a double: -2.2250738585072014e-308 takes 24 characters.
  char buffer[64];
  const auto [end, ec] = shortestChars(buffer, buffer + sizeof buffer, v);
  EXPECT_EQ(ec, std::errc());
  return std::string(buffer, end);
}

// The reference. Called without a format, to_chars gives the shortest text that reads back as the
// same number.
template <class Number>
std::string standard(Number v) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  EXPECT_EQ(ec, std::errc());
  return std::string(buffer, end);
}

// Reads `text` with both and expects the same number, the same end and the same error.
template <class Number>
void expectSameReading(const std::string& text) {
  // Both start from the same odd value. On an error from_chars leaves its target alone, so a
  // parser that wrote something before failing would differ from 7 here.
  Number mine = 7;
  Number theirs = 7;
  const char* last = text.data() + text.size();
  const auto a = parseChars(text.data(), last, mine);
  const auto b = std::from_chars(text.data(), last, theirs);
  EXPECT_EQ(a.ec, b.ec) << text;
  // Compares how far each one read, which matters for text with a tail such as "1e5x".
  EXPECT_EQ(a.ptr - text.data(), b.ptr - text.data()) << text;
  // NaNs may differ in their bits, so it is enough that both are one. Other numbers are compared
  // by their bytes, which tells -0.0 from 0.0 where == would not.
  if (std::isnan(theirs))
    EXPECT_TRUE(std::isnan(mine)) << text;
  else
    EXPECT_EQ(std::memcmp(&mine, &theirs, sizeof mine), 0)
        << text << ": " << standard(mine) << " != " << standard(theirs);
}

TEST(FloatCharsTest, EveryStoredNumberReadsAndWritesAsTheStandardLibrary) {
  const std::vector<std::string> numbers =
      test::storedNumbers({std::filesystem::path(MIR_SOURCE_DIR) / "data",
                           std::filesystem::path(MIR_SOURCE_DIR) / "tests"});
  // Guards against a search that finds nothing, with which the loop below would pass without
  // testing a thing.
  ASSERT_GT(numbers.size(), 100u);  // the layout records alone hold hundreds
  for (const std::string& text : numbers) {
    expectSameReading<float>(text);
    expectSameReading<double>(text);
    // A text out of range for the type leaves its variable at 0, so the writing check then simply
    // compares zero.
    float f = 0;
    double d = 0;
    std::from_chars(text.data(), text.data() + text.size(), f);
    std::from_chars(text.data(), text.data() + text.size(), d);
    EXPECT_EQ(own(f), standard(f)) << text;
    EXPECT_EQ(own(d), standard(d)) << text;
  }
}

TEST(FloatCharsTest, HardCasesWriteAsTheStandardLibrary) {
  // Among these are both signed zeros, the smallest subnormal (5e-324) and the smallest normal
  // double. 9007199254740993 is 2^53 + 1, which no double holds, so it is stored as
  // 9007199254740992.
  const std::vector<double> doubles = {0.0,
                                       -0.0,
                                       1.0,
                                       -4.3,
                                       0.5,
                                       1e-7,
                                       0.1,
                                       0.3,
                                       1.0 / 3.0,
                                       100.0,
                                       1e15,
                                       1e16,
                                       1e17,
                                       1e21,
                                       1e22,
                                       1e23,
                                       123456789012345680000.0,
                                       9007199254740993.0,
                                       5e-324,
                                       2.2250738585072014e-308,
                                       std::numeric_limits<double>::max(),
                                       std::numeric_limits<double>::lowest(),
                                       std::ldexp(1.0, 60),
                                       std::ldexp(1.0, -60),
                                       std::ldexp(1.0, 1000),
                                       0.001,
                                       0.0001,
                                       1234.5678,
                                       9.5,
                                       0.95,
                                       999999.0,
                                       1e6,
                                       1.5e-5,
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
  for (double d : doubles) {
    EXPECT_EQ(own(d), standard(d));
    // The same value rounded to float has other neighbours, and so often another shortest text.
    const float f = static_cast<float>(d);
    EXPECT_EQ(own(f), standard(f));
  }
  // Every power of two a float has: the numbers below each are twice as close as above.
  for (int e = -149; e <= 127; ++e) {
    // From 2^-149, the smallest float above zero, to 2^127, the largest power of two. The step
    // from subnormal to normal numbers lies at -126.
    const float f = std::ldexp(1.0f, e);
    EXPECT_EQ(own(f), standard(f)) << e;
  }
  // The same for double, whose smallest value is 2^-1074 and whose normal numbers begin at
  // 2^-1022.
  for (int e = -1074; e <= 1023; ++e) {
    const double d = std::ldexp(1.0, e);
    EXPECT_EQ(own(d), standard(d)) << e;
  }
}

TEST(FloatCharsTest, RandomBitPatternsWriteAndReadAsTheStandardLibrary) {
  // A fixed seed, and the standard defines this generator's output exactly, so a failure comes
  // back on the next run.
  std::mt19937_64 random(20261225);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double d = 0;
    // Copying the bits reaches subnormals, infinities and NaNs, and spreads the numbers over all
    // exponents. The float below takes the low 32 bits of the same draw.
    std::memcpy(&d, &bits, sizeof d);
    float f = 0;
    const auto low = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &low, sizeof f);
    const std::string dt = standard(d);
    const std::string ft = standard(f);
    // ASSERT ends the sweep at the first difference instead of reporting thousands.
    ASSERT_EQ(own(d), dt);
    ASSERT_EQ(own(f), ft);
    // A NaN is compared as written text only and is not read back.
    if (!std::isnan(d)) expectSameReading<double>(dt);
    if (!std::isnan(f)) expectSameReading<float>(ft);
  }
}

TEST(FloatCharsTest, ReadingStopsAndFailsAsTheStandardLibrary) {
  for (const char* text :
       {"",      "-",      ".",      "-.",       "+1",    " 1",        "1.",  ".5",
        "1e",    "1e+",    "1e5x",   "0x10",     "inf",   "-Infinity", "nan", "nan(12)",
        "1e400", "-1e400", "1e-400", "00012.50", "1.5E3", "abc",       "7-",  "1..2"}) {
    // Examples of what must match: "1e5x" stops before the x, "1e+" reads 1 and stops before the
    // e, "0x10" reads just the 0, and "+1" is refused because from_chars takes no plus sign.
    expectSameReading<double>(text);
    expectSameReading<float>(text);
  }
}

TEST(FloatCharsTest, ShortBuffersAreRefused) {
  // Three characters hold "0.5" exactly, so the second call also shows that a full buffer is no
  // error. "-4.25" needs five.
  char buffer[3];
  EXPECT_EQ(shortestChars(buffer, buffer + sizeof buffer, -4.25).ec, std::errc::value_too_large);
  EXPECT_EQ(shortestChars(buffer, buffer + sizeof buffer, 0.5f).ec, std::errc());
}

}  // namespace
}  // namespace mir

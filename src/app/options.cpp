// Checks of number options that name the range they want.

#include "app/options.h"

#include <charconv>
#include <cmath>

#include "platform/engine/files.h"

namespace mir::app {

// from_chars takes no leading blank or '+' and reports overflow through `ec`. Comparing `ptr` with
// the end refuses "12x", though `out` may already hold 12 then, so use it only after true.
bool parseWhole(const std::string& text, long long& out) {
  if (text.empty()) return false;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), last, out);
  return ec == std::errc() && ptr == last;
}

bool parseWhole(const std::string& text, std::uint64_t& out) {
  if (text.empty() || text[0] == '-') return false;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), last, out);
  return ec == std::errc() && ptr == last;
}

// CLI11 takes an empty string as accepted and other text as the error. The messages start with a
// verb because main puts the option's name in front.
CLI::Validator wholeNumber(long long min, long long max, const std::string& what) {
  return CLI::Validator(
      [min, max, what](std::string& text) -> std::string {
        long long n = 0;
        if (parseWhole(text, n) && n >= min && n <= max) return {};
        return "wants " + what + " from " + std::to_string(min) + " to " + std::to_string(max) +
               ", not '" + text + "'";
      },
      "N");
}

// Has its own parser because the upper half of the seeds does not fit a long long.
CLI::Validator seedNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::uint64_t n = 0;
        if (parseWhole(text, n)) return {};
        return "wants a whole number from 0 to 18446744073709551615, not '" + text + "'";
      },
      "N");
}

CLI::Validator secondsUpTo(double max) {
  return CLI::Validator(
      [max](std::string& text) -> std::string {
        // from_chars also reads "inf" and "nan", hence the test for a finite value. The message
        // prints `max` without its fraction: 86400.0 reads 86400.
        double s = 0.0;
        const char* last = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), last, s);
        if (!text.empty() && ec == std::errc() && ptr == last && std::isfinite(s) && s > 0.0 &&
            s <= max)
          return {};
        return "wants a number of seconds above 0 and at most " +
               std::to_string(static_cast<long long>(max)) + ", not '" + text + "'";
      },
      "S");
}

// The commands take an empty path as "not given", so `--out ""` would otherwise quietly print to
// stdout.
CLI::Validator pathName() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return text.empty() ? std::string("wants a file or folder name") : std::string();
      },
      "PATH");
}

CLI::Validator outputFile() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (text.empty()) return "wants a file name";
        std::string error;
        // Runs while the command line is parsed, so a bad target is refused before the command
        // starts.
        if (!checkOutputFile(text, error))
          return text + " " + error + ": write only to a regular file or a new name";
        return {};
      },
      "FILE");
}

}  // namespace mir::app

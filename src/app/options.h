#pragma once
// Command-line pieces the subcommands share: checks of number options that name the range
// they want, so absurd values are refused with a clear message before anything runs.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace mir::app {

/// A whole decimal number from `min` to `max`: "wants a whole number from 0 to 9, not 'x'".
CLI::Validator wholeNumber(long long min, long long max,
                           const std::string& what = "a whole number");
/// A seed: a whole number from 0 to 2^64-1.
CLI::Validator seedNumber();
/// A finite number of seconds above 0 and at most `max`.
CLI::Validator secondsUpTo(double max);
/// A file or folder name: not empty.
CLI::Validator pathName();
/// A file the command writes: a regular file or a new name in an existing folder, never a
/// folder, a device or a pipe (see mir::checkOutputFile).
CLI::Validator outputFile();

/// Parses `text` as a whole decimal number (no sign for unsigned, nothing after it).
bool parseWhole(const std::string& text, long long& out);
bool parseWhole(const std::string& text, std::uint64_t& out);

}  // namespace mir::app

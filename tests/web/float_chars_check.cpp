// Prints every stored number of the given folders read as a float and as a double and written
// back as the shortest text, one line each: "TEXT FLOAT DOUBLE". Built by the desktop (the
// standard library's conversions) and by the browser build (the own ones, which its libc++
// lacks); `make test-web` runs both and expects the same lines.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/portable/float_chars.h"
#include "support/stored_numbers.h"

namespace {

template <class Number>
std::string roundTrip(const std::string& text) {
  Number value = 0;
  const auto [ptr, ec] = mir::fromChars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return "unread";
  char buffer[64];
  const auto [end, written] = mir::toChars(buffer, buffer + sizeof buffer, value);
  if (written != std::errc()) return "unwritten";
  return std::string(buffer, end);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: float_chars_check FOLDER...\n");
    return 2;
  }
  std::vector<std::filesystem::path> folders(argv + 1, argv + argc);
  const std::vector<std::string> numbers = mir::test::storedNumbers(folders);
  for (const std::string& text : numbers)
    std::printf("%s %s %s\n", text.c_str(), roundTrip<float>(text).c_str(),
                roundTrip<double>(text).c_str());
  return numbers.empty() ? 1 : 0;
}

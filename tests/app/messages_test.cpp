// Outside text quoted in the command's messages: control characters escaped, length capped,
// so nothing from a file or a command line reaches the terminal raw or floods it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codec/utf8.h"
#include "support/child_process.h"
#include "support/game_instances.h"

namespace {

namespace fs = std::filesystem;
using test_support::Finished;
using test_support::mirendalBinary;

TEST(PrintableExcerpt, EscapesControlsAndStrayBytesAndCapsTheLength) {
  const struct {
    // Texts holding a zero byte are built with an explicit length, as in ("a\0b", 3), since a
    // plain literal would end at the zero.
    std::string text;
    // Three million x with a limit of 8 show as eight x, then dots and the full size in bytes.
    std::size_t max;
    // Valid UTF-8 such as c3 a9 stays readable, while a stray ff is escaped. The pair c2 9b is
    // valid too but encodes a control character, so it is escaped. Backslashes are doubled to tell
    // them from escapes.
    std::string shown;
  } cases[] = {
      {"press", 80, "press"},
      {std::string("pr\x1b]0;x\x07", 8) + "ess", 80, "pr\\x1b]0;x\\x07ess"},
      {std::string("a\0b", 3), 80, "a\\x00b"},
      {"tab\there\r\n", 80, "tab\\x09here\\x0d\\x0a"},
      {"back\\slash", 80, "back\\\\slash"},
      {"caf\xc3\xa9 \xff", 80, "caf\xc3\xa9 \\xff"},
      {"c1 \xc2\x9b"
       "31m",
       80, "c1 \\xc2\\x9b31m"},
      {std::string(3'000'000, 'x'), 8, "xxxxxxxx... (3000000 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown.substr(0, 40));
    EXPECT_EQ(mir::printableExcerpt(c.text, c.max), c.shown);
  }
}

// The escape sequence comes in three ways: inside a script file, as an option and as the command's
// name.
TEST(CommandMessages, OutsideTextIsQuotedEscapedAndCapped) {
  if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
  const fs::path folder = test::makeTempFolder("mirendal-messages");
  const fs::path script = folder / "script.txt";
  // The length 20 takes in the zero byte and the line break after it.
  std::ofstream(script, std::ios::binary) << std::string("0.5 jump pr\x1b[2Jess\x00\n", 20);
  const std::string data = (folder / "data").string();
  const std::vector<std::vector<std::string>> cases = {
      {"play", "--headless", "--inputs", script.string(), "--data-dir", data},
      {"play", "--headless", std::string("--\x1b[2J") + std::string(100'000, 'x')},
      {std::string("bogus\x1b[2J") + std::string(100'000, 'x')},
  };
  for (const auto& c : cases) {
    // The trace is cut because the last case's name is over 100,000 characters long.
    SCOPED_TRACE(c[0].substr(0, 20));
    std::vector<std::string> args = c;
    args.insert(args.begin(), mirendalBinary());
    const Finished r = test_support::run(args);
    EXPECT_EQ(r.exitCode, 2) << r.err.substr(0, 500);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_NE(r.err.find("\\x1b[2J"), std::string::npos) << r.err.substr(0, 500);
    const std::string first = r.err.substr(0, r.err.find('\n'));
    // The cap must hold for the whole line, not only the quoted part.
    EXPECT_LT(first.size(), 600u) << first.substr(0, 500);
  }
  fs::remove_all(folder);
}

}  // namespace

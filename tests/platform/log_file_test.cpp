// The debug log's file in the data folder: this run's lines word for word, the last runs kept,
// a bounded size, and the terminal that shows only warnings and errors unless asked for all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/debug_log.h"
#include "platform/engine/files.h"
#include "platform/engine/log_file.h"
#include "support/child_process.h"
#include "support/game_instances.h"

namespace mir {
namespace {

namespace fs = std::filesystem;
using test_support::linesOf;

// A file that cannot be read gives an empty list, the same as an empty file, so a test that relies
// on content has to check for lines first.
std::vector<std::string> fileLines(const fs::path& file) {
  std::string text;
  if (!readFile(file, text)) return {};
  return linesOf(text);
}

// A terminal to read back: a temporary file standing in for stderr.
class Terminal {
 public:
  // The system deletes this file when it is closed. The log only borrows the pointer, so each test
  // declares its Terminal before its DebugLog, which is then destroyed first.
  Terminal() : file_(std::tmpfile()) {}
  ~Terminal() { std::fclose(file_); }
  // A copy would close the same stream a second time.
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  [[nodiscard]] std::FILE* file() const { return file_; }
  [[nodiscard]] std::vector<std::string> lines() const {
    // Lines may still sit in the stream's buffer, and a stream that was written to must be flushed
    // or repositioned before it is read.
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
      text.append(buffer, n);
    return linesOf(text);
  }

 private:
  std::FILE* file_;
};

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = test::makeTempFolder("mirendal-log"); }
  void TearDown() override {
    // With an error code the removal does not throw, so a failed cleanup can't end the test run.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  LogRoute route(const Terminal& terminal, bool verbose = false) const {
    LogRoute r;
    // Nobody makes this subfolder beforehand, so routing a log also has to cope with a data folder
    // that does not exist yet.
    r.folder = folder / "data";
    r.verbose = verbose;
    r.limits = limits;
    r.terminal = terminal.file();
    return r;
  }

  fs::path folder;
  // Read each time route() is called, so a test changes it before that.
  LogFileLimits limits;
};

TEST_F(LogFileTest, TheFileGetsEveryLineWordForWordAndTheTerminalOnlyWarningsAndErrors) {
  struct Line {
    LogLevel level;
    const char* text;
  };
  // The level decides, not the wording: the first line says ERROR but is information. A character
  // outside ASCII, a trailing space and an empty line must come through unchanged.
  const Line lines[] = {
      {LogLevel::Info, "NULL ERROR HANDELED CHECK IT OUT"},
      {LogLevel::Info, "\xC3\xAFn update coins UI Handler"},
      {LogLevel::Info, "Auth Error retry Signin (saving to cloud) "},
      {LogLevel::Warning, "link not opened: not an http or https address"},
      {LogLevel::Error, "Failed saving local data, the old save file is unchanged: disk full"},
      {LogLevel::Info, ""},
  };
  std::vector<std::string> all;
  std::vector<std::string> shown;
  for (const Line& l : lines) {
    all.emplace_back(l.text);
    if (l.level != LogLevel::Info) shown.emplace_back(l.text);
  }
  // Both passes use the same folder. The second starts a file of its own, so index 0 holds that
  // pass's lines alone.
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "--verbose" : "quiet");
    Terminal terminal;
    {
      // The inner scope ends the log before its file and the terminal are read back.
      DebugLog log;
      routeLog(log, route(terminal, verbose));
      for (const Line& l : lines) log.write(l.level, l.text);
    }
    EXPECT_EQ(fileLines(LogFile::path(folder / "data", 0)), all);
    EXPECT_EQ(terminal.lines(), verbose ? all : shown);
  }
}

TEST_F(LogFileTest, EachRunStartsItsOwnFileAndTheLastRunsAreKept) {
  limits.runs = 3;
  const fs::path data = folder / "data";
  for (int run = 1; run <= 5; ++run) {
    Terminal terminal;
    // Destroyed at the end of each pass, so every pass counts as a run of its own.
    DebugLog log;
    routeLog(log, route(terminal));
    log.write("run " + std::to_string(run));
  }
  // Index 0 is the newest. With three runs kept, the current one included, five runs leave 5, 4
  // and 3, and nothing at index 3.
  EXPECT_EQ(fileLines(LogFile::path(data, 0)), std::vector<std::string>{"run 5"});
  EXPECT_EQ(fileLines(LogFile::path(data, 1)), std::vector<std::string>{"run 4"});
  EXPECT_EQ(fileLines(LogFile::path(data, 2)), std::vector<std::string>{"run 3"});
  EXPECT_FALSE(fs::exists(LogFile::path(data, 3)));
  EXPECT_EQ(LogFile::path(data, 1).filename(), "mirendal.1.log");

  // A run that logs nothing (refused before it started) leaves the kept runs as they are.
  {
    Terminal terminal;
    DebugLog log;
    // Routing alone must not shift the files. If it did, "run 5" would move to index 1.
    routeLog(log, route(terminal));
  }
  EXPECT_EQ(fileLines(LogFile::path(data, 0)), std::vector<std::string>{"run 5"});
}

TEST_F(LogFileTest, AFullFileKeepsOnlyWarningsAndErrorsAndStaysBounded) {
  // The 384 information lines below come to some 8000 bytes, so the bound is passed early in the
  // loop.
  limits.maxBytes = 1000;
  Terminal terminal;
  {
    DebugLog log;
    routeLog(log, route(terminal));
    for (int i = 0; i < 400; ++i) {
      const std::string n = std::to_string(i);
      // Every 25th line is a warning: 24, 49, 74 and so on up to 399, sixteen in all.
      if (i % 25 == 24)
        log.warning("warning " + n);
      else
        log.write("information line " + n);
    }
    log.error("the last error");
  }
  const fs::path file = LogFile::path(folder / "data", 0);
  // An eighth more than the bound is allowed: 1000 + 125 = 1125 bytes.
  EXPECT_LE(fs::file_size(file), limits.maxBytes + limits.maxBytes / 8);
  const std::vector<std::string> lines = fileLines(file);
  ASSERT_FALSE(lines.empty());
  // A full file keeps the beginning of the run and does not drop old lines to make room.
  EXPECT_EQ(lines.front(), "information line 0");
  const auto note = std::find(lines.begin(), lines.end(),
                              "(the log of this run is full: only warnings and errors follow)");
  ASSERT_NE(note, lines.end());
  for (auto it = note + 1; it != lines.end(); ++it)
    EXPECT_EQ(it->rfind("information", 0), std::string::npos) << *it;
  // The 72 information lines before this warning take over 1400 bytes, so it was written after the
  // file was full and must stand behind the note.
  EXPECT_NE(std::find(note, lines.end(), "warning 74"), lines.end());
  // The reserve past the bound is for warnings and errors, and it too has an end.
  EXPECT_LT(std::count_if(note, lines.end(),
                          [](const std::string& l) { return l.starts_with("warning"); }),
            16);
}

TEST_F(LogFileTest, ALogFileThatCannotBeMadeIsSaidOnceAndTheRunGoesOn) {
  // The data folder's place is taken by a plain file: no log file can be made there.
  std::ofstream(folder / "data") << "x";
  Terminal terminal;
  {
    DebugLog log;
    routeLog(log, route(terminal));
    log.write("save awake");
    log.error("Layout record not loaded: missing");
    log.write("save data start");
  }
  const std::vector<std::string> shown = terminal.lines();
  // Three lines were written, yet only the notice and the error show. The two information lines
  // stay hidden, and the notice is not repeated for each line.
  ASSERT_EQ(shown.size(), 2u);
  // Only the beginning is compared, which leaves the reason in the brackets open.
  EXPECT_TRUE(shown[0].starts_with("mirendal: the log file cannot be written (")) << shown[0];
  EXPECT_EQ(shown[1], "Layout record not loaded: missing");
}

}  // namespace
}  // namespace mir

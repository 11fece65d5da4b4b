// The data folder, addresses handed to the system, and local time text.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "platform/engine/files.h"

namespace {

TEST(Files, DataFolderFollowsXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(mir::defaultDataFolder(), std::filesystem::path("/tmp/xdg-test/mirendal"));
  if (old != nullptr)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(Files, OnlyWebAndMailAddressesAreHandedToTheSystem) {
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "", "; rm -rf ~",
                              "/usr/bin/xterm", "ftp://example.com"})
    EXPECT_FALSE(mir::openAddress(address)) << address;
}

TEST(Files, LocalDateTimeTextHasAFixedShape) {
  EXPECT_TRUE(std::regex_match(mir::localDateTimeText(),
                               std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
}

// Reads are capped and take regular files only: a device, a pipe or a folder is refused at
// once (never read forever, never taken for an empty file), and so is a file over the cap.
TEST(Files, ReadFileTakesOnlyRegularFilesWithinTheCap) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("mirendal-files-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(folder / "ten.txt") << "0123456789";
  struct Case {
    std::filesystem::path path;
    std::size_t cap;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {folder / "ten.txt", 10, true, ""},
      {folder / "ten.txt", 9, false, "is longer than 9 bytes"},
      {folder, 1024, false, "is a folder, not a file"},
      {"/dev/zero", 1024, false, "is not a regular file"},
      {fifo, 1024, false, "is not a regular file"},
      {folder / "missing", 1024, false, "cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::string text = "old";
    std::string error;
    EXPECT_EQ(mir::readFile(c.path, text, c.cap, error), c.ok);
    EXPECT_EQ(text, c.ok ? "0123456789" : "");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

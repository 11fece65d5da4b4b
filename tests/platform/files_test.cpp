// The data folder and its owner-only files, addresses handed to the system, and local time
// text.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <utility>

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

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
}

// What the data folder holds is nobody else's: new folders are 0700, files 0600, whatever the
// umask lets through; a file an older version left readable by others loses that on its next
// write; other output files keep their mode.
TEST(Files, TheDataFolderAndItsFilesAreOwnerOnly) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("mirendal-owner-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::filesystem::permissions(root, std::filesystem::perms(0755));
  const mode_t oldMask = ::umask(022);

  std::error_code ec;
  const std::filesystem::path data = root / "share" / "mirendal";
  ASSERT_TRUE(mir::makeOwnerOnlyFolders(data / "replays", ec)) << ec.message();
  EXPECT_EQ(modeOf(root), 0755u) << "a folder that was there keeps its mode";
  for (const auto& made : {root / "share", data, data / "replays"})
    EXPECT_EQ(modeOf(made), 0700u) << made;
  EXPECT_TRUE(mir::makeOwnerOnlyFolders(data, ec)) << "a folder made before is fine";
  std::ofstream(root / "plain") << "x";
  EXPECT_FALSE(mir::makeOwnerOnlyFolders(root / "plain" / "below", ec));

  // New files, and one an older version made 0644, appended to.
  std::ofstream(data / "old.jsonl") << "{\"a\":1}\n";
  std::filesystem::permissions(data / "old.jsonl", std::filesystem::perms(0644));
  for (const auto& [name, append] : {std::pair{"new.log", false}, std::pair{"old.jsonl", true}}) {
    SCOPED_TRACE(name);
    std::FILE* f = mir::openOwnerOnlyFile(data / name, append);
    ASSERT_NE(f, nullptr) << std::strerror(errno);
    std::fputs("{\"b\":2}\n", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(modeOf(data / name), 0600u);
  }
  std::string text;
  ASSERT_TRUE(mir::readFile(data / "old.jsonl", text));
  EXPECT_EQ(text, "{\"a\":1}\n{\"b\":2}\n");

  // A pipe nobody reads fails at once instead of blocking the game.
  ASSERT_EQ(::mkfifo((data / "pipe").c_str(), 0600), 0);
  errno = 0;
  EXPECT_EQ(mir::openOwnerOnlyFile(data / "pipe", false), nullptr);
  EXPECT_EQ(errno, ENXIO);

  // Whole-file writes: owner-only in the data folder, the mode that was there elsewhere.
  std::string error;
  std::ofstream(root / "shot.png") << "old";
  std::filesystem::permissions(root / "shot.png", std::filesystem::perms(0640));
  std::ofstream(data / "window.json") << "{}";
  std::filesystem::permissions(data / "window.json", std::filesystem::perms(0644));
  ASSERT_TRUE(mir::writeOutputFile(root / "shot.png", "new", error)) << error;
  ASSERT_TRUE(mir::writeOutputFile(root / "new.png", "new", error)) << error;
  ASSERT_TRUE(mir::writeOutputFile(data / "window.json", "{}", error, mir::FileAccess::OwnerOnly))
      << error;
  ASSERT_TRUE(mir::writeOutputFile(data / "replays" / "last.replay", "r", error,
                                   mir::FileAccess::OwnerOnly))
      << error;
  EXPECT_EQ(modeOf(root / "shot.png"), 0640u);
  EXPECT_EQ(modeOf(root / "new.png"), 0644u);
  EXPECT_EQ(modeOf(data / "window.json"), 0600u);
  EXPECT_EQ(modeOf(data / "replays" / "last.replay"), 0600u);

  ::umask(oldMask);
  std::filesystem::remove_all(root);
}

}  // namespace

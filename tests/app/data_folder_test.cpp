// The data folder from outside: one game per folder at a time, the same checks of the folder
// for `play` and `bot`, and a run whose progress could not be saved never ending as a success.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/files.h"
#include "support/child_process.h"
#include "support/game_instances.h"

namespace {

namespace fs = std::filesystem;
using test_support::Child;
using test_support::Finished;
using test_support::messages;
using test_support::mirendalBinary;
using test_support::run;

// The result of mir::readFile is dropped, so a failed read is not reported here. It shows up when
// a test compares the text that came back.
std::string readAll(const fs::path& file) {
  std::string text;
  mir::readFile(file, text);
  return text;
}

// Any old content is replaced. The unnamed stream closes at the end of the statement, so the bytes
// are in the file before a command is started on it.
void writeAll(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Each test works in a temporary folder of its own and builds its broken data folders below it, so
// no state passes from one test to another.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs, with `folder` left
    // empty.
    if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    folder = test::makeTempFolder("mirendal-data-folder");
  }
  void TearDown() override {
    // With an error code, a folder that cannot be removed does not throw out of TearDown.
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  // `mirendal` with `args`.
  static Finished mirendal(std::vector<std::string> args) {
    // The program's path goes first, as argv[0]. `args` is a copy, so the caller's case table
    // stays as it was.
    args.insert(args.begin(), mirendalBinary());
    return run(args);
  }
  fs::path folder;
};

TEST_F(DataFolder, ASecondGameOnTheFolderIsRefusedWhileTheFirstRuns) {
  const std::string data = (folder / "data").string();
  // The run asks for 86400 seconds, a whole day, so that it is still going while the cases below
  // try the same folder.
  std::vector<std::string> args = {mirendalBinary(), "play",       "--headless", "--seconds",
                                   "86400",          "--data-dir", data,         "--verbose"};
  auto first = std::make_unique<Child>(args);
  ASSERT_TRUE(first->started());
  // The logged save shows that the first game is past its start-up and using the folder. Starting
  // the others sooner would be a race over which game comes first. The wait may also end at its 60
  // second limit, so the next line checks that the text really came.
  first->readUntilError("saving number= 0", std::chrono::seconds(60));
  ASSERT_NE(first->errors().find("saving number= 0"), std::string::npos) << first->errors();

  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"play", "--headless", "--frames", "10", "--data-dir", data},
       "another game is running on the data folder"},
      {{"save", "stress", "--count", "5", "--data-dir", data},
       "another game is running on the data folder"},
      {{"bot", "--level", "1", "--data-dir", data}, "another game is running on the data folder"},
      // The headless game takes no links: `open` starts no second game beside it.
      {{"open", "mirendal:level/3", "--data-dir", data}, "takes no links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Finished r = mirendal(c.args);
    // Each refusal must give exit 2 and exactly one message line, so a second complaint after the
    // right one fails the test too.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(messages(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }

  // The kernel lets go of the lock of a killed game: the next one runs.
  first->kill();
  // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
  // The wait must come before the next command, which could otherwise meet the dying game's lock.
  EXPECT_EQ(first->wait(), 128 + SIGKILL);
  const Finished after = mirendal({"save", "stress", "--count", "3", "--data-dir", data});
  EXPECT_EQ(after.exitCode, 0) << after.err;
}

TEST_F(DataFolder, BotChecksItsDataFolderAsPlayDoes) {
  const fs::path plain = folder / "plain-file";
  writeAll(plain, "x");
  const fs::path fifoSave = folder / "fifo-save";
  fs::create_directories(fifoSave);
  // Opening a pipe for reading blocks until someone writes to it, so the kind of file has to be
  // found out before it is opened.
  ASSERT_EQ(::mkfifo((fifoSave / "playerData.data").c_str(), 0600), 0);
  const fs::path folderSave = folder / "folder-save";
  fs::create_directories(folderSave / "playerData.data");

  // The first three paths cannot be data folders: a file, a name below a file, and a device. The
  // last two are real folders whose save is a pipe or a folder.
  const struct {
    std::string dataDir;
    const char* message;
  } cases[] = {
      {plain.string(), "is not a folder"},
      {(plain / "below").string(), "is not a folder"},
      {"/dev/null", "is not a folder"},
      {fifoSave.string(), "is not a regular file"},
      {folderSave.string(), "is not a regular file"},
  };
  for (const auto& c : cases) {
    // Both commands meet the same five folders and must give the same message, ten runs in all.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"play", "--headless", "--frames", "10"},
          std::vector<std::string>{"bot", "--level", "1"}}) {
      SCOPED_TRACE(command[0] + " --data-dir " + c.dataDir);
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--data-dir", c.dataDir});
      const Finished r = mirendal(args);
      EXPECT_EQ(r.exitCode, 2) << r.err;
      EXPECT_EQ(messages(r.err).size(), 1u) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
  }
}

TEST_F(DataFolder, ARunWhoseProgressCouldNotBeSavedEndsWithALineAndExitOne) {
  // A save that does not decode and cannot be moved aside (every copy's name taken, the last
  // by a folder): the game plays on without saving over it, and says so at the end.
  const fs::path data = folder / "data";
  // This one call makes the data folder as well as the folder that blocks the last name, so it has
  // to come before the files written into `data`.
  fs::create_directories(data / "playerData.data.bad.5");
  for (const char* name : {".bad", ".bad.2", ".bad.3", ".bad.4"})
    writeAll(data / (std::string("playerData.data") + name), "older");
  writeAll(data / "playerData.data", "the only copy");

  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"play", "--headless", "--frames", "30"},
        std::vector<std::string>{"bot", "--level", "1"}}) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--data-dir", data.string()});
    const Finished r = mirendal(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The whole sentence is compared, and with the line break added below, nothing may follow it
    // on its line.
    const std::string line = "mirendal " + command[0] +
                             ": the progress of this run could not be saved (the save file could "
                             "not be used at start-up and is kept as it is)";
    EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << r.err;
    // The save must be unchanged after each run, which also gives the second command the same
    // start as the first.
    EXPECT_EQ(readAll(data / "playerData.data"), "the only copy");
  }

  // A disk too full for the save (a limit on the size of written files stands in for it).
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"play", "--headless", "--frames", "30"},
        std::vector<std::string>{"bot", "--level", "1"}}) {
    SCOPED_TRACE(command[0] + " on a full disk");
    std::vector<std::string> args = command;
    // Each command gets a new folder, so there is no earlier save that the last check could
    // mistake for this run's.
    const fs::path full = folder / ("full-" + command[0]);
    args.insert(args.begin(), mirendalBinary());
    args.insert(args.end(), {"--data-dir", full.string()});
    test_support::ChildSetup setup;
    setup.fileSizeLimit = 1024;  // the save is a few kilobytes
    const Finished r = run(args, setup);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The text stops at the opening bracket because the reason inside it is not compared here.
    EXPECT_NE(
        r.err.find("mirendal " + command[0] + ": the progress of this run could not be saved ("),
        std::string::npos)
        << r.err;
    // Even a cut-off save must not appear under the real name, where the next start would take it
    // for the player's progress.
    EXPECT_FALSE(fs::exists(full / "playerData.data"));
  }
}

TEST_F(DataFolder, ATokenFileThatIsNotARegularFileIsRefusedAtOnce) {
  const fs::path fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A device that never ends, a pipe without a writer and a folder: three paths that a plain read
  // could not finish or could not start.
  for (const std::string& file : {std::string("/dev/zero"), fifo.string(), folder.string()}) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"serve", "--listen", "127.0.0.1:0", "--db",
                                   "sqlite:" + (folder / "server.db").string()},
          std::vector<std::string>{"stats", "--server", "http://127.0.0.1:1"}}) {
      SCOPED_TRACE(command[0] + " --admin-token-file " + file);
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--admin-token-file", file});
      const Finished r = mirendal(args);  // /dev/zero was read without end, a pipe blocked
      EXPECT_EQ(r.exitCode, 2) << r.err;
      // The text ends after "is " because what follows depends on the kind of file.
      EXPECT_NE(r.err.find("the token file " + file + " is "), std::string::npos) << r.err;
    }
  }
}

TEST_F(DataFolder, AQueueFileThatIsAPipeOrADeviceNeitherHangsNorStopsTheGame) {
  for (const char* kind : {"pipe", "link to /dev/zero"}) {
    SCOPED_TRACE(kind);
    // The second kind has slashes in it, so it becomes nested folders, "link to " then "dev" then
    // "zero", all below the test's own folder. create_directories makes every level.
    const fs::path data = folder / kind;
    fs::create_directories(data);
    const fs::path queue = data / "analytics_queue.jsonl";
    if (std::string(kind) == "pipe")
      ASSERT_EQ(::mkfifo(queue.c_str(), 0600), 0);
    else
      fs::create_symlink("/dev/zero", queue);
    const Finished r =
        mirendal({"play", "--headless", "--frames", "30", "--data-dir", data.string()});
    // Unlike a bad save, a bad queue file does not end the run: it is named in the log and the
    // game still exits with 0.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("analytics queue: " + queue.string() + " is not a regular file"),
              std::string::npos)
        << r.err;
    // symlink_status looks at the link itself and not at its target, so this shows that the game
    // did not put a regular file in place of the pipe or link.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(queue)));
  }
}

// A plain file as the data folder makes the started game end at once. `open` must pass on its exit
// 2 and must not also claim success.
TEST_F(DataFolder, OpenReportsAGameThatItStartedAndThatEndedAtOnce) {
  const fs::path plain = folder / "plain-file";
  writeAll(plain, "x");
  const Finished r = mirendal({"open", "mirendal:level/3", "--data-dir", plain.string()});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("mirendal open: the game started with the link ended with exit 2"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("started the game with the link"), std::string::npos) << r.err;
}

}  // namespace

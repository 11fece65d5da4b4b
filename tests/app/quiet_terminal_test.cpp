// `mirendal play` run from outside: the game's log goes word for word to mirendal.log in the data
// folder, the terminal shows only its warnings and errors (all of it with --verbose), the last
// runs' logs are kept beside it, and a log that cannot be written never stops the game.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/files.h"
#include "support/child_process.h"
#include "support/game_instances.h"

namespace {

namespace fs = std::filesystem;
using test_support::linesOf;

std::string program() {
  const char* bin = std::getenv("MIRENDAL_BIN");
  return bin != nullptr ? bin : std::string(MIR_TEST_BINARY_DIR) + "/mirendal";
}

std::vector<std::string> fileLines(const fs::path& file) {
  std::string text;
  mir::readFile(file, text);
  return linesOf(text);
}

// The lines of stderr that are not the command's own messages ("mirendal play: ran ...").
std::vector<std::string> logLines(const std::vector<std::string>& err) {
  std::vector<std::string> out;
  for (const std::string& line : err)
    if (line.rfind("mirendal", 0) != 0) out.push_back(line);
  return out;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class QuietTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::makeTempFolder("mirendal-quiet");
    data = folder / "data";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  // Plays 120 headless frames in the data folder; the exit code, and stderr's lines.
  int play(const std::string& extra, std::vector<std::string>& err) const {
    const fs::path errFile = folder / "stderr.txt";
    const std::string command = "'" + program() + "' play --headless --frames 120 --data-dir '" +
                                data.string() + "' " + extra + " >/dev/null 2>'" +
                                errFile.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    err = fileLines(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path folder;
  fs::path data;
};

TEST_F(QuietTerminal, TheLogGoesToTheDataFolderAndTheTerminalShowsItOnlyWhenAsked) {
  std::vector<std::string> err;
  ASSERT_EQ(play("", err), 0);
  // The terminal holds the command's own messages only.
  EXPECT_EQ(logLines(err), std::vector<std::string>{});
  const std::vector<std::string> quietRun = fileLines(data / "mirendal.log");
  EXPECT_TRUE(holds(quietRun, "No Local Data To Load"));
  EXPECT_TRUE(holds(quietRun, "saving number= 0"));
  EXPECT_TRUE(holds(quietRun, "Finished saving local data before quitting"));

  // --verbose shows every line of the file, in order, and the run before is kept.
  ASSERT_EQ(play("--verbose", err), 0);
  const std::vector<std::string> verboseRun = fileLines(data / "mirendal.log");
  EXPECT_TRUE(holds(verboseRun, "Loaded Local Data"));
  EXPECT_EQ(logLines(err), verboseRun);
  EXPECT_EQ(fileLines(data / "mirendal.1.log"), quietRun);

  // A damaged save is an error the player sees without asking.
  std::ofstream(data / "playerData.data", std::ios::binary | std::ios::trunc) << "not a save";
  ASSERT_EQ(play("", err), 0);
  const std::vector<std::string> shown = logLines(err);
  ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(err);
  EXPECT_TRUE(shown[0].starts_with("Local save file does not decode (")) << shown[0];
  EXPECT_TRUE(holds(fileLines(data / "mirendal.log"), shown[0]));
  EXPECT_EQ(fileLines(data / "mirendal.2.log"), quietRun);
}

TEST_F(QuietTerminal, ALogThatCannotBeWrittenIsSaidOnceAndTheGamePlaysOn) {
  // Where the log belongs stands a folder.
  fs::create_directories(data / "mirendal.log");
  std::vector<std::string> err;
  ASSERT_EQ(play("", err), 0);
  int said = 0;
  for (const std::string& line : err)
    if (line.starts_with("mirendal: the log file cannot be written (")) ++said;
  EXPECT_EQ(said, 1) << testing::PrintToString(err);
  EXPECT_EQ(logLines(err), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_regular_file(data / "playerData.data"));  // the game played and saved
}

}  // namespace

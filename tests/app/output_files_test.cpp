// Files the commands write on request (pictures, replays, records): only a regular file or a
// new name is written, anything else is refused before the command runs; and a write that
// fails is reported with exit 1, the file that was there kept.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/files.h"
#include "support/child_process.h"
#include "support/game_instances.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildSetup;
using test_support::Finished;
using test_support::mirendalBinary;

// The command's own lines on standard error (not the engine's log).
std::size_t messageLines(const std::string& err) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < err.size();) {
    if (err.compare(at, 8, "mirendal") == 0) ++n;
    const std::size_t end = err.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

class OutputFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
    folder = test::makeTempFolder("mirendal-output-files");
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
  // The command that writes `out`, with a data folder of its own where it has one.
  std::vector<std::string> writer(const std::string& kind, const fs::path& out) const {
    const std::string o = out.string();
    const std::string data = (folder / ("data-" + kind)).string();
    if (kind == "screenshot")
      return {"play", "--headless", "--frames", "1", "--screenshot", o, "--data-dir", data};
    if (kind == "record-demo")
      return {"play", "--headless", "--frames", "30", "--record-demo", o, "--data-dir", data};
    if (kind == "level picture") return {"levels", "show", "1", "--png", o};
    if (kind == "generated record") return {"levels", "generate", "1", "--seed", "3", "--out", o};
    if (kind == "bot report") return {"bot", "--level", "1", "--report", o};
    return {"save", "defaults", "--out", o};
  }
  Finished mirendal(std::vector<std::string> args, const ChildSetup& setup = {}) const {
    args.insert(args.begin(), mirendalBinary());
    return test_support::run(args, setup, std::chrono::seconds(60));
  }
  fs::path folder;
};

const char* const kWriters[] = {"screenshot",       "record-demo", "level picture",
                                "generated record", "bot report",  "save defaults"};

TEST_F(OutputFiles, APipeOrAFolderIsRefusedBeforeAnythingRuns) {
  const fs::path fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link = folder / "link-to-pipe";
  fs::create_symlink(fifo, link);
  const fs::path dir = folder / "a-folder";
  fs::create_directories(dir);
  for (const char* kind : kWriters) {
    for (const fs::path& target : {fifo, link, dir}) {
      SCOPED_TRACE(std::string(kind) + " to " + target.filename().string());
      const Finished r = mirendal(writer(kind, target));
      EXPECT_EQ(r.exitCode, 2) << r.err;  // a hang would be killed: 137
      EXPECT_EQ(messageLines(r.err), 1u) << r.err;
      EXPECT_NE(r.err.find("write only to a regular file or a new name"), std::string::npos)
          << r.err;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

TEST_F(OutputFiles, AFailedWriteEndsWithALineAndExitOneAndKeepsTheOldFile) {
  // A limit on the size of a written file makes the writes fail as on a full disk; each limit
  // is below the size of the output (but above the save's where a game saves).
  const struct {
    const char* kind;
    std::uint64_t limit;
  } cases[] = {
      {"screenshot", 8192},      {"record-demo", 128}, {"level picture", 4096},
      {"generated record", 512}, {"bot report", 8192}, {"save defaults", 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path out = folder / (std::string(c.kind) + ".out");
    std::ofstream(out) << "what was there";
    ChildSetup setup;
    setup.fileSizeLimit = c.limit;
    const Finished r = mirendal(writer(c.kind, out), setup);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + out.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    std::string kept;
    mir::readFile(out, kept);
    EXPECT_EQ(kept, "what was there");
    // Nothing half-written is left beside it.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder))
      files += entry.is_regular_file() && entry.path().filename().string().rfind('.', 0) == 0;
    EXPECT_EQ(files, 0u);
  }
}

}  // namespace

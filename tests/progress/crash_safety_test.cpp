// Saving is crash-safe: a save tool killed at random moments always leaves a save file that
// decodes, holding at least the last save it reported and at most one save more.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>

#include "progress/player_record_codec.h"
#include "progress/save_file.h"
#include "support/child_process.h"

namespace progress_test {
namespace {

using test_support::Child;
using test_support::mirendalBinary;

// The last "saved <coins>" line the child wrote in full, or -1.
int lastReportedSave(const std::string& output) {
  int last = -1;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (lines.eof()) break;  // a line without its newline is not complete
    if (line.rfind("saved ", 0) == 0) last = std::stoi(line.substr(6));
  }
  return last;
}

TEST(SaveCrashSafety, KilledSavesAlwaysLeaveTheLastReportedRecordOrTheNextOne) {
  const std::string bin = mirendalBinary();
  if (bin.empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
  std::string pattern = (std::filesystem::temp_directory_path() / "mirendal-crash-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  const std::filesystem::path file = folder / "playerData.data";

  constexpr int kKills = 40;
  std::mt19937 random(20240611u);  // fixed, so a failure can be replayed
  int onFile = 0;                  // collected coins in the file after the previous kill
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    Child child({bin, "save", "stress", "--count", "1000000000", "--data-dir", folder.string(),
                 "--progress"});
    ASSERT_TRUE(child.started());
    // Every fourth kill lands anywhere from the start (loading included); the others land
    // among the saves, after the first one has been reported.
    const bool amongSaves = round % 4 != 0;
    if (amongSaves) {
      child.readUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10), "saved ");
      ASSERT_NE(child.output().find("saved "), std::string::npos) << "the child never saved";
    }
    child.readUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 30));
    child.kill();
    EXPECT_EQ(child.wait(), 128 + SIGKILL);  // it was still saving, not finished or failed
    child.readToEnd();

    const int reported = lastReportedSave(child.output());
    // Each save adds 2 collected coins; the child reports a save after it has completed.
    const int floor = std::max(onFile, reported);
    if (!std::filesystem::exists(file)) {
      ASSERT_EQ(floor, 0) << "no save file although a save was reported";
      continue;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(readFileFront(file, kPlayerRecordMaxPayload, bytes, error)) << error;
    const PlayerRecordRead read = decodePlayerRecord(bytes);
    ASSERT_TRUE(read.ok()) << read.error;
    const int collected = read.record->totalCollectedCoins;
    EXPECT_TRUE(collected == floor || collected == floor + 2)
        << "file holds " << collected << ", last reported " << reported << ", before " << onFile;
    onFile = collected;
  }
  EXPECT_GT(onFile, 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "playerData.data.bad"));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace progress_test

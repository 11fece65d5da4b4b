// The SQLite file on disk: owner-only modes, a damaged file refused at start, and the warning
// about an admin token file others can read.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "server/tokens.h"
#include "server_harness.h"
#include "server_process.h"

namespace server_test {
namespace {

namespace fs = std::filesystem;

TEST(ServerFiles, TheDatabaseAndItsLogFilesAreOwnerOnly) {
  TestDatabase db("sqlite");
  auto storage = mir::server::openStorage(db.url(), 2);
  storage->migrate();
  // A write makes SQLite create its side files. The storage must stay open during the loop,
  // because SQLite removes -wal and -shm when the last connection closes cleanly.
  storage->createPlayer(mir::server::newPlayerId(), mir::server::randomHex(32), 1);
  const fs::path file = db.folder() / "server.db";
  for (const std::string suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat((file.string() + suffix).c_str(), &st), 0) << suffix;
    // 077 masks the group and other bits: 0600 leaves 0 and passes, while 0644 leaves 044 and
    // fails.
    EXPECT_EQ(st.st_mode & 077, 0u) << suffix << " is mode " << std::oct << (st.st_mode & 0777);
  }
}

TEST(ServerFiles, ADamagedDatabaseIsRefusedAtStart) {
  TestDatabase db("sqlite");
  const fs::path file = db.folder() / "server.db";
  {
    // The inner scope closes the storage, so no open connection holds pages in memory or writes
    // over the damage made below.
    auto storage = mir::server::openStorage(db.url(), 1);
    storage->migrate();
    for (int i = 0; i < 300; ++i)
      storage->createPlayer(mir::server::newPlayerId(), mir::server::randomHex(32), i);
  }
  // More than 32768 bytes, so the junk, which ends at byte 20480, overwrites existing pages and
  // does not extend the file.
  ASSERT_GT(fs::file_size(file), 8u * 4096);
  {
    // Pages past the schema's first page overwritten, as a bad disk or a torn copy leaves them.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // Starts at byte 8192 and covers three 4096-byte blocks. The file header at the start stays
    // intact, so the file still looks like SQLite. Opening with in and out together keeps the
    // other content.
    f.seekp(2 * 4096);
    const std::string junk(3 * 4096, '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  EXPECT_THROW(
      {
        auto storage = mir::server::openStorage(db.url(), 1);
        storage->migrate();
      },
      mir::server::StorageError);
  // The skip stands here so that the library half above is checked even without the binary.
  if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
  // The shell merges stderr into the captured output, and exec makes the exit code the server's
  // own. The binary arrives as $0 and the database URL as $1.
  const auto [code, out] =
      runToEnd({"/bin/sh", "-c", "exec \"$0\" serve --db \"$1\" --listen 127.0.0.1:0 2>&1",
                mirendalBinary(), db.url()});
  EXPECT_EQ(code, 2) << out;
  EXPECT_NE(out.find("is damaged"), std::string::npos) << out;
  // No address in the output means the server never announced that it was listening.
  EXPECT_EQ(out.find("http://"), std::string::npos) << out;
}

TEST(ServerFiles, AnAdminTokenFileOthersCanReadIsWarnedAbout) {
  if (mirendalBinary().empty()) GTEST_SKIP() << "MIRENDAL_BIN is not set";
  const fs::path folder = test::makeTempFolder("mirendal-token");
  const fs::path token = folder / "admin-token";
  std::ofstream(token) << kAdminToken << "\n";
  // Modes 0600 and 0644: the first must stay quiet, the second must warn.
  for (const auto mode : {fs::perms::owner_read | fs::perms::owner_write,
                          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read}) {
    fs::permissions(token, mode);
    // A database that cannot open ends the command right after the token file was read.
    const auto [code, out] =
        runToEnd({"/bin/sh", "-c",
                  "exec \"$0\" serve --db sqlite:/nonexistent/folder/x.db --listen 127.0.0.1:0 "
                  "--admin-token-file \"$1\" 2>&1",
                  mirendalBinary(), token.string()});
    // The failed database open decides the code in both rounds; the warning does not change it.
    EXPECT_EQ(code, 2);
    const bool open = (mode & fs::perms::others_read) != fs::perms::none;
    EXPECT_EQ(out.find("readable by other users") != std::string::npos, open) << out;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace server_test

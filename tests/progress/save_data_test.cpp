// The persistence manager: the save file, damaged files, the cloud merge, the rhythm of cloud
// writes, the quit save and the survivor rule.

#include <fstream>

#include "progress/default_catalogue.h"
#include "progress/save_file.h"
#include "progress_fixture.h"

namespace progress_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A start without a save file writes nothing, so the first save takes the create path and the
// second the replace path. Each log line is expected once, which shows that neither save took the
// other's path.
TEST_F(ProgressTest, SavesCreateTheFileThenReplaceIt) {
  saveData& save = createSaveData();
  EXPECT_FALSE(std::filesystem::exists(saveFile()));

  save.mData.TotalCoins = 999;
  save.mData.finishedBasicTutorial = true;  // so the restart below uses the record unchanged
  save.saveLocal();
  EXPECT_EQ(logged("created new save file"), 1u);
  EXPECT_EQ(logged("Finised saving local data"), 1u);
  EXPECT_EQ(show(savedRecord()), show(save.mData));

  // A shorter record over a longer one reads back exactly.
  save.mData.weaponsInfos.reset();
  // Together with the dropped weapons this makes the new encoding shorter than the one on disk.
  // Writing over the old bytes in place would leave a tail of the first record behind the second.
  save.mData.achievements->resize(1);
  save.saveLocal();
  EXPECT_EQ(logged("Writing on old saving file"), 1u);
  EXPECT_EQ(show(savedRecord()), show(save.mData));
  EXPECT_FALSE(std::filesystem::exists(temporaryFileFor(saveFile())));

  // Copied before the restart, because the comparison below needs the values as they were saved,
  // apart from any live manager.
  const PlayerData saved = save.mData;
  // Stands in for a process restart on the same engine. While Instance still points at the first
  // manager, a second one removes itself instead of loading.
  resetInstances();
  saveData& restarted = createSaveData();
  // Once, not twice: the first manager found no file, so only the restarted one loads anything.
  EXPECT_EQ(logged("Loaded Local Data"), 1u);
  EXPECT_EQ(show(restarted.mData), show(saved));
}

TEST_F(ProgressTest, FailedSaveLeavesTheOldFile) {
  saveData& save = createSaveData();
  save.saveLocal();
  const Bytes before = readBytes(saveFile());
  // A folder where the temporary file must go makes the write fail.
  std::filesystem::create_directory(temporaryFileFor(saveFile()));
  // Makes the record differ from the one on disk, so a write that did get through would change the
  // bytes compared below.
  save.mData.TotalCoins = 1;
  save.saveLocal();

  const auto lines = engine->log().captured();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            // Only the fixed start of the line is matched; the reason that follows
                            // the colon is left open.
                            return l.starts_with(
                                "Failed saving local data, the old save file is unchanged: ");
                          }),
            1);
  EXPECT_EQ(logged("Finised saving local data"), 1u);  // only the first save
  // The failure is an error the player is shown; the lines around it are not.
  const auto errors = engine->log().captured(mir::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Failed saving local data, the old save file is unchanged: "));
  EXPECT_EQ(readBytes(saveFile()), before);
  // The counter moves on for failed saves too: one success and one failure give 2. The rhythm of
  // cloud writes therefore counts attempts, not files written.
  EXPECT_EQ(save.savingNumber, 2);
}

TEST_F(ProgressTest, UndecodableSaveFileIsMovedAsideAndTheStartGoesOn) {
  // Must encode to more than 100 bytes, since the truncated case copies the first 100 and has to
  // end up with an incomplete record.
  const Bytes valid = encodePlayerRecord(firstStartRecord());
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"garbage", {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'}},
      {"truncated", Bytes(valid.begin(), valid.begin() + 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round needs a cleared Instance, or its manager would remove itself without loading,
    // and a cleared log, because the counts below are per start.
    resetInstances();
    engine->log().clearCaptured();
    writeBytes(saveFile(), c.bytes);

    saveData& save = createSaveData();
    const auto lines = engine->log().captured();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) {
                        return l.starts_with("Local save file does not decode (") &&
                               l.ends_with(
                                   "moved it aside to playerData.data.bad; starting without it");
                      }),
        1);
    EXPECT_FALSE(std::filesystem::exists(saveFile()));
    // The damaged bytes are kept exactly, even when there are none: the empty file is moved aside
    // like the others.
    EXPECT_EQ(readBytes(folder / "playerData.data.bad"), c.bytes);
    EXPECT_EQ(show(save.mData), show(firstStartRecord()));

    // Moving the file aside frees its name, so saving is allowed again and reports a new file
    // rather than a replaced one.
    save.saveLocal();
    EXPECT_EQ(logged("created new save file"), 1u);
    EXPECT_EQ(show(savedRecord()), show(firstStartRecord()));
    // Frees the unnumbered name for the next case. With this copy left in place the next one would
    // go to .bad.2 and the expected log line would not match.
    std::filesystem::remove(folder / "playerData.data.bad");
  }
}

TEST_F(ProgressTest, LaterBadFilesAreNumberedAndTheFiveMostRecentAreKept) {
  // Seven damaged starts: the first five fill .bad to .bad.5, then each shifts the others
  // down one name, the oldest going; none is replaced in place.
  for (int start = 1; start <= 7; ++start) {
    SCOPED_TRACE(start);
    resetInstances();
    engine->log().clearCaptured();
    // The file's length is the number of its start, so the sizes checked at the end tell which
    // start each copy came from.
    writeBytes(saveFile(), Bytes(static_cast<std::size_t>(start), 'x'));
    createSaveData();
    // Starts 1 to 5 take .bad, .bad.2, .bad.3, .bad.4 and .bad.5. Starts 6 and 7 find every name
    // taken, so the others shift down and the newest copy again goes to .bad.5.
    const std::string name = start == 1
                                 ? "playerData.data.bad"
                                 : "playerData.data.bad." + std::to_string(std::min(start, 5));
    const auto lines = engine->log().captured();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& l) {
                        return l.ends_with("moved it aside to " + name + "; starting without it");
                      }),
        1);
  }
  // Start 6 pushed out the one-byte copy and start 7 the two-byte one. Starts 3 to 7 remain,
  // oldest first: .bad holds 3 bytes, and .bad.n holds n + 2, up to 7 bytes in .bad.5.
  EXPECT_EQ(readBytes(folder / "playerData.data.bad"), Bytes(3, 'x'));
  for (int n = 2; n <= 5; ++n)
    EXPECT_EQ(readBytes(folder / ("playerData.data.bad." + std::to_string(n))),
              Bytes(static_cast<std::size_t>(n + 2), 'x'));
  EXPECT_FALSE(std::filesystem::exists(folder / "playerData.data.bad.6"));
}

TEST_F(ProgressTest, ASaveThatCannotBeMovedAsideIsNeverSavedOver) {
  // Damaged (does not decode) or unreadable, with every copy's name taken and the last one a
  // folder: the file stays, the run plays on without saving and says so at every save.
  for (const bool unreadable : {false, true}) {
    SCOPED_TRACE(unreadable ? "unreadable" : "undecodable");
    resetInstances();
    engine->log().clearCaptured();
    for (const char* name : {".bad", ".bad.2", ".bad.3", ".bad.4"})
      writeBytes(folder / (std::string("playerData.data") + name), Bytes(1, 'o'));
    // With all names taken, room is made by shifting the copies down, which needs the last name to
    // be a file. A folder there stops the move.
    std::filesystem::create_directories(folder / "playerData.data.bad.5");
    const Bytes kept = {'o', 'n', 'l', 'y', ' ', 'c', 'o', 'p', 'y'};
    writeBytes(saveFile(), kept);
    if (unreadable) {
      std::filesystem::permissions(saveFile(), std::filesystem::perms::none);
      if (std::ifstream(saveFile()).good()) {
        // This user (root) reads files without read permission: the case cannot be made.
        std::filesystem::permissions(saveFile(), std::filesystem::perms::owner_all);
        // The unreadable case is the last round, so this ends the loop with the undecodable case
        // already checked.
        continue;
      }
    }
    saveData& save = createSaveData();
    const auto lines = engine->log().captured();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                              return l.ends_with(
                                  "could not move it aside: playerData.data.bad.5 is not a file; "
                                  "it is kept and not saved over; starting without it");
                            }),
              1);
    save.mData.TotalCoins = 7;
    save.saveLocal();
    EXPECT_EQ(logged("Failed saving local data, the old save file is unchanged: the save file "
                     "could not be used at start-up and is kept as it is"),
              1u);
    ASSERT_NE(SaveTrouble::of(*engine), nullptr);
    EXPECT_TRUE(SaveTrouble::of(*engine)->unsaved());
    // Needed in the unreadable round: readBytes returns nothing for a file it cannot open, and the
    // comparison below would fail although the file is intact.
    std::filesystem::permissions(saveFile(), std::filesystem::perms::owner_all);
    EXPECT_EQ(readBytes(saveFile()), kept);
    // The move is given up before any copy is touched. Had the oldest been dropped and the rest
    // shifted, .bad.4 would no longer read back as its single byte.
    for (const char* name : {".bad", ".bad.2", ".bad.3", ".bad.4"})
      EXPECT_EQ(readBytes(folder / (std::string("playerData.data") + name)), Bytes(1, 'o'));
    std::filesystem::remove_all(folder / "playerData.data.bad.5");
  }
}

TEST_F(ProgressTest, TheRunsSaveTroubleFollowsTheLastSave) {
  saveData& save = createSaveData();
  EXPECT_EQ(SaveTrouble::of(*engine), nullptr);  // nothing saved yet
  save.saveLocal();
  ASSERT_NE(SaveTrouble::of(*engine), nullptr);
  EXPECT_FALSE(SaveTrouble::of(*engine)->unsaved());
  std::filesystem::create_directory(temporaryFileFor(saveFile()));  // the next save fails
  save.saveLocal();
  EXPECT_TRUE(SaveTrouble::of(*engine)->unsaved());
  // The blocking folder is empty, so a plain remove is enough; the next save can then write its
  // temporary file and clears the trouble.
  std::filesystem::remove(temporaryFileFor(saveFile()));
  save.saveLocal();
  EXPECT_FALSE(SaveTrouble::of(*engine)->unsaved());
}

TEST_F(ProgressTest, AnUnreadableSaveFileIsNeverSavedOver) {
  PlayerData kept = firstStartRecord();
  kept.TotalCoins = 4321;
  const Bytes bytes = encodePlayerRecord(kept);
  writeBytes(saveFile(), bytes);
  // Renaming a file needs rights on its folder, not on the file itself, so a save that cannot be
  // read can still be moved aside.
  std::filesystem::permissions(saveFile(), std::filesystem::perms::none);
  std::ifstream probe(saveFile());
  if (probe.good()) {
    std::filesystem::permissions(saveFile(), std::filesystem::perms::owner_all);
    GTEST_SKIP() << "this user reads files without read permission (root)";
  }
  saveData& save = createSaveData();
  save.mData.TotalCoins = 1;
  save.saveLocal();
  // Moved aside, the progress kept in it; the new record goes to a fresh file.
  const std::filesystem::path aside = folder / "playerData.data.bad";
  // The rename keeps the file's mode, so the copy has to be made readable before its bytes can be
  // compared.
  std::filesystem::permissions(aside, std::filesystem::perms::owner_all);
  EXPECT_EQ(readBytes(aside), bytes);
  EXPECT_EQ(savedRecord().TotalCoins, 1);
}

// The local record has 7 played games. A cloud record with 6 loses, one with 8 wins, and a tie at
// 7 goes to the cloud.
TEST_F(ProgressTest, CloudRecordWinsWithAtLeastAsManyPlayedGames) {
  const struct {
    int cloudGames;
    saveData::CloudLoad result;
    const char* line;
  } cases[] = {
      {6, saveData::CloudLoad::KeptLocal, "Did not apply cloud data to local data"},
      {7, saveData::CloudLoad::Adopted, "Applied Cloud Data to Local Data"},
      {8, saveData::CloudLoad::Adopted, "Applied Cloud Data to Local Data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cloudGames);
    resetInstances();
    // Without this the next round would load the record left by the previous one instead of
    // starting fresh.
    std::filesystem::remove(saveFile());
    engine->log().clearCaptured();
    saveData& save = createSaveData();
    save.mData.numberOfPlayedGames = 7;
    save.saveLocal();
    const PlayerData local = save.mData;

    PlayerData cloud = firstStartRecord();
    cloud.numberOfPlayedGames = c.cloudGames;
    cloud.TotalCoins = 31;  // the defaults are not applied to an adopted record
    cloud.weaponsInfos.reset();
    EXPECT_EQ(save.loadCloudData(encodePlayerRecord(cloud)), c.result);
    EXPECT_EQ(logged("Reuested Loading cloud Data"), 1u);
    EXPECT_EQ(logged(c.line), 1u);
    const PlayerData& expected = c.result == saveData::CloudLoad::Adopted ? cloud : local;
    EXPECT_EQ(show(save.mData), show(expected));
    EXPECT_EQ(show(savedRecord()), show(expected));
    // The explicit save above brings the counter to 1. Adopting the cloud record saves it to disk
    // at once, which makes 2; keeping the local record writes nothing.
    EXPECT_EQ(save.savingNumber, c.result == saveData::CloudLoad::Adopted ? 2 : 1);
  }
}

TEST_F(ProgressTest, UndecodableCloudBytesChangeNothing) {
  saveData& save = createSaveData();
  save.saveLocal();
  const PlayerData live = save.mData;
  const Bytes file = readBytes(saveFile());

  Bytes damaged = encodePlayerRecord(firstStartRecord());
  // Flips a single bit in the middle, leaving the length and both ends intact, so the decoder has
  // to notice damage inside the data.
  damaged[damaged.size() / 2] ^= 0x10;
  for (const Bytes& bytes : {Bytes{}, Bytes{0x00, 0x01}, damaged}) {
    EXPECT_EQ(save.loadCloudData(bytes), saveData::CloudLoad::NotARecord);
    EXPECT_TRUE(save.mData == live);
    EXPECT_EQ(readBytes(saveFile()), file);
  }
  EXPECT_EQ(save.savingNumber, 1);
  // Neither verdict is logged, because bytes that are not a record never get as far as the
  // comparison of played games.
  EXPECT_EQ(logged("Applied Cloud Data to Local Data"), 0u);
  EXPECT_EQ(logged("Did not apply cloud data to local data"), 0u);
}

TEST_F(ProgressTest, FirstAndEveryFourthSaveAlsoGoesToTheCloud) {
  saveData& save = createSaveData();
  FakeGServices& cloud = install<FakeGServices>();
  install<FakeUi>();
  for (int i = 0; i < 10; ++i) {
    // Marks each record with the number of its save, so the cloud copies can be traced back to the
    // saves that sent them.
    save.mData.TotalCoins = i;
    save.saveLocal();
    EXPECT_EQ(logged("saving number= " + std::to_string(i)), 1u);
  }
  // Numbers start at 0 and a cloud write follows on 0, 4 and 8, after that save's UI refresh. Ten
  // saves thus give ten refreshes and three writes.
  const std::vector<std::string> expected = {
      "ui.refreshUI", "gs.writeData", "ui.refreshUI", "ui.refreshUI", "ui.refreshUI",
      "ui.refreshUI", "gs.writeData", "ui.refreshUI", "ui.refreshUI", "ui.refreshUI",
      "ui.refreshUI", "gs.writeData", "ui.refreshUI"};
  EXPECT_EQ(*journal, expected);
  // The cloud gets the live record's encoding, made in memory.
  ASSERT_EQ(cloud.cloudWrites.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const PlayerRecordRead read = decodePlayerRecord(cloud.cloudWrites[i]);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.record->TotalCoins, static_cast<int>(4 * i));
  }
  // One call per cloud write, made by the fake's writeData; the local saves do not go through this
  // function.
  EXPECT_EQ(logged("In getLocalSavedData Function"), 3u);
}

TEST_F(ProgressTest, QuitSavesOnceMoreWithACloudWrite) {
  saveData& save = createSaveData();
  install<FakeGServices>();
  save.saveLocal();
  save.saveLocal();
  save.mData.TotalCoins = 4321;
  // Drops the cloud write of save 0, so what remains in the journal comes from quitting alone.
  journal->clear();
  engine->quit();
  EXPECT_EQ(logged("Saving local data before quitting"), 1u);
  // Two saves used numbers 0 and 1, so the next would be 2 and skip the cloud. The quit save runs
  // as number 4, which falls on the cloud rhythm and forces the write.
  EXPECT_EQ(logged("saving number= 4"), 1u);
  EXPECT_EQ(logged("Finished saving local data before quitting"), 1u);
  EXPECT_EQ(*journal, std::vector<std::string>{"gs.writeData"});
  EXPECT_EQ(savedRecord().TotalCoins, 4321);
}

TEST_F(ProgressTest, SecondPersistenceManagerRemovesItself) {
  saveData& first = createSaveData();
  // Exists only in memory, so a second load into the survivor would wipe it out and show up below.
  first.mData.TotalCoins = 77;  // an unsaved change
  mir::Object& later = engine->createObject("Persistence");
  later.add<saveData>();
  EXPECT_TRUE(later.removed());
  EXPECT_EQ(saveData::Instance.get(), &first);
  EXPECT_EQ(first.mData.TotalCoins, 77);
  // The second manager gives up before it logs its start or asks for the save file; both lines
  // come from the first one.
  EXPECT_EQ(logged("save awake"), 1u);
  EXPECT_EQ(logged("Reuested Loading local Data"), 1u);
  // The survivor gets the quit save; the removed copy does not.
  engine->quit();
  EXPECT_EQ(logged("Saving local data before quitting"), 1u);
}

}  // namespace
}  // namespace progress_test

namespace progress_test {
namespace {

// A save reached through a link replaces the link's target and keeps the link; a save path
// that is a folder or a device is refused and left as it is.
TEST_F(ProgressTest, SavesFollowLinksAndRefuseWhatIsNotAFile) {
  const std::filesystem::path elsewhere = folder / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  // A relative link target is resolved from the link's own folder. The target does not exist yet,
  // so the manager starts without a save and the first save has to create the file behind the
  // link.
  std::filesystem::create_symlink("elsewhere/real.data", saveFile());
  saveData& save = createSaveData();
  save.mData.TotalCoins = 77;
  save.saveLocal();
  EXPECT_TRUE(std::filesystem::is_symlink(saveFile()));
  EXPECT_EQ(savedRecord().TotalCoins, 77);
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "real.data"));
  EXPECT_FALSE(std::filesystem::exists(temporaryFileFor(elsewhere / "real.data")));

  const Bytes bytes = encodePlayerRecord(save.mData);
  for (const std::filesystem::path& target :
       {folder / "a-folder", std::filesystem::path("/dev/null")}) {
    SCOPED_TRACE(target.string());
    const std::filesystem::path path = folder / "through-a-link";
    // Removes the link itself, not what it points to; create_symlink would fail on the second
    // round if the name were still taken.
    std::filesystem::remove(path);
    std::filesystem::create_directories(folder / "a-folder");
    std::filesystem::create_symlink(target, path);
    std::string error;
    EXPECT_FALSE(replaceFileAtomically(path, bytes, error));
    // The error names the place the link leads to, not the link, so the player can see which path
    // was refused.
    EXPECT_NE(error.find(target.string()), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    std::string direct;
    EXPECT_FALSE(replaceFileAtomically(target, bytes, direct));
    EXPECT_NE(direct.find("not replaced"), std::string::npos) << direct;
  }
  // A rename over the device, possible for root, would have left an ordinary file here. The empty
  // folder below likewise shows that no temporary file was left inside it.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "a-folder"));
}

}  // namespace
}  // namespace progress_test

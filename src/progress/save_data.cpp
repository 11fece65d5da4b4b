#include "progress/save_data.h"

#include <memory>
#include <string>
#include <system_error>

#include "platform/engine/files.h"
#include "platform/engine/listener.h"
#include "progress/clamped_int.h"
#include "progress/default_catalogue.h"
#include "progress/game_services_listener.h"
#include "progress/player_record_codec.h"
#include "progress/progress_screen_listener.h"
#include "progress/save_file.h"

namespace {

// Anything after one envelope is ignored, so the front of a longer file is enough.
constexpr std::size_t kMaxSaveFileRead = kPlayerRecordMaxPayload + 64;

}  // namespace

std::filesystem::path saveData::saveFilePath() const {
  return engine().dataFolder() / "playerData.data";
}

std::filesystem::path saveData::badFilePath() const {
  return engine().dataFolder() / "playerData.data.bad";
}

void saveData::onCreate() {
  if (Instance && Instance.get() != this) {
    engine().remove(object());
    return;
  }
  Instance = this;
  mData = PlayerData{};
  engine().keepAcrossLoads(object());
  log("save awake");
  loadLocal();
  DefaultData();
  log("save loaded data");
}

void saveData::onStart() {
  log("save data start");
}

void saveData::onQuit() {
  if (Instance.get() != this) return;
  log("Saving local data before quitting");
  savingNumber = 4;
  saveLocal();
  log("Finished saving local data before quitting");
}

void saveData::DefaultData() {
  if (mData.finishedBasicTutorial) return;
  // A player can earn coins, keys or unlocks before closing the tutorial once (a video, a cloud
  // record); writing the catalogue over them would throw them away.
  if (holdsEarnedProgress(mData)) return log("Kept the loaded record: it holds earned progress");
  log("Setting Default");
  writeDefaultCatalogue(mData);
}

void saveData::loadLocal() {
  log("Reuested Loading local Data");
  const std::filesystem::path file = saveFilePath();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (ec) {
      // The folder cannot be looked into: a save file may be there, so none is written.
      keepUnreadableFile_ = true;
      logError("Local save file could not be read (" + ec.message() +
               "); it is kept and not saved over; starting without it");
      return;
    }
    log("No Local Data To Load");
    return;
  }
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!std::filesystem::is_regular_file(file, ec)) {
    // A folder or a device where the save belongs: nothing is read, and saves refuse it.
    logError("Local save file is not a regular file; starting without it");
    return;
  }
  if (!readFileFront(file, kMaxSaveFileRead, bytes, error)) {
    // The player's progress may be in it (wrong permissions, say): it is never saved over.
    // It moves aside like a damaged file; where it cannot move, this run saves nothing.
    std::filesystem::path aside;
    std::string why;
    const bool moved = moveAsideAsBad(file, aside, why);
    if (!moved) keepUnreadableFile_ = true;
    logError("Local save file could not be read (" + error + "); " +
             (moved ? "moved it aside to " + aside.filename().string()
                    : "could not move it aside: " + why + "; it is kept and not saved over") +
             "; starting without it");
    return;
  }
  PlayerRecordRead read = decodePlayerRecord(bytes);
  if (!read.ok()) {
    // The file would otherwise stop every later start the same way; keep it for inspection.
    // Where it cannot move, it may still be the player's only copy: this run saves nothing.
    std::filesystem::path aside;
    std::string why;
    const bool moved = moveAsideAsBad(file, aside, why);
    if (!moved) keepUnreadableFile_ = true;
    logError("Local save file does not decode (" + read.error + "); " +
             (moved ? "moved it aside to " + aside.filename().string()
                    : "could not move it aside: " + why + "; it is kept and not saved over") +
             "; starting without it");
    return;
  }
  mData = std::move(*read.record);
  log("Loaded Local Data");
}

void saveData::saveLocal() {
  log("Reuested Local Saving");
  const std::filesystem::path file = saveFilePath();
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    log("Writing on old saving file");
  } else {
    log("created new save file");
    if (!engine().dataFolder().empty()) mir::makeOwnerOnlyFolders(engine().dataFolder(), ec);
  }
  if (ProgressScreenListener* ui = mir::listener<ProgressScreenListener>()) ui->refreshUI();

  std::string error = "the save file could not be used at start-up and is kept as it is";
  SaveTrouble* trouble = engine().service<SaveTrouble>();
  if (trouble == nullptr) trouble = &engine().installService(std::make_unique<SaveTrouble>());
  if (!keepUnreadableFile_ && replaceFileAtomically(file, encodePlayerRecord(mData), error,
                                                    engine().config().durableSaves)) {
    log("Finised saving local data");
    trouble->lastFailure.clear();
  } else {
    logError("Failed saving local data, the old save file is unchanged: " + error);
    trouble->lastFailure = error;
  }
  log("saving number= " + std::to_string(savingNumber));
  if (savingNumber % 4 == 0) {
    if (GameServicesListener* services = mir::listener<GameServicesListener>())
      services->writeData();
  }
  savingNumber = addClamped(savingNumber, 1);
}

std::vector<std::uint8_t> saveData::getLocalSavedData() {
  log("In getLocalSavedData Function");
  return encodePlayerRecord(mData);
}

saveData::CloudLoad saveData::loadCloudData(std::span<const std::uint8_t> loadedData) {
  log("Reuested Loading cloud Data");
  PlayerRecordRead read = decodePlayerRecord(loadedData);
  if (!read.ok()) {
    logWarning("Cloud data does not decode, local data unchanged: " + read.error);
    return CloudLoad::NotARecord;
  }
  if (read.record->numberOfPlayedGames < mData.numberOfPlayedGames) {
    log("Did not apply cloud data to local data");
    return CloudLoad::KeptLocal;
  }
  mData = std::move(*read.record);
  saveLocal();
  log("Applied Cloud Data to Local Data");
  return CloudLoad::Adopted;
}

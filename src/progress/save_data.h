#pragma once
// The persistence manager: owns the live player record, loads it at start-up, saves it after
// every change and at quit, and merges a record from the cloud saved game.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "progress/player_data.h"

/// How the run's saving went. The engine keeps it for the run (it outlives the scenes and their
/// quit save), so the command can tell a run whose progress is not on disk by its exit code.
struct SaveTrouble {
  /// Why the last save did not reach the file; empty once a save succeeds.
  std::string lastFailure;
  /// The run's progress is not in the save file: its last save failed.
  [[nodiscard]] bool unsaved() const { return !lastFailure.empty(); }
  /// The run's trouble, or null when nothing was saved (or tried) in `engine`'s run yet.
  [[nodiscard]] static const SaveTrouble* of(const mir::Engine& engine) {
    return engine.service<SaveTrouble>();
  }
};

/// Owns the live player record `mData` for the whole run. Lives on a surviving object of the
/// first scene; a later copy removes its own object at creation and never touches the record.
///
/// The save file is dataFolder/playerData.data. Every save replaces it atomically (see
/// replaceFileAtomically): a crash at any moment leaves the old record or the new one. A file
/// that exists but does not decode, or cannot be read, is moved aside (playerData.data.bad,
/// then .bad.2 and on, a few kept; see nextBadFileFor) and the start goes on as without a
/// file; an unreadable file that cannot be moved is kept and never saved over in that run.
class saveData : public mir::Component {
  MIR_COMPONENT(saveData)
 public:
  /// The live persistence manager.
  static inline mir::Ref<saveData> Instance;
  /// The level being played or about to be played; 0 at the start of every run, never saved.
  int currentLevelNumber = 0;
  /// The live player record.
  PlayerData mData;
  /// The cloud services have been initialised (set by the analytics component).
  bool nimbrelCheckDone = false;
  /// The mobile ads client was started in this run.
  bool InitializedVidora = false;
  /// The remote configuration defaults are registered.
  bool InitializedRemoteConfigDefaults = false;
  /// Fetched remote configuration values were applied in this run.
  bool FetchedRemoteConfigVaues = false;
  /// Local saves done in this run; the first and every fourth also go to the cloud.
  int savingNumber = 0;

  /// What `loadCloudData` did with the bytes it was given.
  enum class CloudLoad {
    Adopted,     ///< The cloud record replaced the live one and was saved.
    KeptLocal,   ///< The live record has more played games; nothing changed.
    NotARecord,  ///< The bytes did not decode; nothing changed.
  };

  /// Survivor check, then: a new record, the save file, the default catalogue.
  void onCreate() override;
  void onStart() override;
  /// The quit save (with a cloud write).
  void onQuit() override;

  /// Writes the live record to the save file; the first and every fourth call of a run also
  /// asks the game services for a cloud write. A failed write is logged and leaves the old
  /// file as it was; the run's SaveTrouble says whether the last save reached the file.
  void saveLocal();
  /// Replaces the live record with the save file's, if there is a file that decodes.
  void loadLocal();
  /// The encoding of the live record (what the cloud saved game holds).
  [[nodiscard]] std::vector<std::uint8_t> getLocalSavedData();
  /// Adopts a cloud record when it has at least as many played games as the live one (then
  /// saves); undecodable bytes change nothing and are reported as NotARecord.
  CloudLoad loadCloudData(std::span<const std::uint8_t> loadedData);
  /// Writes the default catalogue into the live record unless the basic tutorial was closed or
  /// the record holds earned progress (`holdsEarnedProgress`), which is then used unchanged.
  void DefaultData();

  /// The save file: dataFolder/playerData.data.
  [[nodiscard]] std::filesystem::path saveFilePath() const;
  /// Where the first undecodable save file is moved: dataFolder/playerData.data.bad.
  [[nodiscard]] std::filesystem::path badFilePath() const;

 private:
  bool keepUnreadableFile_ = false;  // the save file could not be read nor moved aside
};

#pragma once
// The game-services account as the game sees it: sign-in, one cloud saved-game slot per name,
// and achievements. Nothing here knows the game: the slot holds bytes, an achievement is an
// identifier.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mir {

/// How a saved-game operation ended, by role: success, an authentication error (the account is
/// not signed in, or its session ended), or another failure.
enum class SavedGameStatus {
  Success,
  AuthenticationError,
  TimeoutError,
  InternalError,
  BadInputError,
};

/// The status's name as the client gives it in messages ("Success", "AuthenticationError", ...).
[[nodiscard]] const char* savedGameStatusName(SavedGameStatus status) noexcept;

/// Where an open reads the slot from.
enum class SavedGameDataSource { ReadCacheOrNetwork, ReadNetworkOnly };

/// Which version an open keeps when two devices wrote the slot.
enum class ConflictResolution { UseLongestPlaytime, UseMostRecentlySaved };

/// An opened slot, as the open or a commit reports it.
struct SavedGameMetadata {
  std::string filename;
  std::chrono::milliseconds totalTimePlayed{0};
  std::string description;
  /// The slot's revision when it was opened (0 for a slot never written); a commit replaces
  /// this revision.
  std::uint64_t revision = 0;
  /// True for metadata that came from a successful open.
  bool isOpen = false;
  /// The session the slot was opened with, so a commit of an opened slot still lands after a
  /// sign-out that came meanwhile. Opaque; for a real client a secret, never logged.
  std::string session;
};

/// What a commit writes besides the bytes.
struct SavedGameMetadataUpdate {
  std::chrono::milliseconds playedTime{0};
  std::string description;
};

/// What the game asks of the client when it configures it.
struct GameServicesConfiguration {
  bool enableSavedGames = false;
  bool requestServerAuthCode = false;
  bool forceRefresh = false;
  bool requestIdToken = false;
};

/// One achievement the account has unlocked, for a screen the game draws itself. The service
/// knows identifiers; a name or description it does not know is empty.
struct AchievementEntry {
  std::string id;
  std::string name;
  std::string description;
  bool unlocked = false;
};

/// The game-services client. Requests are made on the game's thread; every callback is called
/// exactly once, on whatever thread the client chooses (the caller hands it on to its own
/// thread). The queries (`localUserSignedIn`, `serverAuthCode`) are safe from any thread.
class GameServicesClient {
 public:
  using SignInCallback = std::function<void(bool success)>;
  using OpenCallback = std::function<void(SavedGameStatus, SavedGameMetadata)>;
  using ReadCallback = std::function<void(SavedGameStatus, std::vector<std::uint8_t>)>;
  using CommitCallback = std::function<void(SavedGameStatus, SavedGameMetadata)>;
  using ReportCallback = std::function<void(bool success)>;
  using AchievementsCallback = std::function<void(bool success, std::vector<AchievementEntry>)>;

  virtual ~GameServicesClient();

  /// Takes the configuration (before `activate`).
  virtual void initialize(const GameServicesConfiguration& configuration) = 0;
  /// Lets the client write its own diagnostics (never secrets).
  virtual void setDebugLog(bool enabled) = 0;
  /// Makes the client the one that answers achievement reports and the signed-in query.
  virtual void activate() = 0;
  /// Signs in: `silent` uses a remembered account only; otherwise the player is asked.
  virtual void authenticate(bool silent, SignInCallback callback) = 0;
  /// True while an account is signed in (false before activation).
  [[nodiscard]] virtual bool localUserSignedIn() const = 0;
  /// A one-time code for the authentication client; empty when there is none. A secret: never
  /// log it.
  [[nodiscard]] virtual std::string serverAuthCode() const = 0;
  /// Signs the account out. Requests already under way keep the session they were made with.
  virtual void signOut() = 0;
  /// True when the player signed out and has not signed in interactively since (across runs
  /// where the client remembers it): the game must not sign them in again on its own.
  [[nodiscard]] virtual bool signedOutByPlayer() const { return false; }

  /// Opens the slot `filename`, resolving a conflict between versions by `resolution`.
  virtual void openWithAutomaticConflictResolution(const std::string& filename,
                                                   SavedGameDataSource source,
                                                   ConflictResolution resolution,
                                                   OpenCallback callback) = 0;
  /// Reads the bytes of an opened slot.
  virtual void readBinaryData(const SavedGameMetadata& game, ReadCallback callback) = 0;
  /// Writes `bytes` and `update` into an opened slot.
  virtual void commitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                            std::vector<std::uint8_t> bytes, CommitCallback callback) = 0;

  /// Reports progress (100.0 is complete) of achievement `id`.
  virtual void reportProgress(const std::string& id, double progress, ReportCallback callback) = 0;
  /// The achievements the account has unlocked, oldest unlock first.
  virtual void loadAchievements(AchievementsCallback callback) = 0;

 protected:
  GameServicesClient() = default;
  GameServicesClient(const GameServicesClient&) = default;
  GameServicesClient& operator=(const GameServicesClient&) = default;
};

}  // namespace mir

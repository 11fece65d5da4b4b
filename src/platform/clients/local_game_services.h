#pragma once
// The in-process stand-in of the game-services client: an account that lives in memory, with
// answers a test chooses for each kind of request.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/clients/delivery.h"
#include "platform/clients/game_services_client.h"
#include "platform/clients/stand_in.h"
#include "platform/clients/stand_in_answer.h"

namespace mir {

/// A game-services account in memory. Each request is answered at the moment it is made (so a
/// write requested before a sign-out still lands, as with a real session), and its callback is
/// handed over by the `Deliverer` policy. Settings and queries are safe from any thread.
class LocalGameServices final : public GameServicesClient {
 public:
  /// One stored version of a slot.
  struct SlotVersion {
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds totalTimePlayed{0};
    std::string description;
  };

  explicit LocalGameServices(Delivery delivery = Delivery::Inline);
  ~LocalGameServices() override;

  // ---- what the stand-in answers ---------------------------------------------------------
  /// Outcome of a silent sign-in (Success and Slowness sign in; the others do not).
  void setSilentSignIn(Answer answer);
  /// Outcome of an interactive sign-in.
  void setInteractiveSignIn(Answer answer);
  /// The code a signed-in account hands out ("" gives none).
  void setServerAuthCode(std::string code);
  /// Status of the opens that succeed (Success by default; AuthenticationError is also what
  /// an open gets while signed out).
  void setOpenStatus(SavedGameStatus status);
  /// Outcome of opens: Failure reports InternalError, Cancellation TimeoutError, Slowness the
  /// open status late.
  void setOpenAnswer(Answer answer);
  /// Outcome of reads: Failure and Cancellation report an error, BadBytes returns bytes that
  /// are no record.
  void setReadAnswer(Answer answer);
  /// Outcome of commits: Failure, Cancellation and BadBytes store nothing and report an error.
  void setCommitAnswer(Answer answer);
  /// Outcome of achievement reports; identifiers in `rejected` always fail.
  void setReportAnswer(Answer answer);
  void rejectAchievement(const std::string& id);
  /// The ids the account has unlocked, as the list that `loadAchievements` answers; and
  /// whether loading it succeeds.
  void setUnlocked(std::vector<std::string> ids);
  void setAchievementsAnswer(Answer answer);
  /// How long a slow answer takes.
  void setSlowness(std::chrono::milliseconds delay);

  /// Puts a version into slot `filename` as another device would (a conflict, when the slot
  /// already holds one).
  void storeVersion(const std::string& filename, SlotVersion version);
  /// The versions slot `filename` holds now (one after an open resolved the conflict).
  [[nodiscard]] std::vector<SlotVersion> versions(const std::string& filename) const;
  /// Identifiers the account has unlocked, in unlock order.
  [[nodiscard]] std::vector<std::string> unlocked() const;

  // ---- counts a test reads -------------------------------------------------------------
  [[nodiscard]] int silentSignIns() const;
  [[nodiscard]] int interactiveSignIns() const;
  [[nodiscard]] int opens() const;
  [[nodiscard]] int reads() const;
  [[nodiscard]] int commits() const;
  [[nodiscard]] int signOuts() const;
  [[nodiscard]] bool activated() const;
  [[nodiscard]] GameServicesConfiguration configuration() const;

  /// Signs in at once, without a callback (a device with a remembered account).
  void signInNow();

  /// The callback deliverer (tests run Manual deliveries and wait for the worker through it).
  [[nodiscard]] Deliverer& deliverer() noexcept { return deliverer_; }

  // ---- GameServicesClient ----------------------------------------------------------------
  void initialize(const GameServicesConfiguration& configuration) override;
  void setDebugLog(bool enabled) override;
  void activate() override;
  void authenticate(bool silent, SignInCallback callback) override;
  [[nodiscard]] bool localUserSignedIn() const override;
  [[nodiscard]] std::string serverAuthCode() const override;
  void signOut() override;
  [[nodiscard]] bool signedOutByPlayer() const override;
  void openWithAutomaticConflictResolution(const std::string& filename, SavedGameDataSource source,
                                           ConflictResolution resolution,
                                           OpenCallback callback) override;
  void readBinaryData(const SavedGameMetadata& game, ReadCallback callback) override;
  void commitUpdate(const SavedGameMetadata& game, const SavedGameMetadataUpdate& update,
                    std::vector<std::uint8_t> bytes, CommitCallback callback) override;
  void reportProgress(const std::string& id, double progress, ReportCallback callback) override;
  void loadAchievements(AchievementsCallback callback) override;

 private:
  struct Slot {
    std::vector<SlotVersion> versions;
    std::uint64_t revision = 0;
  };
  void deliver(Answer answer, std::function<void()> fn);

  mutable std::mutex mutex_;
  Answer silentSignIn_ = Answer::Success;
  Answer interactiveSignIn_ = Answer::Success;
  std::string authCode_ = "local-server-auth-code";
  SavedGameStatus openStatus_ = SavedGameStatus::Success;
  Answer openAnswer_ = Answer::Success;
  Answer readAnswer_ = Answer::Success;
  Answer commitAnswer_ = Answer::Success;
  Answer reportAnswer_ = Answer::Success;
  Answer achievementsAnswer_ = Answer::Success;
  std::set<std::string> rejected_;
  std::vector<std::string> unlocked_;
  std::map<std::string, Slot> slots_;
  std::chrono::milliseconds slowness_{20};
  GameServicesConfiguration configuration_;
  bool activated_ = false;
  bool signedIn_ = false;
  int silentSignIns_ = 0;
  int interactiveSignIns_ = 0;
  int opens_ = 0;
  int reads_ = 0;
  int commits_ = 0;
  int signOuts_ = 0;
  bool signedOutByPlayer_ = false;
  // Last: destroyed first, so queued callbacks finish while the state above still exists.
  Deliverer deliverer_;
};

/// The account of a run without a network: no remembered account (the silent sign-in fails);
/// an interactive sign-in makes an account in memory for the run.
[[nodiscard]] std::unique_ptr<LocalGameServices> makeOfflineGameServices();

}  // namespace mir

/*
 * Plays a game-services account whose sign-in, saved slots and achievements live in memory behind
 * one mutex. A request decides its result and changes the state while it holds the lock, then
 * passes a callback carrying that result to `deliver`, so later changes to the settings or the
 * account do not alter an answer already decided. Saved games go through an open first: the
 * metadata it hands out carries the open flag and session that reads and commits check. Sign-in is
 * checked at the open, not again by the read or commit.
 */
#include "platform/clients/local_game_services.h"

#include <algorithm>
#include <utility>

namespace mir {

GameServicesClient::~GameServicesClient() = default;

const char* savedGameStatusName(SavedGameStatus status) noexcept {
  switch (status) {
    case SavedGameStatus::Success:
      return "Success";
    case SavedGameStatus::AuthenticationError:
      return "AuthenticationError";
    case SavedGameStatus::TimeoutError:
      return "TimeoutError";
    case SavedGameStatus::InternalError:
      return "InternalError";
    case SavedGameStatus::BadInputError:
      return "BadInputError";
  }
  // Reached only by a value outside the named enumerators, which is then reported as an internal
  // error.
  return "InternalError";
}

LocalGameServices::LocalGameServices(Delivery delivery) : deliverer_(delivery) {}
LocalGameServices::~LocalGameServices() = default;

void LocalGameServices::setSilentSignIn(Answer answer) {
  std::lock_guard lock(mutex_);
  silentSignIn_ = answer;
}
void LocalGameServices::setInteractiveSignIn(Answer answer) {
  std::lock_guard lock(mutex_);
  interactiveSignIn_ = answer;
}
void LocalGameServices::setServerAuthCode(std::string code) {
  std::lock_guard lock(mutex_);
  authCode_ = std::move(code);
}
void LocalGameServices::setOpenStatus(SavedGameStatus status) {
  std::lock_guard lock(mutex_);
  openStatus_ = status;
}
void LocalGameServices::setReadAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  readAnswer_ = answer;
}
void LocalGameServices::setCommitAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  commitAnswer_ = answer;
}
void LocalGameServices::setReportAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  reportAnswer_ = answer;
}
void LocalGameServices::rejectAchievement(const std::string& id) {
  std::lock_guard lock(mutex_);
  rejected_.insert(id);
}
void LocalGameServices::setUnlocked(std::vector<std::string> ids) {
  std::lock_guard lock(mutex_);
  unlocked_ = std::move(ids);
}
void LocalGameServices::setAchievementsAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  achievementsAnswer_ = answer;
}
void LocalGameServices::setOpenAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  openAnswer_ = answer;
}
void LocalGameServices::setSlowness(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  slowness_ = delay;
}

// Appends instead of replacing, so two calls for one name leave two versions side by side until an
// open that succeeds reduces them to one. A name not seen before gets a new slot.
void LocalGameServices::storeVersion(const std::string& filename, SlotVersion version) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[filename];
  slot.versions.push_back(std::move(version));
  ++slot.revision;
}

std::vector<LocalGameServices::SlotVersion> LocalGameServices::versions(
    const std::string& filename) const {
  std::lock_guard lock(mutex_);
  // Looks the name up with `find`, because indexing the map would create a slot, which a query
  // must not do.
  const auto it = slots_.find(filename);
  return it == slots_.end() ? std::vector<SlotVersion>{} : it->second.versions;
}

std::vector<std::string> LocalGameServices::unlocked() const {
  std::lock_guard lock(mutex_);
  return unlocked_;
}

int LocalGameServices::silentSignIns() const {
  std::lock_guard lock(mutex_);
  return silentSignIns_;
}
int LocalGameServices::interactiveSignIns() const {
  std::lock_guard lock(mutex_);
  return interactiveSignIns_;
}
int LocalGameServices::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}
int LocalGameServices::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}
int LocalGameServices::commits() const {
  std::lock_guard lock(mutex_);
  return commits_;
}
int LocalGameServices::signOuts() const {
  std::lock_guard lock(mutex_);
  return signOuts_;
}
bool LocalGameServices::activated() const {
  std::lock_guard lock(mutex_);
  return activated_;
}
GameServicesConfiguration LocalGameServices::configuration() const {
  std::lock_guard lock(mutex_);
  return configuration_;
}

// Leaves the sign-in counts and the signed-out-by-player mark as they were. `localUserSignedIn`
// still answers false until `activate` has been called.
void LocalGameServices::signInNow() {
  std::lock_guard lock(mutex_);
  signedIn_ = true;
}

// Call this without holding `mutex_`. The delay is copied under the lock and the lock released
// before the hand-over, because a callback that runs at once may call back into this object, and
// locking a `std::mutex` twice on one thread is undefined behaviour.
void LocalGameServices::deliver(Answer answer, std::function<void()> fn) {
  std::chrono::milliseconds slowness;
  {
    std::lock_guard lock(mutex_);
    slowness = slowness_;
  }
  deliverAnswer(deliverer_, answer, slowness, std::move(fn));
}

void LocalGameServices::initialize(const GameServicesConfiguration& configuration) {
  std::lock_guard lock(mutex_);
  configuration_ = configuration;
}

void LocalGameServices::setDebugLog(bool /*enabled*/) {}

void LocalGameServices::activate() {
  std::lock_guard lock(mutex_);
  activated_ = true;
}

void LocalGameServices::authenticate(bool silent, SignInCallback callback) {
  bool success = false;
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    // The conditional yields the counter itself, not a copy, so the increment lands on the chosen
    // member.
    ++(silent ? silentSignIns_ : interactiveSignIns_);
    answer = silent ? silentSignIn_ : interactiveSignIn_;
    success = succeeds(answer);
    // A failed attempt leaves an earlier sign-in standing; only `signOut` clears the flag.
    if (success) signedIn_ = true;
    // Only an interactive sign-in withdraws the player's own sign-out. A silent one can sign in
    // again while `signedOutByPlayer` keeps answering true.
    if (success && !silent) signedOutByPlayer_ = false;
  }
  deliver(answer, [callback = std::move(callback), success] {
    if (callback) callback(success);
  });
}

bool LocalGameServices::localUserSignedIn() const {
  std::lock_guard lock(mutex_);
  return activated_ && signedIn_;
}

std::string LocalGameServices::serverAuthCode() const {
  std::lock_guard lock(mutex_);
  // Depends on the sign-in alone, unlike `localUserSignedIn`, which also wants activation.
  return signedIn_ ? authCode_ : std::string();
}

// Metadata opened earlier is not invalidated, so reads and commits that use it still work after
// this.
void LocalGameServices::signOut() {
  std::lock_guard lock(mutex_);
  ++signOuts_;
  signedIn_ = false;
  signedOutByPlayer_ = true;
}

bool LocalGameServices::signedOutByPlayer() const {
  std::lock_guard lock(mutex_);
  return signedOutByPlayer_;
}

void LocalGameServices::openWithAutomaticConflictResolution(const std::string& filename,
                                                            SavedGameDataSource /*source*/,
                                                            ConflictResolution resolution,
                                                            OpenCallback callback) {
  SavedGameStatus status = SavedGameStatus::Success;
  SavedGameMetadata game;
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    ++opens_;
    answer = openAnswer_;
    // The order matters: being signed out wins over any chosen answer, and the chosen open status
    // counts only when the answer is neither Failure nor Cancellation. BadBytes has no case of its
    // own here and gives the open status too.
    status = !signedIn_                       ? SavedGameStatus::AuthenticationError
             : answer == Answer::Failure      ? SavedGameStatus::InternalError
             : answer == Answer::Cancellation ? SavedGameStatus::TimeoutError
                                              : openStatus_;
    if (status == SavedGameStatus::Success) {
      // Opening an unknown name creates an empty slot at revision 0 and succeeds, so a first save
      // needs no separate creation step.
      Slot& slot = slots_[filename];
      if (slot.versions.size() > 1) {
        // Keep one version, as the service does before it hands the slot over.
        auto keep = slot.versions.end() - 1;  // the most recently saved
        // With play times 50, 90 and 70 in stored order, UseLongestPlaytime keeps 90, while any
        // other resolution keeps the last one, 70. On equal times `max_element` returns the first,
        // so the version stored earlier stays.
        if (resolution == ConflictResolution::UseLongestPlaytime) {
          keep = std::max_element(slot.versions.begin(), slot.versions.end(),
                                  [](const SlotVersion& a, const SlotVersion& b) {
                                    return a.totalTimePlayed < b.totalTimePlayed;
                                  });
        }
        // Copied out first, because `assign` replaces the elements that `keep` points into and
        // must not be given a reference to one of them.
        SlotVersion kept = *keep;
        slot.versions.assign(1, std::move(kept));
        // The revision moves only when a conflict was resolved. Two stored versions in a new slot
        // give revision 2, the open that merges them makes it 3, and a further open leaves it at
        // 3.
        ++slot.revision;
      }
      game.filename = filename;
      game.revision = slot.revision;
      game.isOpen = true;
      // Must not be empty: reads and commits reject metadata without a session as bad input.
      game.session = "local-session";
      if (!slot.versions.empty()) {
        game.totalTimePlayed = slot.versions.front().totalTimePlayed;
        game.description = slot.versions.front().description;
      }
    }
  }
  // `mutable` allows the captured metadata to be moved into the callback, so this function is good
  // for one run only.
  deliver(answer, [callback = std::move(callback), status, game = std::move(game)]() mutable {
    if (callback) callback(status, std::move(game));
  });
}

void LocalGameServices::readBinaryData(const SavedGameMetadata& game, ReadCallback callback) {
  SavedGameStatus status = SavedGameStatus::Success;
  std::vector<std::uint8_t> bytes;
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    ++reads_;
    answer = readAnswer_;
    // Tested before the chosen answer, so metadata that was not opened gets BadInputError even
    // when the answer is a failure.
    if (!game.isOpen || game.session.empty()) {
      status = SavedGameStatus::BadInputError;
    } else if (answer == Answer::Failure || answer == Answer::Cancellation) {
      status = SavedGameStatus::InternalError;
    } else if (answer == Answer::BadBytes) {
      // The status stays Success here, so the caller has to find out from the content that the
      // bytes are unusable.
      bytes = {0x4e, 0x6f, 0x74, 0x20, 0x61, 0x20, 0x72, 0x65, 0x63, 0x6f, 0x72, 0x64};
    } else {
      // Looks the slot up again by name, so the read sees what is stored now, not what was there
      // at the open. A missing or empty slot gives Success with no bytes.
      const auto it = slots_.find(game.filename);
      if (it != slots_.end() && !it->second.versions.empty())
        bytes = it->second.versions.front().bytes;
    }
  }
  deliver(answer, [callback = std::move(callback), status, bytes = std::move(bytes)]() mutable {
    if (callback) callback(status, std::move(bytes));
  });
}

void LocalGameServices::commitUpdate(const SavedGameMetadata& game,
                                     const SavedGameMetadataUpdate& update,
                                     std::vector<std::uint8_t> bytes, CommitCallback callback) {
  SavedGameStatus status = SavedGameStatus::Success;
  SavedGameMetadata written;
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    ++commits_;
    answer = commitAnswer_;
    if (!game.isOpen || game.session.empty()) {
      status = SavedGameStatus::BadInputError;
    } else if (!succeeds(answer)) {
      status = SavedGameStatus::InternalError;
    } else {
      // Replaces every version in the slot, including one stored after the open. The revision in
      // `game` is not compared with the slot's, so the latest commit wins.
      Slot& slot = slots_[game.filename];
      slot.versions.assign(1, SlotVersion{std::move(bytes), update.playedTime, update.description});
      ++slot.revision;
      // Starting from `game` keeps the open flag and session, so the returned metadata can be used
      // for another commit. If the slot was at revision 1, it comes back with revision 2.
      written = game;
      written.totalTimePlayed = update.playedTime;
      written.description = update.description;
      written.revision = slot.revision;
    }
  }
  deliver(answer, [callback = std::move(callback), status, written = std::move(written)]() mutable {
    if (callback) callback(status, std::move(written));
  });
}

void LocalGameServices::reportProgress(const std::string& id, double progress,
                                       ReportCallback callback) {
  bool success = false;
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    answer = reportAnswer_;
    success = activated_ && signedIn_ && succeeds(answer) && rejected_.count(id) == 0;
    // Progress below 100 can succeed without unlocking: 99.9 reports true and changes nothing,
    // while 100 adds the id. The search keeps a repeated report from listing it twice.
    if (success && progress >= 100.0 &&
        std::find(unlocked_.begin(), unlocked_.end(), id) == unlocked_.end())
      unlocked_.push_back(id);
  }
  deliver(answer, [callback = std::move(callback), success] {
    if (callback) callback(success);
  });
}

void LocalGameServices::loadAchievements(AchievementsCallback callback) {
  bool success = false;
  std::vector<AchievementEntry> list;
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    answer = achievementsAnswer_;
    success = signedIn_ && succeeds(answer);
    // Copies the ids under the lock, so the callback gets the list as it stood at the request. On
    // failure the list stays empty.
    if (success)
      for (const std::string& id : unlocked_) list.push_back(AchievementEntry{id, "", "", true});
  }
  deliver(answer, [callback = std::move(callback), success, list = std::move(list)]() mutable {
    if (callback) callback(success, std::move(list));
  });
}

std::unique_ptr<LocalGameServices> makeOfflineGameServices() {
  auto account = std::make_unique<LocalGameServices>(Delivery::Inline);
  // Only the silent answer is changed; the interactive one keeps its default of Success, so the
  // player can still sign in.
  account->setSilentSignIn(Answer::Failure);
  return account;
}

}  // namespace mir

/*
 * Serves sign-in, a saved-game slot, achievements and player reports by sending HTTP requests for
 * the shared server account. Calls that cannot be sent are refused at once; the others answer
 * through a callback or promise in the request's continuation. Opening the slot caches its bytes
 * and version, reading serves that cache, and a commit is sent on condition that the server still
 * has the opened version. Sign-in flags and the cache sit in a block under one mutex, which
 * continuations hold weakly. A 401 on a slot or report request makes the account forget the token
 * that was used.
 */
#include "platform/clients/server_game_services.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/engine/files.h"

namespace mir {
namespace {

/// A header's whole decimal number (an ETag's quotes are dropped); nullopt otherwise.
std::optional<std::uint64_t> headerNumber(std::string text) {
  // Both quotes must be there to be dropped: "12" in quotes reads as 12, while W/"12" keeps its
  // letter and is refused below.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  // Nineteen digits stay below 10^19, which an unsigned 64-bit integer can hold, so the loop needs
  // no overflow check.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::vector<std::uint8_t> bytesOf(const std::string& body) {
  return std::vector<std::uint8_t>(body.begin(), body.end());
}

// The path depends on the player alone. The file name given to an open is carried in the metadata
// but does not select a slot.
std::string slotPath(const ServerCredentials& c) {
  return "/v1/players/" + c.playerId + "/saved-game";
}

/// The metadata of a slot answer (200, or 409 with the current slot).
SavedGameMetadata metadataOf(const HttpResponse& r, const std::string& filename,
                             const std::string& token) {
  SavedGameMetadata game;
  game.filename = filename;
  game.isOpen = true;
  // The token doubles as the session, and commitUpdate compares it with the account's current
  // token to see that the slot still belongs to the same account.
  game.session = token;
  // A missing or unreadable ETag counts as revision 0, the number an empty slot has too.
  game.revision = headerNumber(r.header("etag")).value_or(0);
  game.totalTimePlayed = std::chrono::seconds(
      static_cast<std::int64_t>(headerNumber(r.header("x-played-seconds")).value_or(0)));
  game.description = r.header("x-description");
  return game;
}

}  // namespace

/// What the account keeps between calls; callbacks hold it weakly.
struct ServerGameServices::Shared {
  // Guards the fields below. The two helper methods do not lock, so their callers must already
  // hold it.
  std::mutex mutex;
  bool activated = false;
  bool signedIn = false;
  // Set once by the constructor. The file's existence is the whole message; its contents are not
  // used. Empty means the choice is kept in memory only.
  std::filesystem::path signedOutFile;
  bool signedOutInMemory = false;
  /// The bytes of the version last opened, so a read needs no second download.
  std::uint64_t openedRevision = 0;
  std::vector<std::uint8_t> openedBytes;
  // Tells "nothing opened yet" from an opened empty slot, since both have revision 0 and no bytes.
  bool haveOpened = false;

  // With a path the file decides, so the choice outlasts the run; the memory flag counts only
  // without one.
  [[nodiscard]] bool signedOutChosen() const {
    if (signedOutFile.empty()) return signedOutInMemory;
    std::error_code ec;
    return std::filesystem::exists(signedOutFile, ec);
  }
  void chooseSignedOut(bool out) {
    signedOutInMemory = out;
    if (signedOutFile.empty()) return;
    std::error_code ec;
    if (out) {
      if (signedOutFile.has_parent_path()) makeOwnerOnlyFolders(signedOutFile.parent_path(), ec);
      std::string unused;
      // A marker that can already be read is left as it is; otherwise one is created and closed
      // with nothing written to it.
      if (!readFile(signedOutFile, unused)) {
        if (std::FILE* f = openOwnerOnlyFile(signedOutFile, false)) std::fclose(f);
      }
    } else {
      std::filesystem::remove(signedOutFile, ec);
    }
  }
};

ServerGameServices::ServerGameServices(std::shared_ptr<HttpClient> http,
                                       std::shared_ptr<ServerAccount> account,
                                       std::filesystem::path signedOutFile)
    : http_(std::move(http)), account_(std::move(account)), shared_(std::make_shared<Shared>()) {
  shared_->signedOutFile = std::move(signedOutFile);
}

ServerGameServices::~ServerGameServices() = default;

bool ServerGameServices::validAchievementId(const std::string& id) noexcept {
  // Accepts 1 to 128 characters. The ranges are compared directly instead of with isalnum, so the
  // result does not depend on the locale.
  if (id.empty() || id.size() > 128) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string ServerGameServices::headerSafeDescription(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would be dropped by the
    // control-character test without this cast.
    const auto u = static_cast<unsigned char>(c);
    // A carriage return or line feed would end the header line early, so control characters are
    // left out, tabs included.
    if (u < 0x20 || u == 0x7f) continue;
    out += c;
  }
  if (out.size() > 512) {
    // The byte at 512 is the first one cut off. If a three-byte character fills 511 to 513, that
    // byte is a continuation, so the cut moves to 511 and the whole character goes. If a character
    // starts at 512, the cut stays there.
    std::size_t cut = 512;
    // Do not end inside a UTF-8 character: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

void ServerGameServices::initialize(const GameServicesConfiguration& /*configuration*/) {}
void ServerGameServices::setDebugLog(bool /*enabled*/) {}

// localUserSignedIn and reportProgress need this flag as well as a sign-in; opening the slot and
// loading achievements look at the sign-in only.
void ServerGameServices::activate() {
  std::lock_guard lock(shared_->mutex);
  shared_->activated = true;
}

// The silent form decides from what is stored and sends nothing. The other form goes through
// ensure, which may create an account, and on success it also lifts an earlier choice to stay
// signed out.
void ServerGameServices::authenticate(bool silent, SignInCallback callback) {
  if (!callback) callback = [](bool) {};
  if (silent) {
    bool success = false;
    {
      // current takes the account's mutex while this one is held, so the order is this mutex
      // first, then the account's. Code that holds the account's mutex must not wait for this one.
      std::lock_guard lock(shared_->mutex);
      success = account_ && account_->current().has_value() && !shared_->signedOutChosen();
      if (success) shared_->signedIn = true;
    }
    // Called after the lock's scope has ended, because the callback may ask localUserSignedIn,
    // which locks the same non-recursive mutex.
    callback(success);
    return;
  }
  if (!account_) {
    callback(false);
    return;
  }
  std::weak_ptr<Shared> weak = shared_;
  account_->ensure().then([weak, callback](const Task<ServerCredentials>& task) {
    const bool success = task.isCompleted();
    if (auto shared = weak.lock(); shared && success) {
      std::lock_guard lock(shared->mutex);
      shared->signedIn = true;
      // Without this the marker would remain and the next silent sign-in would fail.
      shared->chooseSignedOut(false);
    }
    callback(success);
  });
}

bool ServerGameServices::localUserSignedIn() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->activated && shared_->signedIn;
}

// The code is the account's token itself, or empty when not signed in. It has the form
// signInWithCredentialAsync expects as a secret, since that call sends the secret as a bearer
// token.
std::string ServerGameServices::serverAuthCode() const {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->signedIn) return {};
  }
  const auto credentials = account_ ? account_->current() : std::nullopt;
  return credentials ? credentials->token : std::string();
}

bool ServerGameServices::signedOutByPlayer() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->signedOutChosen();
}

// The account keeps its credentials, so signing in again later gives the same player instead of a
// new one. Only the flag and the recorded choice change.
void ServerGameServices::signOut() {
  std::lock_guard lock(shared_->mutex);
  shared_->signedIn = false;
  shared_->chooseSignedOut(true);
}

// Source and resolution are ignored. Opening just takes the server's current version; a conflict
// shows up at commit and is settled in sendCommit.
void ServerGameServices::openWithAutomaticConflictResolution(const std::string& filename,
                                                             SavedGameDataSource /*source*/,
                                                             ConflictResolution /*resolution*/,
                                                             OpenCallback callback) {
  std::optional<ServerCredentials> credentials;
  {
    std::lock_guard lock(shared_->mutex);
    // The credentials are copied out, so the request is built and sent without holding the lock.
    if (shared_->signedIn && account_) credentials = account_->current();
  }
  if (!credentials || !http_) {
    callback(SavedGameStatus::AuthenticationError, {});
    return;
  }
  HttpRequest request;
  request.method = "GET";
  request.path = slotPath(*credentials);
  request.headers.emplace_back("Authorization", credentials->bearer());
  request.idempotent = true;
  std::weak_ptr<Shared> weak = shared_;
  // Only weak handles ride along: the last owner of the HTTP client must never be its worker.
  std::weak_ptr<ServerAccount> account = account_;
  const std::string token = credentials->token;
  http_->send(std::move(request))
      .then([weak, account, token, filename, callback](const Task<HttpResponse>& task) {
        // A cancelled and a faulted request are both reported as TimeoutError; statuses below come
        // from real answers.
        if (!task.isCompleted()) return callback(SavedGameStatus::TimeoutError, {});
        const HttpResponse& r = task.result();
        if (r.status == 401) {
          // Names the token this request used, so an account renewed in the meantime is kept. The
          // call comes before the shared mutex is taken.
          if (auto owner = account.lock()) owner->forget(token);
          if (auto shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            shared->signedIn = false;
          }
          return callback(SavedGameStatus::AuthenticationError, {});
        }
        // Unlike a 401, this leaves both the token and the signed-in flag in place.
        if (r.status == 403) return callback(SavedGameStatus::AuthenticationError, {});
        if (r.status != 200 && r.status != 404) return callback(SavedGameStatus::InternalError, {});
        SavedGameMetadata game;
        std::vector<std::uint8_t> bytes;
        if (r.status == 200) {
          game = metadataOf(r, filename, token);
          bytes = bytesOf(r.body);
        } else {  // Never written: an empty slot at version 0.
          game.filename = filename;
          game.isOpen = true;
          game.session = token;
        }
        if (auto shared = weak.lock()) {
          std::lock_guard lock(shared->mutex);
          // The cache holds one opened version, and a later open replaces it. It is filled before
          // the callback runs, so the callback may read the slot straight away.
          shared->openedRevision = game.revision;
          shared->openedBytes = std::move(bytes);
          shared->haveOpened = true;
        }
        callback(SavedGameStatus::Success, std::move(game));
      });
}

void ServerGameServices::readBinaryData(const SavedGameMetadata& game, ReadCallback callback) {
  if (!game.isOpen || game.session.empty()) return callback(SavedGameStatus::BadInputError, {});
  std::lock_guard lock(shared_->mutex);
  // Example: after opens at revision 4 and then 5, metadata from the first open no longer matches
  // and is refused, so bytes of 5 are not passed off as 4.
  if (!shared_->haveOpened || shared_->openedRevision != game.revision) {
    // Another open came between: the bytes of this version are gone; open again.
    return callback(SavedGameStatus::BadInputError, {});
  }
  // Copied, not moved, so the same version can be read again.
  std::vector<std::uint8_t> bytes = shared_->openedBytes;
  callback(SavedGameStatus::Success, std::move(bytes));
}

namespace {

// What one commit needs until its callback runs. Continuations share ownership of it, so a second
// attempt reuses the same body and the job does not depend on the services object that started it.
struct CommitJob {
  // Weak: the job lives in continuations on the HTTP worker, which must not end the client.
  std::weak_ptr<HttpClient> http;
  std::weak_ptr<ServerAccount> account;
  std::string path;
  std::string token;
  // The metadata as opened; it is the base of the metadata handed back on success.
  SavedGameMetadata game;
  SavedGameMetadataUpdate update;
  std::string body;
  GameServicesClient::CommitCallback callback;
};

// Sends one PUT that applies only if the server still has `revision`. Example: the slot was opened
// at 4 and another device has written 5, so If-Match "4" answers 409. If that slot has 300 seconds
// played and this save 360, a second PUT goes out with "5" and `mayRetry` false. With 500 seconds
// on the server, nothing more is sent and the caller gets InternalError.
void sendCommit(const std::shared_ptr<CommitJob>& job, std::uint64_t revision, bool mayRetry) {
  HttpRequest request;
  request.method = "PUT";
  request.path = job->path;
  request.body = job->body;
  request.idempotent = true;  // conditional on the version: a second copy changes nothing new
  request.headers.emplace_back("Authorization", "Bearer " + job->token);
  request.headers.emplace_back("Content-Type", "application/octet-stream");
  request.headers.emplace_back("If-Match", "\"" + std::to_string(revision) + "\"");
  // Fractions of a second are cut, so 59.9 seconds are sent as 59. A negative time becomes 0,
  // because headerNumber reads digits only and would refuse a minus sign.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(job->update.playedTime).count();
  request.headers.emplace_back("X-Played-Seconds", std::to_string(seconds < 0 ? 0 : seconds));
  request.headers.emplace_back("X-Description",
                               ServerGameServices::headerSafeDescription(job->update.description));
  const std::shared_ptr<HttpClient> http = job->http.lock();
  if (!http) return job->callback(SavedGameStatus::TimeoutError, {});
  http->send(std::move(request)).then([job, mayRetry](const Task<HttpResponse>& task) {
    if (!task.isCompleted()) return job->callback(SavedGameStatus::TimeoutError, {});
    const HttpResponse& r = task.result();
    if (r.status == 200) {
      SavedGameMetadata written = job->game;
      // A 200 is a success whatever the body holds. Without an unsigned "version" in it, the
      // metadata keeps the revision it was opened with.
      const nlohmann::json answer = nlohmann::json::parse(r.body, nullptr, false);
      if (answer.is_object() && answer.contains("version") &&
          answer["version"].is_number_unsigned())
        written.revision = answer["version"].get<std::uint64_t>();
      written.totalTimePlayed = job->update.playedTime;
      // The caller gets its own description back, not the filtered and shortened one that went
      // into the header.
      written.description = job->update.description;
      return job->callback(SavedGameStatus::Success, std::move(written));
    }
    if (r.status == 409) {
      // Another device wrote meanwhile. The longer played time wins: a newer slot that was
      // played longer is kept, otherwise this write goes over it once.
      const SavedGameMetadata current = metadataOf(r, job->game.filename, job->token);
      // Equal times count in favour of this write. Passing false limits a commit to two requests,
      // so devices writing in turn cannot keep it looping.
      if (mayRetry && current.totalTimePlayed <= job->update.playedTime)
        return sendCommit(job, current.revision, false);
      return job->callback(SavedGameStatus::InternalError, {});
    }
    if (r.status == 401) {
      if (auto account = job->account.lock()) account->forget(job->token);
      return job->callback(SavedGameStatus::AuthenticationError, {});
    }
    if (r.status == 403) return job->callback(SavedGameStatus::AuthenticationError, {});
    if (r.status == 400 || r.status == 413)
      return job->callback(SavedGameStatus::BadInputError, {});
    job->callback(SavedGameStatus::InternalError, {});
  });
}

}  // namespace

void ServerGameServices::commitUpdate(const SavedGameMetadata& game,
                                      const SavedGameMetadataUpdate& update,
                                      std::vector<std::uint8_t> bytes, CommitCallback callback) {
  // The session the slot was opened with: a write asked for before a sign-out still lands.
  const auto credentials = account_ ? account_->current() : std::nullopt;
  // A token that differs from the session means the account changed since the open, so the write
  // would go to another player's slot. Problems with the slot or empty bytes answer BadInputError;
  // when those are in order, a missing client or account answers AuthenticationError.
  if (!game.isOpen || game.session.empty() || bytes.empty() || !http_ || !credentials ||
      credentials->token != game.session)
    return callback(game.isOpen && !game.session.empty() && !bytes.empty()
                        ? SavedGameStatus::AuthenticationError
                        : SavedGameStatus::BadInputError,
                    {});
  auto job = std::make_shared<CommitJob>();
  job->http = http_;
  job->account = account_;
  job->path = slotPath(*credentials);
  job->token = game.session;
  job->game = game;
  job->update = update;
  job->body.assign(bytes.begin(), bytes.end());
  job->callback = std::move(callback);
  // The first attempt expects the version that was opened and may be repeated once.
  sendCommit(job, game.revision, true);
}

void ServerGameServices::reportProgress(const std::string& id, double progress,
                                        ReportCallback callback) {
  std::optional<ServerCredentials> credentials;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->activated && shared_->signedIn && account_) credentials = account_->current();
  }
  // Identifiers go into the path: anything but the server's characters is refused here.
  if (!credentials || !http_ || !validAchievementId(id)) return callback(false);
  // Stands after the checks, so 50.0 answers true only for a signed-in player and a valid id;
  // 100.0 and above go to the server.
  if (progress < 100.0) return callback(true);  // the server keeps unlocks only
  HttpRequest request;
  request.method = "POST";
  request.path = "/v1/players/" + credentials->playerId + "/achievements/" + id;
  request.headers.emplace_back("Authorization", credentials->bearer());
  request.idempotent = true;  // a repeat unlock changes nothing
  http_->send(std::move(request)).then([callback](const Task<HttpResponse>& task) {
    // Both statuses count as success, so a repeated unlock may be answered differently from a
    // first one.
    callback(task.isCompleted() && (task.result().status == 200 || task.result().status == 201));
  });
}

void ServerGameServices::loadAchievements(AchievementsCallback callback) {
  std::optional<ServerCredentials> credentials;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->signedIn && account_) credentials = account_->current();
  }
  if (!credentials || !http_) return callback(false, {});
  HttpRequest request;
  request.method = "GET";
  request.path = "/v1/players/" + credentials->playerId + "/achievements";
  request.headers.emplace_back("Authorization", credentials->bearer());
  request.idempotent = true;
  http_->send(std::move(request)).then([callback](const Task<HttpResponse>& task) {
    if (!task.isCompleted() || task.result().status != 200) return callback(false, {});
    const nlohmann::json answer = nlohmann::json::parse(task.result().body, nullptr, false);
    // The order matters: on a const JSON object, operator[] with a missing key is undefined, so
    // contains has to come first.
    if (!answer.is_object() || !answer.contains("achievements") ||
        !answer["achievements"].is_array())
      return callback(false, {});
    std::vector<AchievementEntry> list;
    // An entry without a text id is skipped and the rest still arrive. An empty array is a success
    // with an empty list.
    for (const nlohmann::json& entry : answer["achievements"])
      if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
        list.push_back(AchievementEntry{entry["id"].get<std::string>(), "", "", true});
    callback(true, std::move(list));
  });
}

// ---- authentication -----------------------------------------------------------------------

ServerAuth::ServerAuth(std::shared_ptr<HttpClient> http, std::shared_ptr<ServerAccount> account)
    : http_(std::move(http)), account_(std::move(account)) {}

// Tests the credential by reading the stored player's achievements with the secret as bearer
// token. A 200 is taken as acceptance and the list itself is not used. Credentials must already be
// stored, since this call does not sign in through the account.
Task<AuthUser> ServerAuth::signInWithCredentialAsync(const AuthCredential& credential) {
  const auto credentials = account_ ? account_->current() : std::nullopt;
  if (!http_ || !credentials) return Task<AuthUser>::fromFault("no account on the server");
  if (credential.secret.empty()) return Task<AuthUser>::fromFault("an empty credential");
  HttpRequest request;
  request.method = "GET";
  request.path = "/v1/players/" + credentials->playerId + "/achievements";
  request.headers.emplace_back("Authorization", "Bearer " + credential.secret);
  request.idempotent = true;
  Promise<AuthUser> promise;
  const std::string playerId = credentials->playerId;
  // The handle is copied so that the continuation can set the flag without touching this object,
  // which may be gone by then.
  auto signedIn = signedIn_;
  http_->send(std::move(request))
      .then([promise, playerId, signedIn](const Task<HttpResponse>& task) mutable {
        // The cast gives each return the type void, so the early returns agree whatever the
        // promise's methods return.
        if (task.isCancelled()) return (void)promise.cancel();
        if (task.isFaulted()) return (void)promise.fault(task.error());
        if (task.result().status != 200)
          return (void)promise.fault("the server refused the credential (HTTP " +
                                     std::to_string(task.result().status) + ")");
        // Set before the promise completes, so that code waiting on the task already finds the
        // flag raised.
        signedIn->store(true);
        promise.complete(AuthUser{playerId, ""});
      });
  return promise.task();
}

// ---- reports --------------------------------------------------------------------------------

ServerReports::ServerReports(std::shared_ptr<HttpClient> http,
                             std::shared_ptr<ServerAccount> account)
    : http_(std::move(http)), account_(std::move(account)) {}

void ServerReports::setDatabaseUrl(const std::string& /*url*/) {
  // The reports go to the game server the run was given.
}

// The path must have exactly two parts, but its key is not sent: the JSON text goes out unchanged
// as the request body.
Task<void> ServerReports::setRawJson(const std::vector<std::string>& path,
                                     const std::string& json) {
  if (path.size() != 2 || path[0] != "UsersReports")
    return Task<void>::fromFault("the server keeps only UsersReports/<key>");
  if (!http_ || !account_) return Task<void>::fromFault("no server");
  Promise<void> promise;
  std::weak_ptr<HttpClient> weakHttp = http_;
  std::weak_ptr<ServerAccount> account = account_;
  // Works in two steps on one promise: the outer continuation settles it when no account can be
  // had, the inner one once the server has answered. A player without an account gets one here
  // first.
  account_->ensure().then(
      [promise, weakHttp, account, json](const Task<ServerCredentials>& signedIn) mutable {
        if (signedIn.isCancelled()) return (void)promise.cancel();
        if (signedIn.isFaulted()) return (void)promise.fault(signedIn.error());
        const ServerCredentials credentials = signedIn.result();
        // The client may have been destroyed while the sign-in ran; the report is then cancelled,
        // not sent.
        const std::shared_ptr<HttpClient> http = weakHttp.lock();
        if (!http) return (void)promise.cancel();
        HttpRequest request;
        request.method = "POST";
        request.path = "/v1/reports";
        request.body = json;
        request.headers.emplace_back("Authorization", credentials.bearer());
        request.headers.emplace_back("Content-Type", "application/json");
        request.idempotent = false;  // a second copy would be a second report
        http->send(std::move(request))
            .then([promise, account,
                   token = credentials.token](const Task<HttpResponse>& task) mutable {
              if (task.isCancelled()) return (void)promise.cancel();
              if (task.isFaulted()) return (void)promise.fault(task.error());
              const long status = task.result().status;
              if (status == 201 || status == 200) return (void)promise.complete();
              // Forgetting the token does not save this report: the code goes on to the fault
              // below, and a new call would sign in afresh.
              if (status == 401)
                if (auto owner = account.lock()) owner->forget(token);
              promise.fault("the server refused the report (HTTP " + std::to_string(status) + ")");
            });
      });
  return promise.task();
}

}  // namespace mir

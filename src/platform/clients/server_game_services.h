#pragma once
// The game-services account, the authentication client and the problem-report database on the
// game's own server (docs/server-api.md): the player's account there, its saved-game slot, its
// achievements and POST /v1/reports.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clients/auth_client.h"
#include "platform/clients/cloud_database.h"
#include "platform/clients/game_services_client.h"
#include "platform/clients/http_client.h"
#include "platform/clients/server_account.h"

namespace mir {

/// The account on the server. Signing in is having the server account's credentials: a
/// silent sign-in takes the stored ones (unless the player signed out), an interactive one
/// makes an account when there is none. Signing out keeps the credentials (a lost token cannot
/// be recovered) and remembers the choice in `signedOutFile`, so the next start stays signed
/// out. The saved game is GET/PUT of the player's slot, written only over the version that was
/// opened; achievements are the player's unlocks. Callbacks arrive on the HTTP worker thread.
class ServerGameServices final : public GameServicesClient {
 public:
  /// `signedOutFile` "" keeps the signed-out choice in memory.
  ServerGameServices(std::shared_ptr<HttpClient> http, std::shared_ptr<ServerAccount> account,
                     std::filesystem::path signedOutFile);
  ~ServerGameServices() override;

  void initialize(const GameServicesConfiguration& configuration) override;
  void setDebugLog(bool enabled) override;
  void activate() override;
  void authenticate(bool silent, SignInCallback callback) override;
  [[nodiscard]] bool localUserSignedIn() const override;
  /// The player's token: the authentication client proves the account with it.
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

  /// An achievement identifier the server takes in its path: 1 to 128 letters, digits, "_",
  /// "." or "-".
  [[nodiscard]] static bool validAchievementId(const std::string& id) noexcept;
  /// A description the server takes: control characters dropped, at most 512 bytes (cut at a
  /// character boundary).
  [[nodiscard]] static std::string headerSafeDescription(const std::string& text);

 private:
  struct Shared;
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<ServerAccount> account_;
  std::shared_ptr<Shared> shared_;
};

/// The authentication client on the server: a credential is the player's token, proven by a
/// call only that player may make.
class ServerAuth final : public AuthClient {
 public:
  ServerAuth(std::shared_ptr<HttpClient> http, std::shared_ptr<ServerAccount> account);
  Task<AuthUser> signInWithCredentialAsync(const AuthCredential& credential) override;
  void signOut() override { signedIn_->store(false); }
  [[nodiscard]] bool signedIn() const override { return signedIn_->load(); }

 private:
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<ServerAccount> account_;
  std::shared_ptr<std::atomic<bool>> signedIn_ = std::make_shared<std::atomic<bool>>(false);
};

/// The problem-report database on the server: a value set under "UsersReports/<key>" is
/// posted to /v1/reports with the player's token (an account is made when there is none).
/// Other paths are refused. A report is not idempotent, so it is not retried.
class ServerReports final : public CloudDatabase {
 public:
  ServerReports(std::shared_ptr<HttpClient> http, std::shared_ptr<ServerAccount> account);
  void setDatabaseUrl(const std::string& url) override;
  Task<void> setRawJson(const std::vector<std::string>& path, const std::string& json) override;

 private:
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<ServerAccount> account_;
};

}  // namespace mir

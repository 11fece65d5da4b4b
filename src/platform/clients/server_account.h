#pragma once
// The game's account on its own server: the player id and token every player call carries.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clients/http_client.h"
#include "platform/tasks/task.h"

namespace mir {

/// A player id and its token (the token is a secret: never log or show it).
struct ServerCredentials {
  std::string playerId;
  std::string token;

  /// The Authorization header value: "Bearer <token>".
  [[nodiscard]] std::string bearer() const { return "Bearer " + token; }
};

/// The account every server client of a run shares. `ensure()` answers the stored credentials,
/// or signs in once (POST /v1/players, an anonymous account) when there are none; concurrent
/// callers share that one sign-in. The credentials are kept in `file` (readable by the owner
/// only), so a later run is the same player. A call answered 401 means the server no longer
/// knows the token: `forget()` it, and the next `ensure()` makes a new account. Thread-safe.
class ServerAccount {
 public:
  /// `file` "" keeps the credentials in memory only.
  ServerAccount(std::shared_ptr<HttpClient> http, std::filesystem::path file);

  /// The credentials, signing in first when there are none. Faults when the server cannot be
  /// reached or answers something else than an account.
  Task<ServerCredentials> ensure();
  /// The stored credentials, if any (no sign-in).
  [[nodiscard]] std::optional<ServerCredentials> current() const;
  /// Drops the credentials (file too) when they still are `stale` (the token a 401 refused).
  void forget(const std::string& staleToken);

  /// Reads credentials from a file written by `store`; nullopt when absent or damaged.
  static std::optional<ServerCredentials> load(const std::filesystem::path& file);
  /// Writes credentials for the owner only (mode 0600), atomically.
  static bool store(const std::filesystem::path& file, const ServerCredentials& credentials);

 private:
  struct State {
    std::mutex mutex;
    std::optional<ServerCredentials> credentials;
    std::optional<Task<ServerCredentials>> signingIn;
  };
  std::shared_ptr<HttpClient> http_;
  const std::filesystem::path file_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace mir

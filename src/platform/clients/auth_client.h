#pragma once
// The authentication client: signs the player into the project's own account service with a
// credential from the game-services account.

#include <string>

#include "platform/tasks/task.h"

namespace mir {

/// A credential for the authentication client. Holds a secret: never log it.
struct AuthCredential {
  std::string provider;
  std::string secret;
};

/// The credential made from a game-services server auth code.
[[nodiscard]] inline AuthCredential gameServicesCredential(std::string serverAuthCode) {
  return AuthCredential{"gameservices", std::move(serverAuthCode)};
}

/// The user the authentication client signed in.
struct AuthUser {
  std::string uid;
  std::string displayName;
};

/// The authentication client. Its tasks settle on whatever thread it chooses.
class AuthClient {
 public:
  virtual ~AuthClient();
  /// Signs in with `credential`: completes with the user, faults with a message, or is
  /// cancelled.
  virtual Task<AuthUser> signInWithCredentialAsync(const AuthCredential& credential) = 0;
  /// Signs out (nothing when signed out).
  virtual void signOut() = 0;
  /// True while a user is signed in. Safe from any thread.
  [[nodiscard]] virtual bool signedIn() const = 0;

 protected:
  AuthClient() = default;
  AuthClient(const AuthClient&) = default;
  AuthClient& operator=(const AuthClient&) = default;
};

}  // namespace mir

#pragma once
// The in-process stand-in of the authentication client.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/clients/auth_client.h"
#include "platform/clients/delivery.h"
#include "platform/clients/stand_in.h"
#include "platform/clients/stand_in_answer.h"

namespace mir {

/// Signs in any non-empty credential with the answer a test chooses; the task settles through
/// the `Deliverer` policy.
class LocalAuth final : public AuthClient {
 public:
  explicit LocalAuth(Delivery delivery = Delivery::Inline);
  ~LocalAuth() override;

  /// Success (and Slowness, late) completes with a user; Failure and BadBytes fault with
  /// `faultText()`; Cancellation cancels.
  void setAnswer(Answer answer);
  void setSlowness(std::chrono::milliseconds delay);
  /// The fault message of a failed sign-in.
  [[nodiscard]] static const char* faultText() noexcept { return "the credential was refused"; }
  /// Sign-ins asked for, and sign-outs.
  [[nodiscard]] int signIns() const noexcept { return signIns_.load(); }
  [[nodiscard]] int signOuts() const noexcept { return signOuts_.load(); }
  /// The secret of the last credential (tests check it is the code they gave).
  [[nodiscard]] std::string lastSecret() const;
  [[nodiscard]] Deliverer& deliverer() noexcept { return deliverer_; }

  Task<AuthUser> signInWithCredentialAsync(const AuthCredential& credential) override;
  void signOut() override;
  [[nodiscard]] bool signedIn() const override { return signedIn_.load(); }

 private:
  mutable std::mutex mutex_;
  Answer answer_ = Answer::Success;
  std::chrono::milliseconds slowness_{20};
  std::string lastSecret_;
  std::atomic<int> signIns_{0};
  std::atomic<int> signOuts_{0};
  std::atomic<bool> signedIn_{false};
  Deliverer deliverer_;
};

}  // namespace mir

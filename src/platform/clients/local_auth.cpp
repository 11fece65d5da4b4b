/*
 * Settles sign-ins with a preset answer instead of checking the credential against an account. The
 * answer, delay and last secret are guarded by one mutex, and each sign-in copies what it needs
 * before handing its outcome to the deliverer.
 */
#include "platform/clients/local_auth.h"

#include <utility>

namespace mir {

AuthClient::~AuthClient() = default;

LocalAuth::LocalAuth(Delivery delivery) : deliverer_(delivery) {}
LocalAuth::~LocalAuth() = default;

void LocalAuth::setAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
}

void LocalAuth::setSlowness(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  slowness_ = delay;
}

std::string LocalAuth::lastSecret() const {
  std::lock_guard lock(mutex_);
  return lastSecret_;
}

Task<AuthUser> LocalAuth::signInWithCredentialAsync(const AuthCredential& credential) {
  ++signIns_;
  Answer answer;
  std::chrono::milliseconds slowness;
  {
    std::lock_guard lock(mutex_);
    // An empty secret fails whatever answer is set. Copying under the lock means a later setAnswer
    // doesn't change this sign-in.
    answer = credential.secret.empty() ? Answer::Failure : answer_;
    slowness = slowness_;
    lastSecret_ = credential.secret;
  }
  Promise<AuthUser> promise;
  // Slowness succeeds like Success, and BadBytes faults like Failure. A fault or cancellation
  // leaves an earlier signed-in state as it was.
  deliverAnswer(deliverer_, answer, slowness, [this, promise, answer]() mutable {
    switch (answer) {
      case Answer::Success:
      case Answer::Slowness:
        signedIn_ = true;
        promise.complete(AuthUser{"local-user", "Local player"});
        break;
      case Answer::Failure:
      case Answer::BadBytes:
        promise.fault(faultText());
        break;
      case Answer::Cancellation:
        promise.cancel();
        break;
    }
  });
  return promise.task();
}

void LocalAuth::signOut() {
  ++signOuts_;
  signedIn_ = false;
}

}  // namespace mir

#pragma once
// Delivering one answer of a stand-in that keeps an answer per kind of request (the account,
// the push and deep-link clients, the database): slow answers wait on the delivering thread.

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "platform/clients/delivery.h"
#include "platform/clients/stand_in.h"

namespace mir {

/// True for the answers that end as a success (a slow answer is a late success).
[[nodiscard]] inline bool succeeds(Answer answer) noexcept {
  return answer == Answer::Success || answer == Answer::Slowness;
}

/// Hands `fn` back through `deliverer`; for `Answer::Slowness` it first waits `slowness` on the
/// delivering thread (the caller's with Inline delivery).
inline void deliverAnswer(Deliverer& deliverer, Answer answer, std::chrono::milliseconds slowness,
                          std::function<void()> fn) {
  if (answer == Answer::Slowness) {
    deliverer.deliver([slowness, fn = std::move(fn)] {
      std::this_thread::sleep_for(slowness);
      fn();
    });
    return;
  }
  deliverer.deliver(std::move(fn));
}

}  // namespace mir

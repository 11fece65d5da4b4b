#pragma once
// The pattern of every in-process client stand-in: a script of answers (success, failure,
// cancellation, slowness, bad bytes) handed back through a Deliverer policy.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/clients/delivery.h"
#include "platform/tasks/task.h"

namespace mir {

/// How a stand-in answers its next request: each case a real online service can produce.
enum class Answer {
  Success,       ///< The request succeeds with the stand-in's data.
  Failure,       ///< The service reports an error (the task faults).
  Cancellation,  ///< The request is cancelled before it finishes (the task is cancelled).
  Slowness,      ///< Success, but only after `StandInScript::slowness` has passed.
  BadBytes,      ///< The service answers with bytes that do not decode.
};

/// The text of an answer, for test names and log lines.
[[nodiscard]] const char* answerName(Answer answer) noexcept;

/// What a stand-in client answers and how the answer travels back. Tests set the answers; the
/// stand-in takes one per request (`next()`), then hands its callback to `deliver()`.
/// Thread-safe: requests may come from any thread, answers are set from the test's thread.
class StandInScript {
 public:
  explicit StandInScript(Delivery policy) : deliverer_(policy) {}

  /// Every request from now on gets `answer` (after any queued ones).
  void answerAlways(Answer answer) {
    std::lock_guard lock(mutex_);
    always_ = answer;
  }
  /// The next request gets `answer`; queued answers are used in order before the standing one.
  void answerNext(Answer answer) {
    std::lock_guard lock(mutex_);
    queued_.push_back(answer);
  }
  /// How long a slow answer takes (real time, on the delivering thread).
  void setSlowness(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    slowness_ = delay;
  }

  /// Takes the answer for one request and counts the request.
  [[nodiscard]] Answer next() {
    requests_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    if (queued_.empty()) return always_;
    const Answer answer = queued_.front();
    queued_.pop_front();
    return answer;
  }

  /// Hands `fn` back through the delivery policy; a slow answer first waits its delay on the
  /// delivering thread (never on the thread that made the request, unless the policy is
  /// Inline).
  void deliver(Answer answer, std::function<void()> fn) {
    if (answer == Answer::Slowness) {
      std::chrono::milliseconds delay;
      {
        std::lock_guard lock(mutex_);
        delay = slowness_;
      }
      deliverer_.deliver([delay, fn = std::move(fn)] {
        std::this_thread::sleep_for(delay);
        fn();
      });
      return;
    }
    deliverer_.deliver(std::move(fn));
  }

  /// Settles `promise` as `answer` says: Success and Slowness complete it with `value()`,
  /// Failure faults it with `failure`, Cancellation cancels it, BadBytes faults it with
  /// "bad bytes: " and `failure`.
  template <typename T, typename MakeValue>
  void settle(Answer answer, Promise<T> promise, MakeValue value, std::string failure) {
    deliver(answer,
            [answer, promise, value = std::move(value), failure = std::move(failure)]() mutable {
              switch (answer) {
                case Answer::Success:
                case Answer::Slowness:
                  if constexpr (std::is_void_v<T>) {
                    value();
                    promise.complete();
                  } else {
                    promise.complete(value());
                  }
                  break;
                case Answer::Failure:
                  promise.fault(failure);
                  break;
                case Answer::Cancellation:
                  promise.cancel();
                  break;
                case Answer::BadBytes:
                  promise.fault("bad bytes: " + failure);
                  break;
              }
            });
  }

  /// The delivery of the answers (tests call `deliverPending()` / `waitIdle()` on it).
  [[nodiscard]] Deliverer& deliverer() noexcept { return deliverer_; }
  /// Requests answered so far.
  [[nodiscard]] std::size_t requests() const noexcept {
    return requests_.load(std::memory_order_relaxed);
  }

 private:
  mutable std::mutex mutex_;
  Answer always_ = Answer::Success;
  std::deque<Answer> queued_;
  std::chrono::milliseconds slowness_{20};
  std::atomic<std::size_t> requests_{0};
  Deliverer deliverer_;  // Last: its worker joins before the script's state goes.
};

}  // namespace mir

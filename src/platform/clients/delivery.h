#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mir {

/// How a local client stand-in hands its callbacks back, so tests can cover each case a real
/// online service may produce.
enum class Delivery {
  Inline,        ///< At once, on the thread that made the request.
  WorkerThread,  ///< Later, on a background thread.
  Manual,        ///< Only when the test calls `Deliverer::deliverPending()`.
};

/// Delivers callbacks according to a `Delivery` policy. With `WorkerThread` it owns one
/// background thread that runs callbacks one at a time in the order they were delivered.
class Deliverer {
 public:
  /// A deliverer with the given policy; starts the worker thread for `WorkerThread`.
  explicit Deliverer(Delivery policy);
  /// Runs the callbacks already queued for the worker, then joins it. Manual callbacks that
  /// were never delivered are dropped. Must not run on the worker thread itself.
  ~Deliverer();

  Deliverer(const Deliverer&) = delete;
  Deliverer& operator=(const Deliverer&) = delete;

  /// The policy given at construction.
  [[nodiscard]] Delivery policy() const noexcept { return policy_; }

  /// Delivers `fn`: runs it now (Inline), queues it for the worker (WorkerThread) or holds it
  /// for `deliverPending()` (Manual). Safe to call from any thread, also from a callback.
  /// A callback must not throw: on the worker thread that would end the program.
  void deliver(std::function<void()> fn);

  /// Manual: runs, in order and on the calling thread, the callbacks held before this call
  /// began (ones delivered meanwhile wait for the next call), and returns how many ran.
  /// Other policies: returns 0.
  std::size_t deliverPending();

  /// Number of callbacks held for `deliverPending()` or waiting for the worker.
  [[nodiscard]] std::size_t pending() const;

  /// WorkerThread: blocks until the worker has run every queued callback and is idle. Other
  /// policies: returns at once. Must not be called from the worker thread.
  void waitIdle();

 private:
  void runWorker();

  const Delivery policy_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  ///< Signals the worker: new work or stopping.
  std::condition_variable idle_;  ///< Signals `waitIdle()`: the worker finished a callback.
  std::deque<std::function<void()>> queue_;
  bool busy_ = false;      ///< The worker is running a callback.
  bool stopping_ = false;  ///< The destructor has begun.
  std::thread worker_;
};

}  // namespace mir

#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/tasks/executor.h"

namespace mir {

/// Work waiting for the main thread. Any thread may post; the engine drains the queue once per
/// frame on the main thread (also at time scale 0). This is how a client callback that arrives
/// on another thread hands its work to the game's code.
class MainThreadQueue final : public Executor {
 public:
  MainThreadQueue() = default;
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  /// Queues `fn` for the next drain. Safe to call from any thread, also from inside a drain.
  void post(std::function<void()> fn) override;

  /// Runs, in posting order, everything posted before this call began, and returns how many
  /// ran. Work posted while draining waits for the next drain, so a callback that re-posts
  /// itself runs once per drain. Call on the main thread only. If a callback throws, the ones
  /// after it stay queued (ahead of newer work) and the exception propagates.
  std::size_t drain();

  /// Number of callbacks waiting for a drain.
  [[nodiscard]] std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> queue_;
};

}  // namespace mir

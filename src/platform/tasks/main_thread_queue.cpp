/*
 * Collects callbacks under a mutex and runs them in batches outside it.
 */
#include "platform/tasks/main_thread_queue.h"

#include <iterator>
#include <utility>

namespace mir {

void MainThreadQueue::post(std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(fn));
}

std::size_t MainThreadQueue::drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Callbacks run after the lock is released, so they can post without deadlocking.
    batch.swap(queue_);
  }
  std::size_t ran = 0;
  try {
    for (; ran < batch.size(); ++ran) batch[ran]();
  } catch (...) {
    // Keep the callbacks that did not run, ahead of anything posted meanwhile.
    std::lock_guard lock(mutex_);
    // The thrower is dropped: if the second of three throws, ran is 1 and only the third is
    // requeued.
    auto notRun = batch.begin() + static_cast<std::ptrdiff_t>(ran) + 1;
    queue_.insert(queue_.begin(), std::make_move_iterator(notRun),
                  std::make_move_iterator(batch.end()));
    throw;
  }
  return ran;
}

std::size_t MainThreadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace mir

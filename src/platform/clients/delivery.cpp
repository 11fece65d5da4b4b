/*
 * Runs callbacks inline, on one worker thread, or on request, as the policy set at construction
 * says. The queue and both flags share one mutex, which is released while callbacks run, so a
 * callback may itself call deliver. The destructor raises the stop flag, and the worker exits once
 * it then finds the queue empty.
 */
#include "platform/clients/delivery.h"

#include <utility>

namespace mir {

Deliverer::Deliverer(Delivery policy) : policy_(policy) {
  if (policy_ == Delivery::WorkerThread) worker_ = std::thread([this] { runWorker(); });
}

Deliverer::~Deliverer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void Deliverer::deliver(std::function<void()> fn) {
  if (!fn) return;
  if (policy_ == Delivery::Inline) {
    fn();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  if (policy_ == Delivery::WorkerThread) wake_.notify_one();
}

std::size_t Deliverer::deliverPending() {
  if (policy_ != Delivery::Manual) return 0;
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
  }
  for (auto& fn : batch) fn();
  return batch.size();
}

std::size_t Deliverer::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void Deliverer::waitIdle() {
  if (policy_ != Delivery::WorkerThread) return;
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void Deliverer::runWorker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // Stopping, and the queued work is finished.
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    // Set before the lock is released; otherwise waitIdle could see an empty queue and return
    // while this callback still runs.
    busy_ = true;
    lock.unlock();
    fn();
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}

}  // namespace mir

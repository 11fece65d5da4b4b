#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/tasks/executor.h"

namespace mir {

/// Where an asynchronous operation stands. Every state but Running is final.
enum class TaskStatus { Running, Completed, Faulted, Cancelled };

template <typename T>
class Task;
template <typename T>
class Promise;

namespace detail {

/// What a task holds when it completes; `Task<void>` holds nothing.
template <typename T>
using TaskValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

/// State shared by a promise and every handle to its task.
template <typename T>
struct TaskShared {
  std::mutex mutex;
  TaskStatus status = TaskStatus::Running;
  std::optional<TaskValue<T>> value;
  std::string error;
  std::vector<std::function<void(const Task<T>&)>> continuations;
};

}  // namespace detail

/// A shared handle to the result of an asynchronous operation. Copies refer to the same
/// operation. All members are safe to call from any thread. The operation is settled through
/// its `Promise`; only the first settlement counts.
template <typename T>
class Task {
 public:
  /// The value a completed task holds (`std::monostate` for `Task<void>`).
  using Value = detail::TaskValue<T>;
  /// A continuation: receives the finished task.
  using Continuation = std::function<void(const Task&)>;

  /// An empty handle, attached to no operation: it reports Running, never finishes, and
  /// drops continuations. `valid()` tells it apart.
  Task() = default;

  /// A task that has already completed with `value`.
  static Task fromResult(Value value) requires(!std::is_void_v<T>) {
    Promise<T> promise;
    promise.complete(std::move(value));
    return promise.task();
  }

  /// A `Task<void>` that has already completed.
  static Task fromResult() requires std::is_void_v<T> {
    Promise<T> promise;
    promise.complete();
    return promise.task();
  }

  /// A task that has already faulted with `message`.
  static Task fromFault(std::string message) {
    Promise<T> promise;
    promise.fault(std::move(message));
    return promise.task();
  }

  /// A task that has already been cancelled.
  static Task fromCancelled() {
    Promise<T> promise;
    promise.cancel();
    return promise.task();
  }

  /// True when the handle is attached to an operation (not default-constructed).
  [[nodiscard]] bool valid() const noexcept { return state_ != nullptr; }

  /// The current state.
  [[nodiscard]] TaskStatus status() const {
    if (!state_) return TaskStatus::Running;
    std::lock_guard lock(state_->mutex);
    return state_->status;
  }

  /// True once the task has completed, faulted or been cancelled.
  [[nodiscard]] bool isDone() const { return status() != TaskStatus::Running; }
  /// True when the task completed with a result.
  [[nodiscard]] bool isCompleted() const { return status() == TaskStatus::Completed; }
  /// True when the task faulted; `error()` says why.
  [[nodiscard]] bool isFaulted() const { return status() == TaskStatus::Faulted; }
  /// True when the task was cancelled.
  [[nodiscard]] bool isCancelled() const { return status() == TaskStatus::Cancelled; }

  /// The result. Precondition: `isCompleted()`; otherwise throws `std::logic_error`. The
  /// reference stays valid while any handle to this task exists.
  [[nodiscard]] const Value& result() const requires(!std::is_void_v<T>) {
    if (!isCompleted()) throw std::logic_error("Task::result() on a task that has not completed");
    return *state_->value;  // Never written again once completed.
  }

  /// The fault message; empty unless the task faulted.
  [[nodiscard]] std::string error() const {
    if (!state_) return {};
    std::lock_guard lock(state_->mutex);
    return state_->error;
  }

  /// Runs `fn(task)` once the task finishes: on the thread that settles it, or at once on the
  /// calling thread when it has already finished. Continuations added before settlement run in
  /// the order they were added.
  void then(Continuation fn) const {
    if (!state_ || !fn) return;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->status == TaskStatus::Running) {
        state_->continuations.push_back(std::move(fn));
        return;
      }
    }
    fn(*this);
  }

  /// Posts `fn(task)` to `executor` once the task finishes (also when it has already
  /// finished). `executor` must outlive the task's settlement.
  void then(Executor& executor, Continuation fn) const {
    if (!fn) return;
    then([&executor, fn = std::move(fn)](const Task& task) {
      executor.post([fn, task] { fn(task); });
    });
  }

 private:
  friend class Promise<T>;
  explicit Task(std::shared_ptr<detail::TaskShared<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::TaskShared<T>> state_;
};

/// The producing side of a `Task`: settles it once, by completing, faulting or cancelling it.
/// Copies settle the same task. If no copy ever settles it, the task stays Running.
template <typename T>
class Promise {
 public:
  /// The value the task completes with (`std::monostate` for `void`).
  using Value = detail::TaskValue<T>;

  /// A promise with a fresh, running task.
  Promise() : state_(std::make_shared<detail::TaskShared<T>>()) {}

  /// The task this promise settles.
  [[nodiscard]] Task<T> task() const { return Task<T>(state_); }

  /// Completes the task with `value`. Returns false (and changes nothing) when already settled.
  bool complete(Value value) requires(!std::is_void_v<T>) {
    return settle(TaskStatus::Completed, std::move(value), {});
  }

  /// Completes a `Task<void>`. Returns false when already settled.
  bool complete() requires std::is_void_v<T> {
    return settle(TaskStatus::Completed, std::monostate{}, {});
  }

  /// Faults the task with `message`. Returns false when already settled.
  bool fault(std::string message) {
    return settle(TaskStatus::Faulted, std::nullopt, std::move(message));
  }

  /// Cancels the task. Returns false when already settled.
  bool cancel() { return settle(TaskStatus::Cancelled, std::nullopt, {}); }

 private:
  bool settle(TaskStatus status, std::optional<Value> value, std::string error) {
    std::vector<typename Task<T>::Continuation> continuations;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->status != TaskStatus::Running) return false;
      state_->status = status;
      state_->value = std::move(value);
      state_->error = std::move(error);
      continuations.swap(state_->continuations);
    }
    // Outside the lock, so a continuation may query the task or add further continuations.
    const Task<T> task(state_);
    for (auto& fn : continuations) fn(task);
    return true;
  }

  std::shared_ptr<detail::TaskShared<T>> state_;
};

}  // namespace mir

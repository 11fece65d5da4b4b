#pragma once
// Resumable routines: C++20 coroutines owned by a component.
//
//   mir::Routine Enemy::DieCo() {
//     co_await mir::WaitSeconds{1.5f};   // game seconds: frozen while the time scale is 0
//     co_await mir::NextFrame{};         // the next frame, also at time scale 0
//     co_await mir::WaitUntil{[&] { return op->isDone(); }};
//   }
//
// A routine runs at once up to its first wait when started; afterwards it resumes after the
// frame steps. It stops when its owner is removed, hidden or disabled.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/portable/coroutine.h"

namespace mir {

class Engine;

/// Identifies a started routine, for stopping it.
struct RoutineId {
  std::uint64_t value = 0;
  bool operator==(const RoutineId&) const = default;
};

/// The return type of a routine coroutine.
class Routine {
 public:
  enum class Wait { None, Seconds, NextFrame, Until };

  struct promise_type {
    Engine* engine = nullptr;
    Wait wait = Wait::None;
    double until = 0.0;           // game-clock time (Seconds)
    std::uint64_t frame = 0;      // frame number when the wait began (NextFrame)
    std::function<bool()> ready;  // condition (Until)

    Routine get_return_object() {
      return Routine(coroutine_handle<promise_type>::from_promise(*this));
    }
    suspend_always initial_suspend() noexcept { return {}; }
    suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };
  using Handle = coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      handle_ = o.handle_;
      o.handle_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  /// Hands the coroutine over to the scheduler.
  [[nodiscard]] Handle release() noexcept {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  void reset() noexcept {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

/// Waits `seconds` of game time (scaled; does not pass while the time scale is 0).
struct WaitSeconds {
  float seconds = 0.0f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

/// Waits for the next frame (frames run also at time scale 0).
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

/// Waits until a condition holds, tested once per frame (for example an operation being done).
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return condition && condition(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

}  // namespace mir

/*
 * Stores in the coroutine's promise what a suspended routine waits for, and logs exceptions that
 * escape a routine. Each await_suspend sets the wait kind and the value needed to test it; nothing
 * here resumes the handle.
 */
#include "platform/engine/routine.h"

#include <exception>
#include <string>

#include "platform/engine/engine.h"

namespace mir {

void Routine::promise_type::unhandled_exception() noexcept {
  // A routine that throws ends there; the game keeps running.
  if (engine == nullptr) return;
  try {
    // Rethrows the exception in flight so the handlers below can tell its type.
    throw;
  } catch (const std::exception& e) {
    engine->log().error(std::string("routine ended by an error: ") + e.what());
  } catch (...) {
    engine->log().error("routine ended by an error");
  }
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = Routine::Wait::Seconds;
  // An absolute deadline: at clock 10.0, a wait of 1.5 stores 11.5.
  p.until =
      (p.engine != nullptr ? p.engine->clock().timeSeconds() : 0.0) + static_cast<double>(seconds);
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = Routine::Wait::NextFrame;
  p.frame = p.engine != nullptr ? p.engine->clock().frameCount() : 0;
}

void WaitUntil::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.wait = Routine::Wait::Until;
  p.ready = condition;
}

}  // namespace mir

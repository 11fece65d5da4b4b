/*
 * Calls posted work inline, so its exceptions reach the caller.
 */
#include "platform/tasks/executor.h"

namespace mir {

Executor::~Executor() = default;

void InlineExecutor::post(std::function<void()> fn) {
  if (fn) fn();
}

}  // namespace mir

#pragma once

#include <functional>

namespace mir {

/// Something that runs posted work: at once, later on a given thread, or on a worker.
class Executor {
 public:
  virtual ~Executor();

  /// Schedules `fn` to run. When and on which thread it runs is up to the executor.
  virtual void post(std::function<void()> fn) = 0;
};

/// Runs posted work at once, on the posting thread, before `post` returns.
class InlineExecutor final : public Executor {
 public:
  /// Runs `fn` now.
  void post(std::function<void()> fn) override;
};

}  // namespace mir

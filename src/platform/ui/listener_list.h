#pragma once
// An ordered list of listeners, as buttons keep for clicks, presses and releases.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace mir {

/// Listeners called in the order they were added. A listener may clear the list or add to it
/// while the list is being invoked: the invocation goes on over the listeners it started with,
/// and the change applies from the next invocation.
class ListenerList {
 public:
  using Listener = std::function<void()>;

  /// Adds `listener` after the ones already there (an empty function is ignored).
  void add(Listener listener) {
    if (listener) listeners_.push_back(std::move(listener));
  }
  /// Removes every listener.
  void clear() noexcept { listeners_.clear(); }
  /// Number of listeners.
  [[nodiscard]] std::size_t size() const noexcept { return listeners_.size(); }
  /// True when there is no listener.
  [[nodiscard]] bool empty() const noexcept { return listeners_.empty(); }
  /// Calls every listener, in order, over a copy of the list taken before the first call.
  void invoke() const {
    const std::vector<Listener> calls = listeners_;
    for (const Listener& call : calls) call();
  }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace mir

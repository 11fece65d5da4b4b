#pragma once
// SIGTERM and SIGINT ask a running game to quit the way closing its window does: the backend
// stops at the end of the frame, and the caller's quit runs the quit steps (the quit save).
// The request is the one piece of process-wide state a signal handler can reach.

namespace mir {

/// Installs the handlers. A second signal of the same kind ends the process the usual way, so a
/// stuck run can still be stopped.
void installQuitSignalHandlers();
/// True once SIGTERM or SIGINT arrived after `installQuitSignalHandlers`.
[[nodiscard]] bool quitSignalled() noexcept;
/// The signal that asked to quit, or 0.
[[nodiscard]] int quitSignal() noexcept;

}  // namespace mir

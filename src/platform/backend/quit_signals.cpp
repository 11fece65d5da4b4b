/*
 * A signal only stores its number in one variable; the running loop polls it between frames.
 */
#include "platform/backend/quit_signals.h"

#include <csignal>

namespace mir {

namespace {

// The type the C and C++ standards let a handler write while other code reads it.
volatile std::sig_atomic_t gQuitSignal = 0;

extern "C" void onQuitSignal(int signal) {
  gQuitSignal = signal;
}

}  // namespace

void installQuitSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND);  // the next one of the kind ends the process
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool quitSignalled() noexcept {
  return gQuitSignal != 0;
}

int quitSignal() noexcept {
  return static_cast<int>(gQuitSignal);
}

}  // namespace mir

/*
 * Drives the engine one frame at a time: input is posted, the engine runs, the frame is recorded,
 * then drawn. `run` repeats this until a limit or a stop.
 */
#include "platform/backend/backend.h"

#include <cmath>

#include "platform/backend/quit_signals.h"
#include "platform/backend/replay.h"
#include "platform/engine/engine.h"

namespace mir {

bool Backend::step() {
  if (engine_.hasQuit() || quitSignalled()) return false;
  if (!pollInput()) return false;
  return runFrame(nextFrameSeconds());
}

bool Backend::runFrame(double seconds) {
  if (engine_.hasQuit()) return false;
  engine_.frame(seconds);
  // Rounded per frame to whole nanoseconds: 1/60 s adds 16,666,667.
  realNs_ += std::llround(seconds * 1e9);
  if (recorder_ != nullptr) recorder_->frame(seconds);
  draw();
  return !engine_.hasQuit();
}

std::int64_t Backend::run(RunLimits limits) {
  std::int64_t frames = 0;
  const std::int64_t startNs = realNs_;
  const std::int64_t limitNs = std::llround(limits.realSeconds * 1e9);
  while (limits.frames < 0 || frames < limits.frames) {
    if (limits.realSeconds >= 0.0 && realNs_ - startNs >= limitNs) break;
    // A false `step` may come before a frame or after the one that quit, so the clock tells
    // whether to count it.
    const std::uint64_t before = engine_.clock().frameCount();
    const bool goOn = step();
    if (engine_.clock().frameCount() != before) ++frames;
    if (!goOn) break;
  }
  return frames;
}

}  // namespace mir

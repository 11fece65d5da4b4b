#pragma once
// The narrow interface every backend offers the command: gather input, time a frame, draw.
// The engine runs the frame in between. The headless backend is a backend like the window one,
// only without a window: its frames have a fixed real length, so its runs repeat exactly.

#include <cstdint>

namespace mir {

class Engine;
class ReplayRecorder;

/// When a run stops: after `frames` frames, or once the real time of the frames run reaches
/// `realSeconds`, whichever comes first. A negative limit does not apply.
struct RunLimits {
  std::int64_t frames = -1;
  double realSeconds = -1.0;
};

/// Drives an engine: input in, frames, pictures out.
class Backend {
 public:
  /// A backend for `engine`, which must outlive it.
  explicit Backend(Engine& engine) : engine_(engine) {}
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  /// The driven engine.
  [[nodiscard]] Engine& engine() const noexcept { return engine_; }

  /// Posts the input that arrived since the last frame to the engine, so it runs in the input
  /// phase of the next frame. False when the user asked to close.
  virtual bool pollInput() = 0;
  /// The real length in seconds of the frame about to run (a window waits here to pace frames).
  virtual double nextFrameSeconds() = 0;
  /// Draws the engine's current state.
  virtual void draw() = 0;

  /// One frame: input, the engine's frame, drawing. False when the run should stop (the user
  /// closed the window or the engine quit); then no frame ran.
  bool step();
  /// One frame of `seconds` real seconds without asking for input or a pace (the start-up
  /// frame, a replay's frames): the engine's frame and drawing. False once the engine quit.
  bool runFrame(double seconds);
  /// Runs frames until a limit is reached or `step` returns false; returns the frames run.
  std::int64_t run(RunLimits limits);
  /// Real seconds of the frames run so far by this backend.
  [[nodiscard]] double realSecondsRun() const noexcept {
    return static_cast<double>(realNs_) * 1e-9;
  }

  /// Writes down every frame and every input this backend posts from now on (null: stops).
  void record(ReplayRecorder* recorder) noexcept { recorder_ = recorder; }
  [[nodiscard]] ReplayRecorder* recorder() const noexcept { return recorder_; }

 protected:
  Engine& engine_;

 private:
  std::int64_t realNs_ = 0;  // whole nanoseconds, as the engine's clock counts
  ReplayRecorder* recorder_ = nullptr;
};

}  // namespace mir

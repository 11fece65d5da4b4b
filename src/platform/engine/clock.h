#pragma once
// Game time. Counted in whole nanoseconds so that headless runs are exactly repeatable.

#include <cstdint>

namespace mir {

/// The game clock, the frame length and the time scale.
class Clock {
 public:
  /// Game clock in seconds: scaled time since the application started, constant through a
  /// frame; inside a physics step it is that step's own time. Scene loads never reset it.
  [[nodiscard]] float time() const noexcept { return static_cast<float>(timeSeconds()); }
  /// The same, as a double.
  [[nodiscard]] double timeSeconds() const noexcept {
    return static_cast<double>(inStep_ ? stepNs_ : frameNs_) * 1e-9;
  }
  /// Frame length in game seconds (real frame time x scale; 0 while paused). Inside a physics
  /// step: the fixed step length.
  [[nodiscard]] float deltaTime() const noexcept {
    return inStep_ ? stepSeconds() : static_cast<float>(static_cast<double>(frameDeltaNs_) * 1e-9);
  }
  /// The fixed physics step length in seconds (unscaled).
  [[nodiscard]] float stepSeconds() const noexcept {
    return static_cast<float>(static_cast<double>(stepLengthNs_) * 1e-9);
  }
  [[nodiscard]] float timeScale() const noexcept { return timeScale_; }
  /// Sets the time scale (0 pauses game time, physics and timed routines; negative counts as 0).
  void setTimeScale(float scale) noexcept { timeScale_ = scale < 0.0f ? 0.0f : scale; }
  /// Frames run so far.
  [[nodiscard]] std::uint64_t frameCount() const noexcept { return frameCount_; }
  /// Real (unscaled) seconds since start.
  [[nodiscard]] double realTime() const noexcept { return static_cast<double>(realNs_) * 1e-9; }
  /// True while physics steps run.
  [[nodiscard]] bool inPhysicsStep() const noexcept { return inStep_; }

 private:
  friend class Engine;
  std::int64_t frameNs_ = 0;
  std::int64_t stepNs_ = 0;
  std::int64_t frameDeltaNs_ = 0;
  std::int64_t stepLengthNs_ = 20'000'000;
  std::int64_t accumulatorNs_ = 0;
  std::int64_t realNs_ = 0;
  std::uint64_t frameCount_ = 0;
  float timeScale_ = 1.0f;
  bool inStep_ = false;
};

}  // namespace mir

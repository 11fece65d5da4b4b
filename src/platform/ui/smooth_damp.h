#pragma once
// Smoothing of a point toward a goal: a critically damped spring, as the camera follow uses.

#include <limits>

#include "platform/engine/math.h"

namespace mir {

/// Moves `current` one step of `deltaTime` seconds toward `target` along a critically damped
/// spring that settles in about `smoothTime` seconds. `velocity` is the spring's velocity, kept
/// by the caller between steps and updated here. The change per step is limited so that the
/// speed stays under `maxSpeed` (units per second). The result never passes the target on any
/// axis. `deltaTime` 0 (or less) returns `current` and leaves `velocity` as it is.
[[nodiscard]] Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime,
                              float deltaTime,
                              float maxSpeed = std::numeric_limits<float>::infinity());

/// The same spring on one number.
[[nodiscard]] float smoothDamp(float current, float target, float& velocity, float smoothTime,
                               float deltaTime,
                               float maxSpeed = std::numeric_limits<float>::infinity());

}  // namespace mir

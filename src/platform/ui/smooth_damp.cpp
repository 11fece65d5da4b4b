#include "platform/ui/smooth_damp.h"

#include <algorithm>
#include <cmath>

namespace mir {

// The spring: x'' = -w^2 x - 2 w x', with x the offset from the goal and w = 2 / smoothTime
// (critical damping: no oscillation, the fastest settling without one). Its exact solution
// from offset x0 and velocity v0 after t seconds is
//   x(t) = (x0 + (v0 + w x0) t) e^(-w t)
//   v(t) = (v0 - w (v0 + w x0) t) e^(-w t)
// e^(-u) is approximated by 1 / (1 + u + 0.48 u^2 + 0.235 u^3): within a few tenths of a percent
// for the usual step sizes, positive and falling for every u >= 0, so large steps stay stable.

namespace {

float decay(float u) {
  return 1.0f / (1.0f + u + 0.48f * u * u + 0.235f * u * u * u);
}

struct Step {
  float omega;
  float dt;
  float exp;
};

Step makeStep(float smoothTime, float deltaTime) {
  const float st = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / st;
  return {omega, deltaTime, decay(omega * deltaTime)};
}

// One axis of the spring from offset `change` to the goal `goal`; writes the new velocity.
float advance(const Step& s, float goal, float change, float& velocity) {
  const float temp = (velocity + s.omega * change) * s.dt;
  velocity = (velocity - s.omega * temp) * s.exp;
  return goal + (change + temp) * s.exp;
}

// Stops at the target on an axis where the step reached or passed it. Reaching it exactly
// also stops the velocity, or the next step would carry on past it from there.
void noOvershoot(float from, float target, float& out, float& velocity) {
  if (from != target && (target - from) * (out - target) >= 0.0f) {
    out = target;
    velocity = 0.0f;
  }
}

}  // namespace

Vec3 smoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime,
                float maxSpeed) {
  if (!(deltaTime > 0.0f)) return current;
  const Step s = makeStep(smoothTime, deltaTime);
  Vec3 change = current - target;
  const float maxChange = std::max(0.0f, maxSpeed) * std::max(0.0001f, smoothTime);
  const float length = change.length();
  if (length > maxChange && length > 0.0f) change = change * (maxChange / length);
  const Vec3 goal = current - change;
  Vec3 out{advance(s, goal.x, change.x, velocity.x), advance(s, goal.y, change.y, velocity.y),
           advance(s, goal.z, change.z, velocity.z)};
  noOvershoot(current.x, target.x, out.x, velocity.x);
  noOvershoot(current.y, target.y, out.y, velocity.y);
  noOvershoot(current.z, target.z, out.z, velocity.z);
  return out;
}

float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
  if (!(deltaTime > 0.0f)) return current;
  const Step s = makeStep(smoothTime, deltaTime);
  const float maxChange = std::max(0.0f, maxSpeed) * std::max(0.0001f, smoothTime);
  const float change = std::clamp(current - target, -maxChange, maxChange);
  float out = advance(s, current - change, change, velocity);
  noOvershoot(current, target, out, velocity);
  return out;
}

}  // namespace mir

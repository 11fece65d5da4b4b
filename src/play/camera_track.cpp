#include "play/camera_track.h"

#include <algorithm>

#include "platform/ui/smooth_damp.h"
#include "play/play_common.h"

namespace {

/// How far inside the view's edges a cut keeps the target, as a share of the half view.
constexpr float kCutInsideShare = 0.5f;

/// One axis of a cut: the centre of the view where the follow settles (target plus offset),
/// held between the ends of the band as the follow holds it, then moved only as far as needed
/// to keep the target within `reach` of the centre.
float cutAxis(float target, mir::Vec2 band, float offset, float reach) {
  float centre = target + offset;
  centre = std::min(centre, band.y + offset);
  centre = std::max(centre, band.x + offset);
  return std::clamp(centre, target - reach, target + reach);
}

}  // namespace

void CameraTrack::onStart() {
  mainCam = object().get<mir::Camera>();
}

void CameraTrack::onPhysicsStep() {
  if (cutPending) {
    if (cutToTarget()) cutPending = false;
    return;
  }
  updateCameraPosition();
}

void CameraTrack::updateCameraPosition() {
  if (!target) {
    target = engine().findWithTag("PlayerCamTarget");
    return;
  }
  const mir::Camera* cam = mainCam.get();
  if (cam == nullptr) {
    log(playlog::kNullError);
    return;
  }
  const mir::Vec3 t = target->position();
  const mir::Vec3 v = cam->worldToViewport(t);
  const mir::Vec3 d = t - cam->viewportToWorld({0.5f, 0.5f, v.z});
  float dx = 0.0f;
  if (levelXMax.x < t.x && t.x < levelXMax.y) dx = d.x + Offset.x;
  float dy = 0.0f;
  if (CamYMax.x < t.y && t.y < CamYMax.y) dy = d.y + Offset.y;
  mir::Object& self = object();
  const mir::Vec3 at = self.position();
  const mir::Vec3 goal = at + mir::Vec3{dx, dy, d.z};
  self.setPosition(mir::smoothDamp(at, goal, velocity, dampTime, deltaTime()));
}

bool CameraTrack::cutToTarget() {
  if (!target) target = engine().findWithTag("PlayerCamTarget");
  if (!target) return false;
  const mir::Camera* cam = mainCam.get();
  if (cam == nullptr) {
    log(playlog::kNullError);
    return false;
  }
  const mir::Vec3 t = target->position();
  const float depth = cam->worldToViewport(t).z;
  const mir::Vec3 centre = cam->viewportToWorld({0.5f, 0.5f, depth});
  const mir::Vec3 corner = cam->viewportToWorld({1.0f, 1.0f, depth});
  const float x = cutAxis(t.x, levelXMax, Offset.x, (corner.x - centre.x) * kCutInsideShare);
  const float y = cutAxis(t.y, CamYMax, Offset.y, (corner.y - centre.y) * kCutInsideShare);
  mir::Object& self = object();
  self.setPosition(self.position() + mir::Vec3{x - centre.x, y - centre.y, 0.0f});
  velocity = {};
  return true;
}

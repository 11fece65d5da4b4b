#include "play/camera_track.h"

#include "platform/ui/smooth_damp.h"
#include "play/play_common.h"

void CameraTrack::onStart() {
  mainCam = object().get<mir::Camera>();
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

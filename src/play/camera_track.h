#pragma once
// The camera follow: eases the camera so that its target comes to the centre of the view,
// shifted by an offset, on each axis only while the target lies inside that axis's band.

#include "platform/engine/engine.h"
#include "platform/ui/camera.h"

/// On the level scene's camera. Once per physics step it moves the camera one smoothing step.
class CameraTrack : public mir::Component {
  MIR_COMPONENT(CameraTrack)
 public:
  /// Smooth time of the follow, in seconds.
  float dampTime = 0.15f;

 private:
  /// The smoothing's velocity, carried from step to step.
  mir::Vec3 velocity;
  /// The point that the camera follows; looked up by the tag "PlayerCamTarget" while missing.
  mir::Ref<mir::Object> target;
  /// The camera on the same object.
  mir::Ref<mir::Camera> mainCam;
  /// The target was moved away at once (a revive): the next step cuts to it.
  bool cutPending = false;

 public:
  /// The follow band in x: x is its lower end, y its upper end (open interval).
  mir::Vec2 levelXMax;
  /// The follow band in y: x is its lower end, y its upper end (open interval).
  mir::Vec2 CamYMax;
  /// Added to the goal on each axis while the target is inside that axis's band.
  mir::Vec2 Offset;

  /// Sets the authored target (the editor's reference); null leaves it to the tag lookup.
  void setTarget(mir::Object* object) { target = object; }

  void onStart() override;
  /// A follow step, or the cut that a revive asked for.
  void onPhysicsStep() override;
  /// One follow step. The first call without a target only finds it.
  void updateCameraPosition();
  /// The target has been put somewhere else at once (the heroine revived at her respawn point):
  /// the next physics step cuts the view to it instead of easing over from where it was.
  void cutToTargetNextStep() { cutPending = true; }
  /// Puts the camera where the follow would hold it for the target, held at the bands' ends the
  /// way the follow stops there, yet never so far that the target leaves the middle half of the
  /// view, and stops the smoothing. False without a target or camera.
  bool cutToTarget();
};

#pragma once
// The heroine's health bar on the in-level UI.

#include "platform/engine/engine.h"
#include "platform/ui/slider.h"

class Player;

/// Shows a fraction of health on the slider of its own scene object.
class HealthBar : public mir::Component {
  MIR_COMPONENT(HealthBar)
 public:
  /// The heroine (authored; no behaviour reads it).
  mir::Ref<Player> player;
  /// The slider on the same scene object, looked up when the component starts.
  mir::Ref<mir::Slider> healthSlider;

  void onStart() override;
  /// Shows `value` (a fraction from 0 to 1) on the slider.
  void SetSliderValue(float value);
};

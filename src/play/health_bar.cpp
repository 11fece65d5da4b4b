/*
 * Finds the slider at start and passes health fractions to it.
 */
#include "play/health_bar.h"

void HealthBar::onStart() {
  healthSlider = object().get<mir::Slider>();
}

void HealthBar::SetSliderValue(float value) {
  mir::setValue(healthSlider, value);
}

#pragma once
// The game's named layers: "Player" (a living heroine), "Enemy" (a living enemy; edge triggers
// react only to it), "DEAD" (a dead heroine or enemy).

#include "platform/engine/layers.h"

namespace content {

/// Registers the game's layers in `layers` (idempotent).
void registerGameLayers(mir::LayerTable& layers);

}  // namespace content

/*
 * Adds the game's three named layers to the given table.
 */
#include "content/game_layers.h"

namespace content {

void registerGameLayers(mir::LayerTable& layers) {
  layers.add("Player");
  layers.add("Enemy");
  layers.add("DEAD");
}

}  // namespace content

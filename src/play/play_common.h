#pragma once
// Small things the play components share: their fixed log lines and layer changes by name.

#include <string>

#include "platform/engine/engine.h"

namespace playlog {

/// A missing reference was met and the step skipped.
inline constexpr const char* kNullError = "NULL ERROR HANDELED CHECK IT OUT";
/// The input manager found no heroine in the scene.
inline constexpr const char* kNoHeroine = "still cant find";

}  // namespace playlog

namespace playlayers {

/// Puts `object` on the layer named `name`; a name the game never registered changes nothing.
inline void set(mir::Object& object, const std::string& name) {
  const int layer = object.engine().layers().index(name);
  if (layer >= 0) object.setLayer(layer);
}

/// True when `object` is on the layer named `name`.
[[nodiscard]] inline bool on(const mir::Object& object, const std::string& name) {
  const int layer = object.engine().layers().index(name);
  return layer >= 0 && object.layer() == layer;
}

}  // namespace playlayers

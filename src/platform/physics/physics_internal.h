#pragma once
// Helpers shared by the physics sources (not part of the public interface).

#include <box2d/box2d.h>

#include <cstdint>

#include "platform/engine/layers.h"
#include "platform/engine/math.h"

namespace mir::physics_detail {

inline constexpr float kDegToRad = b2_pi / 180.0f;
inline constexpr float kRadToDeg = 180.0f / b2_pi;

inline b2Vec2 toB2(Vec2 v) noexcept { return {v.x, v.y}; }
inline Vec2 fromB2(const b2Vec2& v) noexcept { return {v.x, v.y}; }

/// A layer index usable for filtering: out-of-range layers count as layer 0.
inline int clampLayer(int layer) noexcept {
  return (layer >= 0 && layer < LayerTable::kMaxLayers) ? layer : 0;
}

}  // namespace mir::physics_detail

#pragma once
// Helpers shared by the physics sources (not part of the public interface).

#include <box2d/box2d.h>

#include <cstdint>

#include "platform/engine/layers.h"
#include "platform/engine/math.h"

namespace mir::physics_detail {

inline constexpr float kDegToRad = b2_pi / 180.0f;
inline constexpr float kRadToDeg = 180.0f / b2_pi;

inline b2Vec2 toB2(Vec2 v) noexcept {
  return {v.x, v.y};
}
inline Vec2 fromB2(const b2Vec2& v) noexcept {
  return {v.x, v.y};
}

/// A layer index usable for filtering: out-of-range layers count as layer 0.
inline int clampLayer(int layer) noexcept {
  return (layer >= 0 && layer < LayerTable::kMaxLayers) ? layer : 0;
}

// The world filters pairs by layer itself, so Box2D's filter fields are free: each fixture
// carries its collider's serial (categoryBits low half, maskBits high half) and layer
// (groupIndex), which the contact filter and the report collection read without touching the
// collider.

/// Filter data carrying a collider's serial and layer.
inline b2Filter packFilter(std::uint32_t serial, int layer) noexcept {
  b2Filter f;
  f.categoryBits = static_cast<std::uint16_t>(serial & 0xFFFFu);
  f.maskBits = static_cast<std::uint16_t>(serial >> 16);
  f.groupIndex = static_cast<std::int16_t>(layer);
  return f;
}

/// The collider serial a fixture carries.
inline std::uint32_t serialOf(const b2Fixture& fixture) noexcept {
  const b2Filter& f = fixture.GetFilterData();
  return static_cast<std::uint32_t>(f.categoryBits) |
         (static_cast<std::uint32_t>(f.maskBits) << 16);
}

/// The layer a fixture was built with.
inline int layerOf(const b2Fixture& fixture) noexcept {
  return fixture.GetFilterData().groupIndex;
}

}  // namespace mir::physics_detail

#pragma once
// 2D and 3D vectors in world units (x grows to the right, y upward).

#include <cmath>

namespace mir {

/// A 2D vector of two 32-bit floats.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
  /// Length of the vector.
  [[nodiscard]] float length() const { return std::sqrt(x * x + y * y); }
};

/// A 3D vector of three 32-bit floats; z is kept for depth (camera, drawing order).
struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
  constexpr explicit Vec3(Vec2 v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const = default;
  /// The x and y of the vector.
  [[nodiscard]] constexpr Vec2 xy() const { return {x, y}; }
  /// Length of the vector.
  [[nodiscard]] float length() const { return std::sqrt(x * x + y * y + z * z); }
};

}  // namespace mir

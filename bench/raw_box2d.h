#pragma once
// Pieces of the raw Box2D baselines that the benchmarks compare the engine against.

#include <box2d/box2d.h>

#include <cstdint>

namespace bench {

/// The closest hit of a ray cast among fixtures whose category is in `mask`.
class RawClosest final : public b2RayCastCallback {
 public:
  explicit RawClosest(std::uint16_t mask) : mask_(mask) {}
  float ReportFixture(b2Fixture* fixture, const b2Vec2& /*point*/, const b2Vec2& /*normal*/,
                      float fraction) override {
    if ((fixture->GetFilterData().categoryBits & mask_) == 0) return -1.0f;
    hit = true;
    return fraction;
  }
  bool hit = false;

 private:
  std::uint16_t mask_;
};

}  // namespace bench

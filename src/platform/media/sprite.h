#pragma once
// A sprite: what the renderer draws for an object in the world, `size` world units centred on
// the object's position (scaled by the object's scale). With a picture name the window draws
// that picture (posed by the object's animation parameters); without one, or headless, it is a
// rectangle of its colour. A disabled sprite (Component::setEnabled(false)) is not drawn.

#include <string>

#include "platform/engine/colour.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace mir {

/// The drawn look of an object.
class Sprite : public Component {
  MIR_COMPONENT(Sprite)
 public:
  Sprite() = default;
  /// A sprite of `colour` and `size` world units.
  Sprite(Colour colour, Vec2 size) : colour_(colour), size_(size) {}

  /// Tint, or the rectangle's colour while no picture is drawn.
  [[nodiscard]] Colour colour() const noexcept { return colour_; }
  void setColour(Colour colour) noexcept { colour_ = colour; }
  /// Width and height in world units, before the object's scale.
  [[nodiscard]] Vec2 size() const noexcept { return size_; }
  void setSize(Vec2 size) noexcept { size_ = size; }
  /// Drawing order among sprites: lower first (further back); ties keep creation order.
  [[nodiscard]] int sortingOrder() const noexcept { return sortingOrder_; }
  void setSortingOrder(int order) noexcept { sortingOrder_ = order; }
  /// Name of the authored picture ("" for none).
  [[nodiscard]] const std::string& picture() const noexcept { return picture_; }
  void setPicture(std::string name) { picture_ = std::move(name); }
  /// Whether a small bar over the picture shows the object's Meter (an enemy's health).
  [[nodiscard]] bool showsMeter() const noexcept { return showsMeter_; }
  void setShowsMeter(bool shows) noexcept { showsMeter_ = shows; }

 private:
  Colour colour_;
  Vec2 size_{1.0f, 1.0f};
  int sortingOrder_ = 0;
  std::string picture_;
  bool showsMeter_ = false;
};

}  // namespace mir

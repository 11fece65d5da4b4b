#pragma once
// Colliders: the shapes of the physics world, solid or trigger volumes.
//
// A collider uses the Rigidbody on its own object or on the nearest ancestor; with none it gets
// a static body of its own at its object's position. Its shape sits at `offset` from its object,
// mirrored in x with the object's facing. The object's current layer filters its contacts
// (PhysicsWorld's collision matrix) and its line-cast visibility (masks).
//
// The shape exists while the collider is enabled on an object active in the hierarchy:
// disabling or hiding removes it at once (no contacts, no line-cast hits); removal of the object
// hides it from line casts at once and from contacts from the next physics step on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

class b2Body;
class b2Fixture;

namespace mir {

class PhysicsWorld;
class Rigidbody;

/// Base class of the collider shapes (BoxCollider, CircleCollider).
class Collider : public Component {
 public:
  /// Copies the authored values (trigger flag, offset, friction, shape size); nothing of the
  /// physics world.
  Collider(const Collider& other);
  /// Leaves the world if it is still in it.
  ~Collider() override;

  /// True for a trigger volume: it reports overlaps (onTriggerEnter/Stay/Exit) and blocks
  /// nothing.
  [[nodiscard]] bool isTrigger() const noexcept { return trigger_; }
  /// Makes the collider a trigger volume or a solid shape (takes effect at once).
  void setTrigger(bool trigger);
  /// Centre of the shape relative to the object, in the object's unmirrored frame.
  [[nodiscard]] Vec2 offset() const noexcept { return offset_; }
  /// Moves the shape relative to its object (takes effect at once).
  void setOffset(Vec2 offset);
  /// Friction coefficient of the surface (default 0.4).
  [[nodiscard]] float friction() const noexcept { return friction_; }
  /// Sets the friction coefficient (takes effect at once).
  void setFriction(float friction);

  /// The Rigidbody this collider moves with (own object or nearest ancestor), or null when it
  /// has a static body of its own.
  [[nodiscard]] Rigidbody* attachedBody() const;
  /// True while the collider has a shape in the world (enabled, active, world installed).
  [[nodiscard]] bool inWorld() const noexcept { return fixture_ != nullptr; }
  /// True when the world point lies inside the shape (false while not in the world).
  [[nodiscard]] bool overlapsPoint(Vec2 point) const;
  /// The shape's centre in the world as the physics world holds it (from the object while the
  /// collider is not in the world).
  [[nodiscard]] Vec2 worldCenter() const;
  /// Creation serial in its world (0 before the create step): the order of reports and ties.
  [[nodiscard]] std::uint32_t serial() const noexcept { return id_; }

  /// Joins the installed physics world (gets its creation serial).
  void onCreate() override;
  /// Finds its body and puts its shape in the world at once.
  void onEnable() override;
  /// Takes its shape (and its own static body) out of the world at once.
  void onDisable() override;
  /// Leaves the world.
  void onDestroy() override;

 protected:
  enum class ShapeKind : std::uint8_t { Box, Circle };
  explicit Collider(ShapeKind kind) noexcept : kind_(kind) {}
  /// Box size (x, y) or circle radius (x); derived classes keep it valid and call reshape().
  Vec2 extent_{1.0f, 1.0f};
  /// Rebuilds the shape at once if it is in the world (after a size change).
  void reshape();

 private:
  friend class PhysicsWorld;
  friend class Rigidbody;

  /// Drops, attaches or rebuilds the shape to match the object (each step, and at once after
  /// enable and authored changes); `force` rebuilds it even when nothing it depends on changed.
  void sync(bool force);
  /// The own static body, created or moved to the object's pose.
  b2Body* ownBody();
  /// Finds the Rigidbody to move with, moving the shape when it changed.
  void resolveBody();
  /// Removes the shape and the own static body.
  void dropShape();
  /// Drops everything and unregisters from the world.
  void release();
  /// The shape centre relative to the body it is on.
  [[nodiscard]] Vec2 bodyLocalCenter() const;
  void build(b2Body* body, Vec2 center, int layer);
  /// The components that receive this collider's reports: those of its object, then those of
  /// its body's object when different, without the physics components (whose report hooks do
  /// nothing). Cached; rebuilt when either object gains components or anything is freed.
  const std::vector<Component*>& receivers();
  /// receivers() without looking at the objects while no component has been attached since
  /// the last look (`componentEpoch`: the engine's count now).
  const std::vector<Component*>& currentReceivers(std::uint64_t componentEpoch);

  // Authored values.
  ShapeKind kind_;
  bool trigger_ = false;
  Vec2 offset_;
  float friction_ = 0.4f;

  // Physics-world state (never copied).
  PhysicsWorld* world_ = nullptr;
  std::uint32_t id_ = 0;                             // creation serial: stable report order
  std::size_t slot_ = static_cast<std::size_t>(-1);  // index in the world's collider list
  Rigidbody* rb_ = nullptr;                          // body owner; null: own static body
  const Object* resolvedParent_ = nullptr;
  std::uint64_t resolvedEpoch_ = 0;
  b2Body* ownBody_ = nullptr;
  Vec2 ownBodyPos_;
  float ownBodyAngle_ = 0.0f;
  b2Fixture* fixture_ = nullptr;
  b2Body* builtBody_ = nullptr;
  Vec2 builtCenter_;
  int builtLayer_ = 0;
  std::uint32_t builtFilterEpoch_ = 0;
  std::vector<Component*> receivers_;
  const Object* receiversBody_ = nullptr;  // the body's object when it is another object
  std::size_t receiversOwnCount_ = 0;      // component counts the cache was built from
  std::size_t receiversBodyCount_ = 0;
  bool receiversValid_ = false;
  std::uint64_t receiversEpoch_ = 0;  // the engine's component count when last checked
  std::uint64_t movedStep_ = 0;       // the step that found its object among the moved ones
};

}  // namespace mir

#pragma once
// A physics body: moves its object (and the colliders on it and its descendants).
//
// Box2D holds the body from the component's create step to its destroy step (or until the
// object is removed and a physics step runs). The object's world position is the body's: the
// physics world writes it after each solver step, and a position set by game code in between is
// a teleport applied before the next solver step (velocity kept). The body's angle is written
// to the object's angleZ.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

class b2Body;

namespace mir {

class Collider;
class PhysicsWorld;

/// How a body moves.
enum class BodyType : std::uint8_t {
  /// Moved by gravity, velocity, impulses and contacts.
  Dynamic,
  /// Moved only by its velocity; pushes dynamic bodies, ignores contacts and gravity.
  Kinematic,
  /// Never moves by itself (teleports still apply).
  Static,
};

/// A physics body on an object.
class Rigidbody final : public Component {
  MIR_COMPONENT(Rigidbody)
 public:
  /// A dynamic body of mass 1 with gravity scale 1.
  Rigidbody() = default;
  /// A body of the given type.
  explicit Rigidbody(BodyType type) noexcept : type_(type) {}
  /// Copies the authored values (type, mass, gravity scale, rotation lock); nothing of the world.
  Rigidbody(const Rigidbody& other);
  /// Leaves the world if it is still in it.
  ~Rigidbody() override;

  /// The body type.
  [[nodiscard]] BodyType bodyType() const noexcept { return type_; }
  /// Changes the body type (takes effect at once).
  void setBodyType(BodyType type);

  /// Linear velocity in world units per second ((0, 0) while frozen or static).
  [[nodiscard]] Vec2 velocity() const;
  /// Sets the linear velocity (ignored while frozen and for static bodies).
  void setVelocity(Vec2 velocity);
  /// Angular velocity in degrees per second (counter-clockwise).
  [[nodiscard]] float angularVelocity() const;
  /// Sets the angular velocity (ignored while rotation is locked or frozen).
  void setAngularVelocity(float degreesPerSecond);
  /// Adds `impulse / mass` to the velocity at once (dynamic bodies only; ignored while frozen).
  void addImpulse(Vec2 impulse);

  /// Multiplier of the world's gravity for this body (default 1).
  [[nodiscard]] float gravityScale() const noexcept { return gravityScale_; }
  /// Sets the gravity multiplier (kept while frozen and applied again when the freeze clears).
  void setGravityScale(float scale);
  /// Mass in kilograms (default 1), independent of the collider sizes.
  [[nodiscard]] float mass() const noexcept { return mass_; }
  /// Sets the mass (at least 0.0001).
  void setMass(float mass);

  /// The authored rotation lock: true keeps the body upright.
  [[nodiscard]] bool freezeRotation() const noexcept { return freezeRotation_; }
  /// Sets the authored rotation lock.
  void setFreezeRotation(bool freeze);
  /// Freezes all motion: the body stays where it is (velocity zero, no gravity, no rotation, not
  /// pushed away) but still reports contacts and trigger overlaps. Teleports still move it.
  void freezeAll();
  /// Clears the freeze: motion resumes with the authored rotation lock and gravity scale.
  void clearFreeze();
  /// True between freezeAll() and clearFreeze().
  [[nodiscard]] bool frozen() const noexcept { return frozen_; }

  /// The body's world position (the object's while the body is not in the world).
  [[nodiscard]] Vec2 position() const;
  /// Moves the object and its body at once (velocity kept).
  void setPosition(Vec2 position);

  /// Creates the Box2D body at the object's pose.
  void onCreate() override;
  /// Enables the body where the object is now.
  void onEnable() override;
  /// Disables the body: it and its colliders stop colliding.
  void onDisable() override;
  /// Destroys the body.
  void onDestroy() override;

 private:
  friend class PhysicsWorld;
  friend class Collider;

  /// Creates the Box2D body if it does not exist yet (a collider may ask before onCreate).
  void ensureBody();
  /// Destroys the body (detaching its colliders) and unregisters from the world.
  void release();
  /// Before the solver: enabled state, teleports, freeze.
  void syncBefore();
  /// After the solver: writes the body's pose to the object; holds a frozen body in place.
  void syncAfter();
  /// Applies the authored mass (Box2D recomputes mass whenever shapes or locks change).
  void applyMass();
  /// Applies the rotation lock and gravity scale for the current freeze state.
  void applyMotionLocks();
  [[nodiscard]] bool activeInWorld() const noexcept;

  // Authored values.
  BodyType type_ = BodyType::Dynamic;
  float mass_ = 1.0f;
  float gravityScale_ = 1.0f;
  bool freezeRotation_ = false;

  // Physics-world state (never copied).
  bool frozen_ = false;
  PhysicsWorld* world_ = nullptr;
  b2Body* body_ = nullptr;
  std::size_t slot_ = static_cast<std::size_t>(-1);  // index in the world's body list
  std::vector<Collider*> attached_;
  Vec3 lastPos_;            // object world position as physics last wrote or applied it
  float lastAngle_ = 0.0f;  // object angleZ, likewise
  float bodyAngle_ = 0.0f;  // body angle (radians) last applied or written
  Vec2 pin_;                // where a frozen body is held
  float pinAngle_ = 0.0f;
  Vec2 pendingVelocity_;         // velocity set before the body exists
  std::uint64_t movedStep_ = 0;  // the step that found its object among the moved ones
};

}  // namespace mir

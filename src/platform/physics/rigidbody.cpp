/*
 * Ties an engine object to one Box2D body and keeps the two poses in agreement around each solver
 * step. ensureBody creates the body from the stored settings, syncBefore carries object changes
 * into it, and syncAfter carries the solved pose back. Both compare against the pose last
 * exchanged, which is how a move by game code is told apart from simulated motion. Setters record
 * the setting first and touch the body only if it exists, so they also work before creation.
 */
#include "platform/physics/rigidbody.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"

namespace mir {

using physics_detail::fromB2;
using physics_detail::kDegToRad;
using physics_detail::kRadToDeg;
using physics_detail::toB2;

namespace {

// Keeps mass_ above zero, since addImpulse divides by it.
constexpr float kMinMass = 0.0001f;

b2BodyType toB2(BodyType type) {
  switch (type) {
    case BodyType::Dynamic:
      return b2_dynamicBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Static:
      return b2_staticBody;
  }
  return b2_dynamicBody;
}

}  // namespace

// Copies settings only: the body, world, velocity and freeze state of the source are not taken
// over, so two components never share a body.
Rigidbody::Rigidbody(const Rigidbody& other)
    : Component(other),
      type_(other.type_),
      mass_(other.mass_),
      gravityScale_(other.gravityScale_),
      freezeRotation_(other.freezeRotation_) {}

Rigidbody::~Rigidbody() {
  release();
}

// ---- lifecycle ----------------------------------------------------------------------------

void Rigidbody::onCreate() {
  ensureBody();
}

void Rigidbody::onEnable() {
  ensureBody();
  syncBefore();  // enables the body where the object is now
}

void Rigidbody::onDisable() {
  // Disabling keeps the body, its shapes and its velocity, so onEnable can resume with the same
  // one.
  if (body_ != nullptr && body_->IsEnabled()) body_->SetEnabled(false);
}

void Rigidbody::onDestroy() {
  release();
}

bool Rigidbody::activeInWorld() const noexcept {
  return activeAndEnabled();
}

void Rigidbody::ensureBody() {
  // Makes repeated calls harmless: onCreate and onEnable both come here, and templates never get a
  // body.
  if (body_ != nullptr || !alive() || object().isTemplate()) return;
  if (world_ == nullptr) world_ = PhysicsWorld::of(engine());
  // With no world installed the component stays bodiless; a later onEnable looks again.
  if (world_ == nullptr) return;
  const Object& o = object();
  const Vec3 p = o.position();
  b2BodyDef def;
  def.type = toB2(type_);
  def.position.Set(p.x, p.y);
  def.angle = o.angleZ() * kDegToRad;
  def.fixedRotation = freezeRotation_ || frozen_;
  def.gravityScale = frozen_ ? 0.0f : gravityScale_;
  if (!frozen_ && type_ != BodyType::Static) def.linearVelocity = toB2(pendingVelocity_);
  def.enabled = activeInWorld();
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
  body_ = world_->world_->CreateBody(&def);
  lastPos_ = p;
  lastAngle_ = o.angleZ();
  bodyAngle_ = def.angle;
  pin_ = {p.x, p.y};
  pinAngle_ = def.angle;
  applyMass();
  world_->addBody(*this);
  ++world_->bodyEpoch_;  // colliders below this object move onto the new body
}

void Rigidbody::release() {
  // release() clears world_ at its end, so the destructor does nothing after onDestroy has run.
  if (world_ == nullptr) return;
  if (body_ != nullptr) {
    // Destroying the body destroys its shapes: the colliders find a new body next step.
    for (Collider* c : attached_) {
      c->fixture_ = nullptr;
      c->builtBody_ = nullptr;
      c->rb_ = nullptr;
      // The world's bodyEpoch_ starts at 1 and is only incremented, so 0 counts as out of date.
      c->resolvedEpoch_ = 0;
      c->receiversValid_ = false;  // the body's object no longer reports with it
    }
    attached_.clear();
    world_->world_->DestroyBody(body_);
    body_ = nullptr;
    ++world_->bodyEpoch_;
  }
  world_->removeBody(*this);
  world_ = nullptr;
}

// ---- the step -----------------------------------------------------------------------------

void Rigidbody::syncBefore() {
  if (body_ == nullptr) return;
  const bool active = activeInWorld();
  if (body_->IsEnabled() != active) body_->SetEnabled(active);
  if (!active) return;
  const Object& o = object();
  const Vec3 p = o.position();
  const float angle = o.angleZ();
  // The comparison is exact, so lastPos_ and lastAngle_ must hold precisely what the object
  // reports after syncAfter; any rounding difference would count as a teleport. A change in z
  // alone moves nothing here, but is stored below for syncAfter to write back.
  if (p.x != lastPos_.x || p.y != lastPos_.y || angle != lastAngle_) {
    // Game code moved the object: teleport, keeping the velocity.
    bodyAngle_ = angle == lastAngle_ ? body_->GetAngle() : angle * kDegToRad;
    body_->SetTransform({p.x, p.y}, bodyAngle_);
    body_->SetAwake(true);
    // A frozen body moves its hold point along with the teleport; otherwise syncAfter would pull
    // it back to the old place.
    pin_ = {p.x, p.y};
    pinAngle_ = bodyAngle_;
  }
  lastPos_ = p;
  lastAngle_ = angle;
  if (frozen_) {
    body_->SetLinearVelocity({0.0f, 0.0f});
    body_->SetAngularVelocity(0.0f);
  }
}

void Rigidbody::syncAfter() {
  if (body_ == nullptr || !body_->IsEnabled() || type_ == BodyType::Static) return;
  if (frozen_) {
    // Contacts may have pushed it during the solve: hold it where it was frozen.
    const b2Vec2& p = body_->GetPosition();
    if (p.x != pin_.x || p.y != pin_.y || body_->GetAngle() != pinAngle_)
      body_->SetTransform(toB2(pin_), pinAngle_);
    body_->SetLinearVelocity({0.0f, 0.0f});
    body_->SetAngularVelocity(0.0f);
    return;
  }
  Object& o = object();
  const b2Vec2& p = body_->GetPosition();
  const float angle = body_->GetAngle();
  float angleZ = o.angleZ();
  // Converts to degrees only if the solver turned the body. An unturned object keeps its own
  // degree value, which a trip through radians could alter slightly.
  if (angle != bodyAngle_) {
    bodyAngle_ = angle;
    angleZ = angle * kRadToDeg;
  }
  o.setStepPose({p.x, p.y, lastPos_.z}, angleZ);
  // Read back under a parent: a child's world position may round differently.
  lastPos_ = o.parent() == nullptr ? Vec3{p.x, p.y, lastPos_.z} : o.position();
  lastAngle_ = o.angleZ();
}

// ---- mass and locks -----------------------------------------------------------------------

void Rigidbody::applyMass() {
  // Only dynamic bodies carry mass. For other types mass_ just waits until setBodyType switches to
  // dynamic.
  if (body_ == nullptr || body_->GetType() != b2_dynamicBody) return;
  body_->ResetMassData();  // centre of mass and inertia of the shapes at density 1
  b2MassData shapes;
  body_->GetMassData(&shapes);
  b2MassData data;
  data.mass = mass_;
  data.center = shapes.center;
  data.I = 0.0f;
  const float offsetSq = b2Dot(shapes.center, shapes.center);
  // Box2D gives inertia about the body origin, so the offset part is removed before scaling to
  // mass_ and added back for the new mass. With shape mass 4, inertia 6 and offsetSq 1,
  // aboutCenter is 2; for mass_ 2 the result is 2 * (2 / 4) + 2 * 1 = 3.
  const float aboutCenter = shapes.I - shapes.mass * offsetSq;
  // Without shapes, or with rotation fixed, nothing meaningful is left about the centre, perhaps
  // only rounding noise. The inertia then stays 0, which Box2D takes as no turning, rather than
  // passing on a value it would reject.
  if (shapes.mass > 0.0f && aboutCenter > 1e-6f * shapes.mass * (1.0f + offsetSq))
    data.I = aboutCenter * (mass_ / shapes.mass) + mass_ * offsetSq;
  body_->SetMassData(&data);
}

void Rigidbody::applyMotionLocks() {
  if (body_ == nullptr) return;
  body_->SetFixedRotation(frozen_ || freezeRotation_);
  body_->SetGravityScale(frozen_ ? 0.0f : gravityScale_);
  // Must come last: changing the rotation lock makes Box2D recompute mass from shape densities,
  // which would discard mass_.
  applyMass();
}

void Rigidbody::setBodyType(BodyType type) {
  if (type_ == type) return;
  type_ = type;
  if (body_ == nullptr) return;
  body_->SetType(toB2(type));
  // SetType also resets the mass data, so mass_ has to be applied again.
  applyMotionLocks();
  body_->SetAwake(true);
}

void Rigidbody::setGravityScale(float scale) {
  gravityScale_ = scale;
  // While frozen the new scale is only stored; clearFreeze applies it.
  if (body_ != nullptr && !frozen_) body_->SetGravityScale(scale);
}

void Rigidbody::setMass(float mass) {
  mass_ = std::max(mass, kMinMass);
  applyMass();
}

void Rigidbody::setFreezeRotation(bool freeze) {
  if (freezeRotation_ == freeze) return;
  freezeRotation_ = freeze;
  applyMotionLocks();
}

void Rigidbody::freezeAll() {
  if (frozen_) return;
  frozen_ = true;
  // Drops a velocity set before the body existed, so it cannot reappear after clearFreeze.
  pendingVelocity_ = {};
  if (body_ == nullptr) return;
  pin_ = fromB2(body_->GetPosition());
  pinAngle_ = body_->GetAngle();
  body_->SetLinearVelocity({0.0f, 0.0f});
  body_->SetAngularVelocity(0.0f);
  applyMotionLocks();
}

void Rigidbody::clearFreeze() {
  if (!frozen_) return;
  frozen_ = false;
  if (body_ == nullptr) return;
  applyMotionLocks();  // back to the authored rotation lock and gravity scale
  body_->SetAwake(true);
}

// ---- motion -------------------------------------------------------------------------------

Vec2 Rigidbody::velocity() const {
  if (frozen_ || type_ == BodyType::Static) return {};
  return body_ != nullptr ? fromB2(body_->GetLinearVelocity()) : pendingVelocity_;
}

void Rigidbody::setVelocity(Vec2 velocity) {
  if (frozen_ || type_ == BodyType::Static) return;
  if (body_ == nullptr) {
    // Held until ensureBody hands it to the new body as its starting velocity.
    pendingVelocity_ = velocity;
    return;
  }
  body_->SetLinearVelocity(toB2(velocity));
  body_->SetAwake(true);
}

float Rigidbody::angularVelocity() const {
  if (body_ == nullptr || frozen_) return 0.0f;
  return body_->GetAngularVelocity() * kRadToDeg;
}

void Rigidbody::setAngularVelocity(float degreesPerSecond) {
  // Unlike linear velocity, a spin requested before the body exists is dropped, not kept for
  // later.
  if (body_ == nullptr || frozen_ || freezeRotation_ || type_ == BodyType::Static) return;
  body_->SetAngularVelocity(degreesPerSecond * kDegToRad);
  body_->SetAwake(true);
}

void Rigidbody::addImpulse(Vec2 impulse) {
  if (frozen_ || type_ != BodyType::Dynamic) return;
  // Going through setVelocity lets an impulse count before the body exists. With mass_ 2, an
  // impulse of (4, 0) adds (2, 0) to the velocity.
  setVelocity(velocity() + impulse * (1.0f / mass_));
}

Vec2 Rigidbody::position() const {
  if (body_ != nullptr && body_->IsEnabled()) return fromB2(body_->GetPosition());
  return object().position().xy();
}

void Rigidbody::setPosition(Vec2 position) {
  Object& o = object();
  o.setPosition({position.x, position.y, o.position().z});
  // Syncing at once makes position() return the new place before the next step. For a disabled
  // body the move waits for the syncBefore in onEnable, and position() reads the object meanwhile.
  if (body_ != nullptr && body_->IsEnabled()) syncBefore();  // teleport now
}

}  // namespace mir

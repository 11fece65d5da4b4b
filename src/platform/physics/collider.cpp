/*
 * Keeps each collider's Box2D fixture in step with its object and with the Rigidbody found at or
 * above it. Lifecycle hooks, setters and the world's step lead to sync(), which resolves the body,
 * computes the centre and calls build() only if something the fixture was built from has changed.
 * The built* fields record that state, while dropShape() and release() undo it. Receiver lists are
 * cached here for the world's report dispatch.
 */
#include "platform/physics/collider.h"

#include <algorithm>

#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/circle_collider.h"
#include "platform/physics/contact.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/raycast_hit.h"
#include "platform/physics/rigidbody.h"

namespace mir {

using physics_detail::clampLayer;
using physics_detail::fromB2;
using physics_detail::kDegToRad;
using physics_detail::toB2;

namespace {
constexpr float kMinBoxSide = 0.002f;
constexpr float kMinRadius = 0.001f;
}  // namespace

// `other` must be set: a default-constructed Contact holds null there.
Object& Contact::otherObject() const {
  return other->object();
}

Object& RaycastHit::object() const {
  return collider->object();
}

// ---- Collider -----------------------------------------------------------------------------

Collider::Collider(const Collider& other)
    : Component(other),
      extent_(other.extent_),
      kind_(other.kind_),
      trigger_(other.trigger_),
      offset_(other.offset_),
      friction_(other.friction_) {}

Collider::~Collider() {
  release();
}

// A toggle while touching a solid shape changes the pair's key in PhysicsWorld, so the old kind of
// touch ends and the new kind begins.
void Collider::setTrigger(bool trigger) {
  if (trigger_ == trigger) return;
  trigger_ = trigger;
  reshape();
}

void Collider::setOffset(Vec2 offset) {
  if (offset_ == offset) return;
  offset_ = offset;
  reshape();
}

void Collider::setFriction(float friction) {
  friction = std::max(friction, 0.0f);
  if (friction_ == friction) return;
  friction_ = friction;
  reshape();
}

// Without a fixture nothing needs doing: the next build() reads the authored values afresh.
void Collider::reshape() {
  if (world_ != nullptr && fixture_ != nullptr) sync(true);
}

Rigidbody* Collider::attachedBody() const {
  return rb_;
}

bool Collider::overlapsPoint(Vec2 point) const {
  return fixture_ != nullptr && activeAndEnabled() && fixture_->TestPoint(toB2(point));
}

// Uses the built centre on the body, so an object moved since the last sync still reports its old
// place here.
Vec2 Collider::worldCenter() const {
  if (fixture_ != nullptr) return fromB2(builtBody_->GetWorldPoint(toB2(builtCenter_)));
  const Vec3 p = object().position();
  return {p.x + (object().mirrored() ? -offset_.x : offset_.x), p.y + offset_.y};
}

void Collider::onCreate() {
  if (world_ == nullptr) world_ = PhysicsWorld::of(engine());
  if (world_ != nullptr) world_->addCollider(*this);
}

// No force is needed, because a missing fixture already makes sync() build one.
void Collider::onEnable() {
  if (world_ != nullptr) sync(false);
}

void Collider::onDisable() {
  dropShape();
}

void Collider::onDestroy() {
  release();
}

// Safe to repeat: onDestroy(), the world and the destructor may each call it, and a null world_
// ends the later calls. The shape goes first because dropShape() still needs rb_ and world_.
void Collider::release() {
  if (world_ == nullptr) return;
  dropShape();
  if (rb_ != nullptr) {
    std::erase(rb_->attached_, this);
    rb_ = nullptr;
  }
  receiversValid_ = false;
  world_->removeCollider(*this);
  world_ = nullptr;
}

void Collider::dropShape() {
  if (fixture_ != nullptr) {
    b2Body* body = builtBody_;
    body->DestroyFixture(fixture_);
    fixture_ = nullptr;
    builtBody_ = nullptr;
    // Destroying a fixture makes Box2D recompute the body's mass from densities, so the
    // Rigidbody's own mass is applied again. A shape on the own static body skips this.
    if (rb_ != nullptr && rb_->body_ == body) rb_->applyMass();
  }
  if (ownBody_ != nullptr) {
    world_->world_->DestroyBody(ownBody_);
    ownBody_ = nullptr;
  }
}

void Collider::resolveBody() {
  Object& o = object();
  Rigidbody* rb = o.getInParents<Rigidbody>();
  if (rb != nullptr) {
    rb->ensureBody();  // it may not have run its create step yet (same activation)
    if (rb->body_ == nullptr) rb = nullptr;
  }
  // Stored after ensureBody(), so an epoch change made in there does not cause another lookup.
  resolvedEpoch_ = world_->bodyEpoch_;
  resolvedParent_ = o.parent();
  if (rb == rb_) return;
  // Must run while rb_ is still the old owner, whose mass needs refreshing. It also destroys the
  // own static body when a Rigidbody takes over.
  dropShape();
  if (rb_ != nullptr) std::erase(rb_->attached_, this);
  rb_ = rb;
  receiversValid_ = false;  // reports go to another body's object now
  if (rb_ != nullptr) rb_->attached_.push_back(this);
}

b2Body* Collider::ownBody() {
  const Object& o = object();
  const Vec3 p = o.position();
  const float angle = o.angleZ();
  if (ownBody_ == nullptr) {
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.Set(p.x, p.y);
    def.angle = angle * kDegToRad;
    ownBody_ = world_->world_->CreateBody(&def);
  } else if (p.x != ownBodyPos_.x || p.y != ownBodyPos_.y || angle != ownBodyAngle_) {
    ownBody_->SetTransform({p.x, p.y}, angle * kDegToRad);  // game code moved the object
  }
  ownBodyPos_ = {p.x, p.y};
  ownBodyAngle_ = angle;
  return ownBody_;
}

// Example: offset (0.5, 0) on a mirrored object at (3, 1), with the body's object at (2, 1), gives
// (-0.5 + 1, 0) = (0.5, 0).
Vec2 Collider::bodyLocalCenter() const {
  const Object& o = object();
  Vec2 center = offset_;
  if (center.x != 0.0f && o.mirrored()) center.x = -center.x;  // the facing mirrors the offset
  if (rb_ != nullptr && &rb_->object() != &o) {
    // A collider on a descendant sits where its object is relative to the body's object.
    const Vec3 mine = o.position();
    const Vec3 body = rb_->object().position();
    center = center + Vec2{mine.x - body.x, mine.y - body.y};
  }
  return center;
}

void Collider::sync(bool force) {
  if (!enabled() || !alive() || !object().activeInHierarchy()) {
    if (fixture_ != nullptr || ownBody_ != nullptr) dropShape();
    return;
  }
  const Object& o = object();
  if (resolvedEpoch_ != world_->bodyEpoch_ || resolvedParent_ != o.parent()) resolveBody();
  b2Body* body = rb_ != nullptr ? rb_->body_ : ownBody();
  const Vec2 center = bodyLocalCenter();
  const int layer = clampLayer(o.layer());
  // Check the report list while the object is at hand.
  receivers();
  // Position on the own static body is not compared, since ownBody() has already moved that body
  // and the fixture goes with it.
  if (!force && fixture_ != nullptr && builtBody_ == body && builtCenter_ == center &&
      builtLayer_ == layer && builtFilterEpoch_ == world_->filterEpoch_)
    return;
  if (fixture_ != nullptr) {
    // Not dropShape(): that would also destroy the own static body, which `body` may point to.
    builtBody_->DestroyFixture(fixture_);
    fixture_ = nullptr;
  }
  build(body, center, layer);
}

void Collider::build(b2Body* body, Vec2 center, int layer) {
  b2PolygonShape box;
  b2CircleShape circle;
  b2FixtureDef def;
  if (kind_ == ShapeKind::Box) {
    // SetAsBox takes half sides, so a 2 x 1 box passes 1.0 and 0.5.
    box.SetAsBox(0.5f * std::max(extent_.x, kMinBoxSide), 0.5f * std::max(extent_.y, kMinBoxSide),
                 toB2(center), 0.0f);
    def.shape = &box;
  } else {
    circle.m_p = toB2(center);
    circle.m_radius = std::max(extent_.x, kMinRadius);
    def.shape = &circle;
  }
  def.isSensor = trigger_;
  def.friction = friction_;
  def.restitution = 0.0f;
  def.density = trigger_ ? 0.0f : 1.0f;  // mass comes from the Rigidbody; this sets its centre
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
  // Serial 65537 on layer 3 packs as categoryBits 1, maskBits 1, groupIndex 3. The layer must
  // already be clamped, because shouldCollide() indexes the matrix with it unchecked.
  def.filter = physics_detail::packFilter(id_, layer);
  builtLayer_ = layer;
  builtFilterEpoch_ = world_->filterEpoch_;
  builtCenter_ = center;
  builtBody_ = body;
  fixture_ = body->CreateFixture(&def);
  // Has to follow CreateFixture, which resets the body's mass from densities when the new fixture
  // has any.
  if (rb_ != nullptr) rb_->applyMass();
}

namespace {
// Disabled or unstarted components are listed too; deliver() filters them at report time.
void addReceivers(const Object& o, std::vector<Component*>& out) {
  for (const auto& owned : o.components()) {
    Component* c = owned.get();
    if (dynamic_cast<Rigidbody*>(c) != nullptr || dynamic_cast<BoxCollider*>(c) != nullptr ||
        dynamic_cast<CircleCollider*>(c) != nullptr)
      continue;
    out.push_back(c);
  }
}
}  // namespace

const std::vector<Component*>& Collider::receivers() {
  const Object& o = object();
  const Object* bodyObject = (rb_ != nullptr && &rb_->object() != &o) ? &rb_->object() : nullptr;
  const std::size_t own = o.components().size();
  const std::size_t body = bodyObject != nullptr ? bodyObject->components().size() : 0;
  // Stamped even when the cache is kept, so currentReceivers() can take its short path until
  // another component is attached.
  receiversEpoch_ = engine().componentEpoch();
  if (receiversValid_ && bodyObject == receiversBody_ && own == receiversOwnCount_ &&
      body == receiversBodyCount_)
    return receivers_;
  // Components are only appended between frees, and every free clears the cache.
  receivers_.clear();
  addReceivers(o, receivers_);
  if (bodyObject != nullptr) addReceivers(*bodyObject, receivers_);
  receiversBody_ = bodyObject;
  receiversOwnCount_ = own;
  receiversBodyCount_ = body;
  receiversValid_ = true;
  return receivers_;
}

const std::vector<Component*>& Collider::currentReceivers(std::uint64_t componentEpoch) {
  // Components are appended only by attaching (which moves the engine's count on), and body
  // changes and frees clear the cache.
  if (receiversValid_ && receiversEpoch_ == componentEpoch) return receivers_;
  return receivers();
}

// ---- shapes -------------------------------------------------------------------------------

BoxCollider::BoxCollider(Vec2 size) noexcept : Collider(ShapeKind::Box) {
  // A size of (0, 3) becomes (0.002, 3). No reshape() is needed, as a new collider has no fixture.
  extent_ = {std::max(size.x, kMinBoxSide), std::max(size.y, kMinBoxSide)};
}

void BoxCollider::setSize(Vec2 size) {
  extent_ = {std::max(size.x, kMinBoxSide), std::max(size.y, kMinBoxSide)};
  reshape();
}

CircleCollider::CircleCollider(float radius) noexcept : Collider(ShapeKind::Circle) {
  // Both parts hold the radius, though only x is read.
  extent_ = {std::max(radius, kMinRadius), std::max(radius, kMinRadius)};
}

void CircleCollider::setRadius(float radius) {
  extent_ = {std::max(radius, kMinRadius), std::max(radius, kMinRadius)};
  reshape();
}

}  // namespace mir

#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/physics/collider.h"
#include "platform/physics/contact.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/rigidbody.h"

namespace mir {

using physics_detail::clampLayer;
using physics_detail::fromB2;
using physics_detail::toB2;

namespace {

constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

Collider* colliderOf(b2Fixture* fixture) noexcept {
  return reinterpret_cast<Collider*>(fixture->GetUserData().pointer);
}

/// Whether a line cast with `mask` may report `collider` (enabled, on an object active in the
/// hierarchy, not removed, on a layer of the mask).
inline bool castable(const Collider* collider, LayerMask mask) {
  return collider != nullptr && collider->enabled() && collider->alive() &&
         collider->object().activeInHierarchy() &&
         (mask & LayerTable::bit(clampLayer(collider->object().layer()))) != 0;
}

/// Whether the layer `fixture` was built with is outside `mask`. Only a sound answer for the
/// collider's layer while no object has changed layer since every fixture was last checked
/// (`layersAsBuilt`); then a shape of a layer the cast does not see is passed over without
/// reading its collider and object.
inline bool builtOutside(const b2Fixture& fixture, LayerMask mask, bool layersAsBuilt) {
  return layersAsBuilt && (mask & LayerTable::bit(physics_detail::layerOf(fixture))) == 0;
}

/// The cast's unit direction and clipped length; length 0 when the line has no extent.
struct CastLine {
  Vec2 dir;
  float length = 0.0f;
};

CastLine castLine(Vec2 direction, float distance) {
  CastLine line;
  const float len = direction.length();
  if (!(len > 0.0f) || !std::isfinite(len)) return line;
  line.dir = direction * (1.0f / len);
  if (!(distance > 0.0f)) return line;  // also NaN
  line.length = std::min(distance, PhysicsWorld::kMaxCastDistance);
  return line;
}

// Line casts walk Box2D's broad-phase tree once: every shape whose box the segment crosses is
// tested for containing the start (Box2D's own ray cast skips those) and then for a crossing.

/// Whether the shape of `proxy` contains `point` (its cached box first: most shapes are far).
inline bool contains(const b2FixtureProxy& proxy, const b2Vec2& point) {
  const b2AABB& box = proxy.aabb;
  return point.x >= box.lowerBound.x && point.y >= box.lowerBound.y &&
         point.x <= box.upperBound.x && point.y <= box.upperBound.y &&
         proxy.fixture->TestPoint(point);
}

/// After a containing shape is found, the segment shrinks to this fraction, so that the walk
/// only visits what lies at the start (0 would end the walk).
constexpr float kStartOnly = 1e-6f;

/// Keeps the first hit: a containing shape (lowest serial), else the closest crossing (the lower
/// serial on an exact tie).
class FirstHitWalk {
 public:
  FirstHitWalk(const b2BroadPhase& broadPhase, b2Vec2 origin, LayerMask mask, bool layersAsBuilt,
               bool allLive)
      : broadPhase_(broadPhase),
        origin_(origin),
        mask_(mask),
        layersAsBuilt_(layersAsBuilt),
        allCastable_(layersAsBuilt && allLive) {}
  float RayCastCallback(const b2RayCastInput& input, int32 proxyId) {
    const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase_.GetUserData(proxyId));
    b2Fixture* fixture = proxy->fixture;
    if (builtOutside(*fixture, mask_, layersAsBuilt_)) return input.maxFraction;
    Collider* c = colliderOf(fixture);
    // While every shape is known live and on its built layer, a shape inside the mask is one
    // the cast may report: its collider is only read when it is hit.
    if (!allCastable_ && !castable(c, mask_)) return input.maxFraction;
    if (contains(*proxy, origin_)) {
      if (!inside || c->serial() < best->serial()) best = c;
      inside = true;
      return kStartOnly;
    }
    if (inside) return input.maxFraction;
    b2RayCastOutput out;
    if (!fixture->RayCast(&out, input, proxy->childIndex)) return input.maxFraction;
    if (best != nullptr && out.fraction == fraction && best->serial() < c->serial())
      return input.maxFraction;
    best = c;
    fraction = out.fraction;
    normal = out.normal;
    return out.fraction;
  }
  Collider* best = nullptr;
  bool inside = false;
  float fraction = 0.0f;
  b2Vec2 normal;

 private:
  const b2BroadPhase& broadPhase_;
  b2Vec2 origin_;
  LayerMask mask_;
  bool layersAsBuilt_;
  bool allCastable_;
};

/// Collects every hit: containing shapes at distance 0, crossings at their distance.
class AllHitsWalk {
 public:
  AllHitsWalk(const b2BroadPhase& broadPhase, b2Vec2 origin, float length, Vec2 insideNormal,
              LayerMask mask, bool layersAsBuilt, std::vector<RaycastHit>& out)
      : broadPhase_(broadPhase),
        origin_(origin),
        length_(length),
        insideNormal_(insideNormal),
        mask_(mask),
        layersAsBuilt_(layersAsBuilt),
        out_(out) {}
  float RayCastCallback(const b2RayCastInput& input, int32 proxyId) {
    const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase_.GetUserData(proxyId));
    b2Fixture* fixture = proxy->fixture;
    if (builtOutside(*fixture, mask_, layersAsBuilt_)) return input.maxFraction;
    Collider* c = colliderOf(fixture);
    if (!castable(c, mask_)) return input.maxFraction;
    if (contains(*proxy, origin_)) {
      out_.push_back(RaycastHit{c, fromB2(origin_), insideNormal_, 0.0f, 0.0f});
      return input.maxFraction;
    }
    b2RayCastOutput hit;
    if (fixture->RayCast(&hit, input, proxy->childIndex)) {
      const b2Vec2 point = (1.0f - hit.fraction) * input.p1 + hit.fraction * input.p2;
      out_.push_back(
          RaycastHit{c, fromB2(point), fromB2(hit.normal), hit.fraction * length_, hit.fraction});
    }
    return input.maxFraction;
  }

 private:
  const b2BroadPhase& broadPhase_;
  b2Vec2 origin_;
  float length_;
  Vec2 insideNormal_;
  LayerMask mask_;
  bool layersAsBuilt_;
  std::vector<RaycastHit>& out_;
};

/// For a cast without extent: the shapes that contain the point.
template <class Visit>
class PointQuery final : public b2QueryCallback {
 public:
  PointQuery(b2Vec2 point, LayerMask mask, Visit visit)
      : point_(point), mask_(mask), visit_(visit) {}
  bool ReportFixture(b2Fixture* fixture) override {
    Collider* c = colliderOf(fixture);
    if (castable(c, mask_) && fixture->TestPoint(point_)) visit_(c);
    return true;
  }

 private:
  b2Vec2 point_;
  LayerMask mask_;
  Visit visit_;
};

template <class Visit>
void forEachContaining(const b2World& world, Vec2 point, LayerMask mask, Visit visit) {
  PointQuery<Visit> query(toB2(point), mask, visit);
  b2AABB box;
  box.lowerBound = toB2(point);
  box.upperBound = toB2(point);
  world.QueryAABB(&query, box);
}

b2RayCastInput rayInput(Vec2 origin, const CastLine& line) {
  b2RayCastInput input;
  input.p1 = toB2(origin);
  input.p2 = toB2(origin + line.dir * line.length);
  input.maxFraction = 1.0f;
  return input;
}

}  // namespace

/// Applies the layer collision matrix to Box2D's pair filtering.
class PhysicsWorld::Filter final : public b2ContactFilter {
 public:
  explicit Filter(const PhysicsWorld& world) : world_(world) {}
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return world_.shouldCollide(*a, *b); }

 private:
  const PhysicsWorld& world_;
};

/// Hears each pair start and stop touching (in the solver step, and whenever shapes or bodies
/// leave the world), so that the step's pairs follow from the last step's without walking the
/// whole contact list.
class PhysicsWorld::Listener final : public b2ContactListener {
 public:
  explicit Listener(PhysicsWorld& world) : world_(world) {}
  void BeginContact(b2Contact* contact) override { world_.touchChanged(*contact, true); }
  void EndContact(b2Contact* contact) override { world_.touchChanged(*contact, false); }

 private:
  PhysicsWorld& world_;
};

// ---- set-up -------------------------------------------------------------------------------

PhysicsWorld& PhysicsWorld::install(Engine& engine) {
  if (PhysicsWorld* existing = of(engine)) return *existing;
  PhysicsWorld& world = engine.installService(std::make_unique<PhysicsWorld>(engine));
  engine.setStepSystem(&world);
  return world;
}

PhysicsWorld* PhysicsWorld::of(const Engine& engine) {
  return engine.service<PhysicsWorld>();
}

PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(&engine),
      world_(std::make_unique<b2World>(b2Vec2(0.0f, -9.81f))),
      filter_(std::make_unique<Filter>(*this)),
      listener_(std::make_unique<Listener>(*this)) {
  // Stays come every step from the touching pairs; sleeping would freeze their touching state.
  world_->SetAllowSleeping(false);
  world_->SetContactFilter(filter_.get());
  world_->SetContactListener(listener_.get());
  collides_.fill(kAllLayers);
}

PhysicsWorld::~PhysicsWorld() {
  // Normally empty by now (the engine destroys its objects first); detach whatever is left so
  // the components never touch the freed Box2D world.
  for (Collider* c : colliders_) {
    c->fixture_ = nullptr;
    c->builtBody_ = nullptr;
    c->ownBody_ = nullptr;
    c->rb_ = nullptr;
    c->world_ = nullptr;
    c->slot_ = kNoSlot;
  }
  for (Rigidbody* rb : bodies_) {
    rb->body_ = nullptr;
    rb->attached_.clear();
    rb->world_ = nullptr;
    rb->slot_ = kNoSlot;
  }
  colliders_.clear();
  bodies_.clear();
  engine_->setStepSystem(nullptr);
}

Vec2 PhysicsWorld::gravity() const {
  return fromB2(world_->GetGravity());
}

void PhysicsWorld::setGravity(Vec2 gravity) {
  world_->SetGravity(toB2(gravity));
}

void PhysicsWorld::setLayersCollide(int a, int b, bool collide) {
  if (a < 0 || b < 0 || a >= LayerTable::kMaxLayers || b >= LayerTable::kMaxLayers) return;
  const auto ua = static_cast<std::size_t>(a);
  const auto ub = static_cast<std::size_t>(b);
  const LayerMask before = collides_[ua];
  if (collide) {
    collides_[ua] |= LayerTable::bit(b);
    collides_[ub] |= LayerTable::bit(a);
  } else {
    collides_[ua] &= ~LayerTable::bit(b);
    collides_[ub] &= ~LayerTable::bit(a);
  }
  if (collides_[ua] != before) ++filterEpoch_;  // every shape refilters in the next step
}

bool PhysicsWorld::layersCollide(int a, int b) const noexcept {
  if (a < 0 || b < 0 || a >= LayerTable::kMaxLayers || b >= LayerTable::kMaxLayers) return false;
  return (collides_[static_cast<std::size_t>(a)] & LayerTable::bit(b)) != 0;
}

LayerMask PhysicsWorld::collisionMask(int layer) const noexcept {
  if (layer < 0 || layer >= LayerTable::kMaxLayers) return 0;
  return collides_[static_cast<std::size_t>(layer)];
}

int PhysicsWorld::bodyCount() const {
  return world_->GetBodyCount();
}

bool PhysicsWorld::shouldCollide(const b2Fixture& a, const b2Fixture& b) const noexcept {
  return (collides_[static_cast<std::size_t>(physics_detail::layerOf(a))] &
          LayerTable::bit(physics_detail::layerOf(b))) != 0;
}

// ---- registration -------------------------------------------------------------------------

void PhysicsWorld::addCollider(Collider& collider) {
  if (collider.slot_ != kNoSlot) return;
  if (collider.id_ == 0) collider.id_ = nextColliderId_++;
  collider.slot_ = colliders_.size();
  colliders_.push_back(&collider);
  ++colliderEpoch_;
}

namespace {

// Removes `item` from `list` in O(1) by moving the last entry into its slot.
template <class T>
void swapRemove(std::vector<T*>& list, T& item, std::size_t T::*slotOf, std::size_t noSlot) {
  const std::size_t slot = item.*slotOf;
  if (slot == noSlot || slot >= list.size() || list[slot] != &item) return;
  list[slot] = list.back();
  list[slot]->*slotOf = slot;
  list.pop_back();
  item.*slotOf = noSlot;
}

}  // namespace

void PhysicsWorld::removeCollider(Collider& collider) {
  swapRemove(colliders_, collider, &Collider::slot_, kNoSlot);
  ++colliderEpoch_;
}

void PhysicsWorld::addBody(Rigidbody& body) {
  if (body.slot_ != kNoSlot) return;
  body.slot_ = bodies_.size();
  bodies_.push_back(&body);
}

void PhysicsWorld::removeBody(Rigidbody& body) {
  swapRemove(bodies_, body, &Rigidbody::slot_, kNoSlot);
}

void PhysicsWorld::beforeFree() {
  for (std::size_t i = 0; i < colliders_.size();) {
    Collider* c = colliders_[i];
    c->receiversValid_ = false;  // the cached lists may hold components about to be freed
    if (!c->alive()) {
      c->release();  // swaps the last one into slot i
    } else {
      ++i;
    }
  }
  for (std::size_t i = 0; i < bodies_.size();) {
    if (!bodies_[i]->alive()) {
      bodies_[i]->release();
    } else {
      ++i;
    }
  }
  std::erase_if(previous_, [](const Pair& p) { return !p.a->alive() || !p.b->alive(); });
}

// ---- the step -----------------------------------------------------------------------------

void PhysicsWorld::step(float seconds) {
  if (dispatching_) return;  // a report callback cannot nest a step
  ++stepCount_;
  engine_->takeMovedObjects(moved_);
  // After anything that can touch many colliders at once (removals, activity or enabled
  // changes, layers, bodies or colliders coming or going, the collision matrix) every body and
  // collider is looked at; otherwise only those of the objects game code moved can be out of
  // date, and the others are not even read. Either way the world sees the same calls in the
  // same order: bodies in list order, then colliders in list order.
  const bool everything =
      checkedActivity_ != engine_->activityEpoch() || checkedLayers_ != engine_->layerEpoch() ||
      syncedBodyEpoch_ != bodyEpoch_ || syncedColliderEpoch_ != colliderEpoch_ ||
      syncedFilterEpoch_ != filterEpoch_;
  // What the sync itself changes (a body created for a collider, say) makes the next step
  // look at everything again, as a change between steps would.
  syncedBodyEpoch_ = bodyEpoch_;
  syncedColliderEpoch_ = colliderEpoch_;
  syncedFilterEpoch_ = filterEpoch_;
  if (everything) {
    syncAll();
  } else {
    syncMoved();
  }
  // Every fixture carries its object's layer now; a collider built later takes the layer of
  // that moment, and any layer change moves the engine's count on.
  checkedLayers_ = engine_->layerEpoch();
  // Likewise every fixture belongs to a live collider now (the others dropped theirs), and a
  // shape built later is built live; any removal, deactivation or enabled change moves the
  // engine's count on.
  checkedActivity_ = engine_->activityEpoch();
  world_->Step(seconds, kVelocityIterations, kPositionIterations);
  for (Rigidbody* rb : bodies_) rb->syncAfter();
  collectPairs();
  dispatch();
}

void PhysicsWorld::syncAll() {
  for (std::size_t i = 0; i < bodies_.size();) {
    Rigidbody* rb = bodies_[i];
    if (!rb->alive()) {
      rb->release();  // removed: out of the world now, freed later
      continue;
    }
    rb->syncBefore();
    ++i;
  }
  // Most colliders need nothing; what costs is fetching each one and its object from memory,
  // so those a few places ahead are asked for early.
  constexpr std::size_t kAheadCollider = 8;
  constexpr std::size_t kAheadObject = 4;
  for (std::size_t i = 0; i < colliders_.size();) {
    if (i + kAheadCollider < colliders_.size()) __builtin_prefetch(colliders_[i + kAheadCollider]);
    if (i + kAheadObject < colliders_.size())
      __builtin_prefetch(&colliders_[i + kAheadObject]->object());
    Collider* c = colliders_[i];
    if (!c->alive()) {
      c->release();  // removed: out of the world from this step on, freed later
      continue;
    }
    c->sync(false);
    ++i;
  }
}

namespace {

/// Calls `fn` on every component of `root` and its descendants.
template <class Fn>
void forEachComponentBelow(const Object& root, Fn&& fn) {
  for (const auto& c : root.components()) fn(*c);
  for (const Object* child : root.children()) forEachComponentBelow(*child, fn);
}

}  // namespace

void PhysicsWorld::syncMoved() {
  // Nothing was removed, hidden or switched since the last look at everything, so every body
  // and collider is live; a moved object moved its descendants with it.
  movedColliders_.clear();
  for (const Object* o : moved_) {
    forEachComponentBelow(*o, [this](Component& c) {
      if (auto* rb = dynamic_cast<Rigidbody*>(&c)) {
        rb->movedStep_ = stepCount_;
      } else if (auto* col = dynamic_cast<Collider*>(&c)) {
        if (col->movedStep_ == stepCount_ || col->world_ != this) return;
        col->movedStep_ = stepCount_;
        movedColliders_.push_back(col);
      }
    });
  }
  for (Rigidbody* rb : bodies_)
    if (rb->movedStep_ == stepCount_ || rb->frozen_) rb->syncBefore();
  std::sort(movedColliders_.begin(), movedColliders_.end(),
            [](const Collider* l, const Collider* r) { return l->slot_ < r->slot_; });
  for (Collider* c : movedColliders_) c->sync(false);
}

void PhysicsWorld::touchChanged(b2Contact& contact, bool touching) {
  b2Fixture* fa = contact.GetFixtureA();
  b2Fixture* fb = contact.GetFixtureB();
  Collider* ca = colliderOf(fa);
  Collider* cb = colliderOf(fb);
  if (ca == nullptr || cb == nullptr) return;
  const bool trigger = fa->IsSensor() || fb->IsSensor();
  const std::uint32_t ia = physics_detail::serialOf(*fa);
  const std::uint32_t ib = physics_detail::serialOf(*fb);
  const bool swap = ib < ia;
  TouchChange change;
  change.key = (static_cast<std::uint64_t>(swap ? ib : ia) << 33) |
               (static_cast<std::uint64_t>(swap ? ia : ib) << 1) | (trigger ? 1u : 0u);
  change.order = static_cast<std::uint32_t>(changes_.size());
  if (touching) {
    change.contact = &contact;
    change.a = swap ? cb : ca;
    change.b = swap ? ca : cb;
    change.flipped = swap;
  }
  changes_.push_back(change);
}

void PhysicsWorld::collectPairs() {
  // The pairs touching now are the last step's, less those that stopped, plus those that
  // started: the changes since, in key order, the last change of a pair deciding (a shape
  // rebuilt while touching stops and starts again, and stays a pair).
  std::sort(changes_.begin(), changes_.end(), [](const TouchChange& l, const TouchChange& r) {
    return l.key != r.key ? l.key < r.key : l.order < r.order;
  });
  current_.clear();
  enters_.clear();
  exits_.clear();
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < previous_.size() || j < changes_.size()) {
    if (j == changes_.size() || (i < previous_.size() && previous_[i].key < changes_[j].key)) {
      current_.push_back(previous_[i]);
      ++i;
      continue;
    }
    const std::uint64_t key = changes_[j].key;
    while (j + 1 < changes_.size() && changes_[j + 1].key == key) ++j;
    const TouchChange& last = changes_[j];
    ++j;
    const bool wasTouching = i < previous_.size() && previous_[i].key == key;
    if (last.contact != nullptr) {
      Pair pair;
      pair.key = key;
      pair.a = last.a;
      pair.b = last.b;
      pair.contact = last.contact;
      pair.flipped = last.flipped;
      if (!wasTouching && pair.trigger()) enters_.push_back(current_.size());
      current_.push_back(pair);
    } else if (wasTouching) {
      exits_.push_back(i);
    }
    if (wasTouching) ++i;
  }
  changes_.clear();
  // Touch points and normals of the solid pairs, as the solver left them.
  for (Pair& pair : current_) {
    if (pair.trigger()) continue;
    b2Contact* contact = pair.contact;
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    const int points = contact->GetManifold()->pointCount;
    b2Vec2 point = manifold.points[0];
    if (points > 1) point = 0.5f * (manifold.points[0] + manifold.points[1]);
    const float sign = pair.flipped ? -1.0f : 1.0f;
    pair.normal = {sign * manifold.normal.x, sign * manifold.normal.y};
    pair.point = fromB2(point);
  }
}

namespace {
/// Component::activeAndEnabled(), inline for the report loop.
inline bool live(const Component& c) {
  return c.enabled() && c.alive() && c.object().activeInHierarchy();
}
}  // namespace

template <class Fn>
void PhysicsWorld::deliver(Collider& self, Collider& other, bool touching, Fn&& fn) {
  const std::vector<Component*>& receivers = self.currentReceivers(engine_->componentEpoch());
  const std::size_t count = receivers.size();  // components added by a callback wait
  if (count == 0) return;
  // While nothing has been removed, hidden or switched since the sync looked, both colliders of
  // a pair the solver found touching are live, and so are the objects of their receivers (the
  // collider's object and an ancestor of it).
  const auto quiet = [&] { return touching && engine_->activityEpoch() == checkedActivity_; };
  if (!quiet() && (!live(self) || !live(other))) return;
  for (std::size_t i = 0; i < count; ++i) {
    Component& c = *receivers[i];
    // One made by a callback waits for its start.
    if (!c.started() || !c.enabled() || !c.alive()) continue;
    if (!quiet() && !c.object().activeInHierarchy()) continue;
    fn(c);
    // The callback may have removed, hidden or disabled either side.
    if (!quiet() && (!live(self) || !live(other))) return;
  }
}

void PhysicsWorld::dispatch() {
  // Cleared however dispatch ends, so that a throwing callback does not stop the world.
  struct Scope {
    bool& flag;
    explicit Scope(bool& f) : flag(f) { flag = true; }
    ~Scope() { flag = false; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  } scope(dispatching_);
  for (const std::size_t i : enters_) {
    const Pair& p = current_[i];
    deliver(*p.a, *p.b, true, [&p](Component& c) { c.onTriggerEnter(*p.b); });
    deliver(*p.b, *p.a, true, [&p](Component& c) { c.onTriggerEnter(*p.a); });
  }
  for (const Pair& p : current_) {
    if (!p.trigger()) continue;
    deliver(*p.a, *p.b, true, [&p](Component& c) { c.onTriggerStay(*p.b); });
    deliver(*p.b, *p.a, true, [&p](Component& c) { c.onTriggerStay(*p.a); });
  }
  for (const std::size_t i : exits_) {
    const Pair& p = previous_[i];
    if (!p.trigger()) continue;
    deliver(*p.a, *p.b, false, [&p](Component& c) { c.onTriggerExit(*p.b); });
    deliver(*p.b, *p.a, false, [&p](Component& c) { c.onTriggerExit(*p.a); });
  }
  for (const Pair& p : current_) {
    if (p.trigger()) continue;
    const Contact forA{p.a, p.b, p.normal * -1.0f, p.point};
    const Contact forB{p.b, p.a, p.normal, p.point};
    deliver(*p.a, *p.b, true, [&forA](Component& c) { c.onContactStay(forA); });
    deliver(*p.b, *p.a, true, [&forB](Component& c) { c.onContactStay(forB); });
  }
  for (const std::size_t i : exits_) {
    const Pair& p = previous_[i];
    if (p.trigger()) continue;
    const Contact forA{p.a, p.b, p.normal * -1.0f, p.point};
    const Contact forB{p.b, p.a, p.normal, p.point};
    deliver(*p.a, *p.b, false, [&forA](Component& c) { c.onContactExit(forA); });
    deliver(*p.b, *p.a, false, [&forB](Component& c) { c.onContactExit(forB); });
  }
  previous_.swap(current_);
}

// ---- line casts ---------------------------------------------------------------------------

std::optional<RaycastHit> PhysicsWorld::raycast(Vec2 origin, Vec2 direction, float distance,
                                                LayerMask mask) const {
  const CastLine line = castLine(direction, distance);
  const Vec2 insideNormal = line.dir * -1.0f;
  if (line.length <= 0.0f) {
    Collider* best = nullptr;
    forEachContaining(*world_, origin, mask, [&best](Collider* c) {
      if (best == nullptr || c->serial() < best->serial()) best = c;
    });
    if (best == nullptr) return std::nullopt;
    return RaycastHit{best, origin, insideNormal, 0.0f, 0.0f};
  }
  const b2RayCastInput input = rayInput(origin, line);
  if (const std::vector<Collider*>* few = fewOn(mask)) {
    // The same choice as the tree walk below, over the few colliders that can be hit.
    const b2Vec2 start = toB2(origin);
    Collider* best = nullptr;
    bool inside = false;
    float fraction = 0.0f;
    b2Vec2 normal{0.0f, 0.0f};
    for (Collider* c : *few) {
      if (!castable(c, mask)) continue;
      b2Fixture* fixture = c->fixture_;
      if (fixture == nullptr || !fixture->GetBody()->IsEnabled()) continue;
      const int32 children = fixture->GetShape()->GetChildCount();
      for (int32 child = 0; child < children; ++child) {
        const b2AABB& box = fixture->GetAABB(child);
        if (start.x >= box.lowerBound.x && start.y >= box.lowerBound.y &&
            start.x <= box.upperBound.x && start.y <= box.upperBound.y &&
            fixture->TestPoint(start)) {
          if (!inside || c->serial() < best->serial()) best = c;
          inside = true;
          continue;
        }
        if (inside) continue;
        b2RayCastOutput out;
        if (!fixture->RayCast(&out, input, child)) continue;
        if (best != nullptr &&
            (out.fraction > fraction || (out.fraction == fraction && best->serial() < c->serial())))
          continue;
        best = c;
        fraction = out.fraction;
        normal = out.normal;
      }
    }
    if (best == nullptr) return std::nullopt;
    if (inside) return RaycastHit{best, origin, insideNormal, 0.0f, 0.0f};
    const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
    return RaycastHit{best, fromB2(point), fromB2(normal), fraction * line.length, fraction};
  }
  const b2BroadPhase& broadPhase = world_->GetContactManager().m_broadPhase;
  FirstHitWalk walk(broadPhase, toB2(origin), mask, layersAsBuilt(), shapesAllLive());
  broadPhase.RayCast(&walk, input);
  if (walk.best == nullptr) return std::nullopt;
  if (walk.inside) return RaycastHit{walk.best, origin, insideNormal, 0.0f, 0.0f};
  const b2Vec2 point = (1.0f - walk.fraction) * input.p1 + walk.fraction * input.p2;
  return RaycastHit{walk.best, fromB2(point), fromB2(walk.normal), walk.fraction * line.length,
                    walk.fraction};
}

const std::vector<Collider*>* PhysicsWorld::fewOn(LayerMask mask) const {
  constexpr std::size_t kFew = 8;
  const std::uint64_t layers = engine_->layerEpoch();
  if (indexedColliders_ != colliderEpoch_ || indexedLayers_ != layers) {
    for (std::vector<Collider*>& list : byLayer_) list.clear();
    for (Collider* c : colliders_)
      byLayer_[static_cast<std::size_t>(clampLayer(c->object().layer()))].push_back(c);
    indexedColliders_ = colliderEpoch_;
    indexedLayers_ = layers;
    fewCached_ = 0;
    fewNext_ = 0;
  }
  for (std::size_t i = 0; i < fewCached_; ++i) {
    const FewOnMask& entry = fewCache_[i];
    if (entry.mask == mask) return entry.few ? &entry.colliders : nullptr;
  }
  std::size_t slot = fewCached_;
  if (fewCached_ < kFewMasks) {
    ++fewCached_;
  } else {
    slot = fewNext_;
    fewNext_ = (fewNext_ + 1) % kFewMasks;
  }
  FewOnMask& entry = fewCache_[slot];
  entry.mask = mask;
  entry.colliders.clear();
  // Count first: a mask over many colliders is answered without copying them.
  std::size_t count = 0;
  for (std::size_t layer = 0; layer < byLayer_.size() && count <= kFew; ++layer)
    if ((mask & LayerTable::bit(static_cast<int>(layer))) != 0) count += byLayer_[layer].size();
  entry.few = count <= kFew;
  if (!entry.few) return nullptr;
  for (std::size_t layer = 0; layer < byLayer_.size(); ++layer)
    if ((mask & LayerTable::bit(static_cast<int>(layer))) != 0)
      entry.colliders.insert(entry.colliders.end(), byLayer_[layer].begin(), byLayer_[layer].end());
  return &entry.colliders;
}

void PhysicsWorld::castAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
                           std::vector<RaycastHit>& out) const {
  out.clear();
  const CastLine line = castLine(direction, distance);
  const Vec2 insideNormal = line.dir * -1.0f;
  if (line.length <= 0.0f) {
    forEachContaining(*world_, origin, mask, [&](Collider* c) {
      out.push_back(RaycastHit{c, origin, insideNormal, 0.0f, 0.0f});
    });
  } else {
    const b2BroadPhase& broadPhase = world_->GetContactManager().m_broadPhase;
    AllHitsWalk walk(broadPhase, toB2(origin), line.length, insideNormal, mask, layersAsBuilt(),
                     out);
    broadPhase.RayCast(&walk, rayInput(origin, line));
  }
  std::sort(out.begin(), out.end(), [](const RaycastHit& l, const RaycastHit& r) {
    if (l.distance != r.distance) return l.distance < r.distance;
    return l.collider->serial() < r.collider->serial();
  });
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec2 origin, Vec2 direction, float distance,
                                                 LayerMask mask) const {
  std::vector<RaycastHit> hits;
  castAll(origin, direction, distance, mask, hits);
  return hits;
}

std::optional<RaycastHit> PhysicsWorld::linecast(Vec2 from, Vec2 to, LayerMask mask) const {
  const Vec2 d = to - from;
  return raycast(from, d, d.length(), mask);
}

std::vector<RaycastHit> PhysicsWorld::linecastAll(Vec2 from, Vec2 to, LayerMask mask) const {
  const Vec2 d = to - from;
  return raycastAll(from, d, d.length(), mask);
}

}  // namespace mir

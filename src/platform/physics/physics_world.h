#pragma once
// The physics world: Box2D under the engine's objects.
//
// Installed as an engine service and as the engine's step system. Each fixed physics step, after
// every component's onPhysicsStep, step() runs:
//   1. sync: bodies and shapes follow their objects — removed, hidden or disabled ones leave the
//      world, a world position set by game code since physics last wrote it is a teleport
//      (velocity kept, body woken), the object's current layer and facing are applied. Only
//      the bodies and colliders on and under the objects the engine lists as moved are looked
//      at, unless something was added, removed, shown, hidden, switched or put on another layer
//      (or the collision matrix changed) since the last step: then every one is;
//   2. one Box2D step of the fixed length with kVelocityIterations / kPositionIterations;
//   3. dynamic and kinematic bodies write their pose back to their objects;
//   4. reports, with the world unlocked, in this order: trigger enter, trigger stay (every
//      overlapping pair), trigger exit, contact stay (every touching pair), contact exit.
// The touching pairs are the last step's, less those Box2D reported stopping and plus those it
// reported starting since (sleeping is off), so stays come every step and an enter comes once per
// overlap start, again after an exit; a shape rebuilt while touching stays a pair. Trigger
// reports need a dynamic body in the pair. Each report goes to the enabled components of the
// collider's object and, when different, of its Rigidbody's object; a report is skipped when
// either collider or a receiving object was removed, hidden or disabled before its turn (so a
// removed object's pending reports of the step are dropped). Within a kind, reports come in the
// order of the colliders' creation serials, which makes runs repeatable.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/physics/raycast_hit.h"

class b2World;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;
class b2Fixture;

namespace mir {

class Collider;
class Rigidbody;

/// The Box2D world of an engine, with layers, line casts and trigger/contact reports.
class PhysicsWorld final : public StepSystem {
 public:
  /// Box2D velocity iterations per step.
  static constexpr int kVelocityIterations = 8;
  /// Box2D position iterations per step.
  static constexpr int kPositionIterations = 3;
  /// Longest line cast, in world units (longer casts are clipped to it).
  static constexpr float kMaxCastDistance = 100000.0f;

  /// The world of `engine`: installs one (service and step system) unless there already is one.
  /// Install before creating objects with bodies or colliders.
  static PhysicsWorld& install(Engine& engine);
  /// The world installed in `engine`, or null.
  [[nodiscard]] static PhysicsWorld* of(const Engine& engine);

  /// A world for `engine`; use install() so the engine steps it.
  explicit PhysicsWorld(Engine& engine);
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;
  /// Detaches every remaining body and collider, and leaves the engine's step system.
  ~PhysicsWorld() override;

  /// The engine this world belongs to.
  [[nodiscard]] Engine& engine() const noexcept { return *engine_; }

  /// Gravity in world units per second squared (default (0, -9.81)).
  [[nodiscard]] Vec2 gravity() const;
  /// Sets gravity.
  void setGravity(Vec2 gravity);

  /// Whether colliders on layers `a` and `b` collide and report (default: every pair does).
  void setLayersCollide(int a, int b, bool collide);
  /// True when layers `a` and `b` collide (false for indices out of 0..31).
  [[nodiscard]] bool layersCollide(int a, int b) const noexcept;
  /// The layers that `layer` collides with.
  [[nodiscard]] LayerMask collisionMask(int layer) const noexcept;

  /// The first collider on a layer of `mask` along the line from `origin` in `direction` (need
  /// not be unit length) over `distance`. A collider containing `origin` is hit at distance 0
  /// (the lowest creation serial among several). Trigger volumes are hit too; disabled colliders
  /// and removed or hidden objects never are.
  [[nodiscard]] std::optional<RaycastHit> raycast(Vec2 origin, Vec2 direction,
                                                  float distance = kMaxCastDistance,
                                                  LayerMask mask = kAllLayers) const;
  /// Every collider on a layer of `mask` along the line, sorted by distance (ties by creation
  /// serial); those containing `origin` first, at distance 0.
  [[nodiscard]] std::vector<RaycastHit> raycastAll(Vec2 origin, Vec2 direction,
                                                   float distance = kMaxCastDistance,
                                                   LayerMask mask = kAllLayers) const;
  /// raycast() along the segment from `from` to `to`.
  [[nodiscard]] std::optional<RaycastHit> linecast(Vec2 from, Vec2 to,
                                                   LayerMask mask = kAllLayers) const;
  /// raycastAll() along the segment from `from` to `to`.
  [[nodiscard]] std::vector<RaycastHit> linecastAll(Vec2 from, Vec2 to,
                                                    LayerMask mask = kAllLayers) const;

  /// One physics step of `seconds` (called by the engine; see the order above).
  void step(float seconds) override;
  /// Drops what the world holds of removed bodies and colliders before they are freed.
  void beforeFree() override;

  /// Box2D bodies in the world (each Rigidbody and each collider without one has one).
  [[nodiscard]] int bodyCount() const;
  /// Touching pairs (solid and trigger) found by the last step.
  [[nodiscard]] std::size_t touchingPairCount() const noexcept { return previous_.size(); }

 private:
  friend class Collider;
  friend class Rigidbody;
  class Filter;
  class Listener;

  /// A touching pair, `a` with the lower creation serial.
  struct Pair {
    std::uint64_t key = 0;  // serials of a and b, and the trigger bit: sorting and matching
    Collider* a = nullptr;
    Collider* b = nullptr;
    b2Contact* contact = nullptr;  // valid from the step's collection to its reports' start
    bool flipped = false;          // the contact's first shape is b's
    Vec2 normal;                   // from a toward b
    Vec2 point;
    [[nodiscard]] bool trigger() const noexcept { return (key & 1u) != 0; }
  };
  /// A pair starting (contact set) or stopping to touch, in the order they came.
  struct TouchChange {
    std::uint64_t key = 0;
    std::uint32_t order = 0;
    bool flipped = false;
    b2Contact* contact = nullptr;
    Collider* a = nullptr;
    Collider* b = nullptr;
  };

  void addCollider(Collider& collider);
  void removeCollider(Collider& collider);
  void addBody(Rigidbody& body);
  void removeBody(Rigidbody& body);
  /// Before the solver: every body and collider follows its object.
  void syncAll();
  /// Before the solver: the bodies and colliders of the moved objects, and frozen bodies.
  void syncMoved();
  void touchChanged(b2Contact& contact, bool touching);
  void collectPairs();
  void dispatch();
  /// Hands one report to the receivers of `self`; `touching`: a pair of this step's solver.
  template <class Fn>
  void deliver(Collider& self, Collider& other, bool touching, Fn&& fn);
  [[nodiscard]] bool shouldCollide(const b2Fixture& a, const b2Fixture& b) const noexcept;
  void castAll(Vec2 origin, Vec2 direction, float distance, LayerMask mask,
               std::vector<RaycastHit>& out) const;
  /// The colliders on the layers of `mask` when they are few (then testing each is cheaper
  /// than walking the broad-phase tree), else null.
  [[nodiscard]] const std::vector<Collider*>* fewOn(LayerMask mask) const;
  /// True while no object has changed layer since the step checked every collider's shape:
  /// then the layer each fixture was built with is its object's layer.
  [[nodiscard]] bool layersAsBuilt() const noexcept {
    return checkedLayers_ == engine_->layerEpoch();
  }
  /// True while nothing has been removed, deactivated or enabled or disabled since the step
  /// checked every collider's shape: then every shape in the world is a live collider's.
  [[nodiscard]] bool shapesAllLive() const noexcept {
    return checkedActivity_ == engine_->activityEpoch();
  }

  Engine* engine_;
  std::unique_ptr<b2World> world_;
  std::unique_ptr<b2ContactFilter> filter_;
  std::unique_ptr<b2ContactListener> listener_;
  std::array<LayerMask, LayerTable::kMaxLayers> collides_{};
  std::uint32_t filterEpoch_ = 1;  // bumped when the matrix changes: shapes refilter
  std::uint64_t bodyEpoch_ = 1;    // bumped when bodies come or go: colliders re-resolve
  std::uint64_t stepCount_ = 0;    // steps begun
  std::uint32_t nextColliderId_ = 1;
  std::vector<Collider*> colliders_;
  std::vector<Rigidbody*> bodies_;
  // The counts the last step's sync saw: a change makes the next step sync everything.
  std::uint64_t syncedBodyEpoch_ = 0;
  std::uint64_t syncedColliderEpoch_ = 0;
  std::uint32_t syncedFilterEpoch_ = 0;
  std::vector<Object*> moved_;             // this step's moved objects, from the engine
  std::vector<Collider*> movedColliders_;  // the colliders on and under them
  std::vector<TouchChange> changes_;       // since the last collection
  std::vector<Pair> current_;              // this step's pairs by key
  std::vector<Pair> previous_;             // the last step's pairs by key
  std::vector<std::size_t> enters_;        // indices into current_
  std::vector<std::size_t> exits_;         // indices into previous_
  bool dispatching_ = false;
  // Colliders by their object's layer, rebuilt when colliders come or go or a layer changes.
  std::uint64_t colliderEpoch_ = 1;    // bumped when colliders come or go
  std::uint64_t checkedActivity_ = 0;  // the engine's activity count at that check
  std::uint64_t checkedLayers_ = 0;    // the engine's layer count at the last check of the shapes
  mutable std::array<std::vector<Collider*>, LayerTable::kMaxLayers> byLayer_;
  mutable std::uint64_t indexedColliders_ = 0;
  mutable std::uint64_t indexedLayers_ = 0;
  /// The answers of fewOn for the last masks asked (casts alternate between a few masks).
  struct FewOnMask {
    LayerMask mask = 0;
    bool few = false;
    std::vector<Collider*> colliders;
  };
  static constexpr std::size_t kFewMasks = 4;
  mutable std::array<FewOnMask, kFewMasks> fewCache_;
  mutable std::size_t fewCached_ = 0;  // valid entries at the front
  mutable std::size_t fewNext_ = 0;    // the entry a new mask replaces when all are valid
};

}  // namespace mir

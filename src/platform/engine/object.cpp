/*
 * Keeps an object's place in the tree, its activity and its pose consistent as each changes. Only
 * local positions and local facings are stored, so world values are worked out by walking the
 * parent chain, and world setters convert back through the parent. Whether an object is active in
 * the tree is cached instead, and refreshed downwards after a change of parent or active flag. The
 * engine is then told of moves, layer changes, activations and new components, while template
 * objects skip all of these except layer changes.
 */
#include "platform/engine/object.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"

namespace mir {

Object::Object(Engine& engine, std::string name, bool isTemplate)
    : isTemplate_(isTemplate), engine_(&engine), name_(std::move(name)) {}

Object::~Object() = default;

void Object::setLayer(int layer) noexcept {
  if (layer == layer_) return;
  layer_ = layer;
  if (engine_ != nullptr) engine_->objectLayerChanged();
}

Object* Object::child(std::size_t index) const noexcept {
  return index < children_.size() ? children_[index] : nullptr;
}

Object* Object::findChild(const std::string& name) const {
  for (Object* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

Object& Object::root() noexcept {
  Object* o = this;
  while (o->parent_ != nullptr) o = o->parent_;
  return *o;
}

std::string Object::parentPath() const {
  std::vector<const Object*> chain;
  for (const Object* p = parent_; p != nullptr; p = p->parent_) chain.push_back(p);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += (*it)->name_;
  }
  return out;
}

void Object::setParent(Object* parent) {
  if (parent == parent_ || parent == this || removed()) return;
  if (parent != nullptr && parent->isTemplate_ != isTemplate_) return;
  for (const Object* p = parent; p != nullptr; p = p->parent_)
    if (p == this) return;  // would make a cycle
  // World position and facing must be read while the old parent is still linked; afterwards they
  // are turned into local values against the new one.
  const Vec3 world = position();
  const bool worldMirror = mirrored();
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_ != nullptr) parent_->children_.push_back(this);
  setPosition(world);
  // Facings combine as exclusive or: an object facing left under a parent facing left gets no
  // local mirror, and under one facing right it gets one.
  localMirrored_ = worldMirror != (parent_ != nullptr && parent_->mirrored());
  if (isTemplate_) return;
  const bool was = activeInHierarchy_;
  refreshActiveInHierarchy();
  if (inBatch_) return;
  if (!was && activeInHierarchy_) engine_->objectActivated(*this);
  if (was && !activeInHierarchy_) engine_->objectDeactivated(*this);
}

// Reads the parent's cached flag, so it must run from the changed object downwards, each object
// settled before its children.
void Object::refreshActiveInHierarchy() {
  const bool parentActive = parent_ == nullptr || parent_->activeInHierarchy_;
  activeInHierarchy_ = !isTemplate_ && alive() && activeSelf_ && parentActive;
  for (Object* c : children_) c->refreshActiveInHierarchy();
}

void Object::setActive(bool active) {
  if (activeSelf_ == active || removed()) return;
  activeSelf_ = active;
  if (isTemplate_) return;
  // Only a real change of the cached flag is reported: switching on an object under an inactive
  // parent stores activeSelf_ but tells the engine nothing.
  const bool was = activeInHierarchy_;
  refreshActiveInHierarchy();
  if (inBatch_) return;
  if (!was && activeInHierarchy_) engine_->objectActivated(*this);
  if (was && !activeInHierarchy_) engine_->objectDeactivated(*this);
}

bool Object::mirrored() const {
  bool m = localMirrored_;
  for (const Object* p = parent_; p != nullptr; p = p->parent_) m = m != p->localMirrored_;
  return m;
}

Vec3 Object::position() const {
  if (parent_ == nullptr) return localPosition_;
  // From the root down, carrying each ancestor's facing: one pass over the chain, with the
  // same sums in the same order as adding each local position to its parent's world one.
  constexpr int kChain = 16;
  const Object* chain[kChain];
  int n = 0;
  for (const Object* o = this; o != nullptr && n < kChain; o = o->parent_) chain[n++] = o;
  const Object* top = chain[n - 1];
  // With more than 16 objects in the chain, the topmost one collected still has a parent, so its
  // world position comes from a recursive call.
  Vec3 p = top->parent_ == nullptr ? top->localPosition_ : top->position();  // a deeper chain
  bool m = top->mirrored();
  for (int i = n - 2; i >= 0; --i) {
    const Object& o = *chain[i];
    // An object's own mirror does not move itself, only its descendants: under a mirrored root at
    // x 10, a child at local x 3 stands at 7.
    const float sx = m ? -1.0f : 1.0f;
    p = {p.x + sx * o.localPosition_.x, p.y + o.localPosition_.y, p.z + o.localPosition_.z};
    m = m != o.localMirrored_;
  }
  return p;
}

void Object::listMove() {
  moveListed_ = true;
  engine_->objectMoved(*this);
}

void Object::placeAt(Vec3 world) {
  if (parent_ == nullptr) {
    localPosition_ = world;
    return;
  }
  const Vec3 p = parent_->position();
  const float sx = parent_->mirrored() ? -1.0f : 1.0f;
  // The inverse of the sum in position(): world x 7 under a mirrored parent at 10 gives -(7 - 10)
  // = 3.
  localPosition_ = {sx * (world.x - p.x), world.y - p.y, world.z - p.z};
}

void Object::setPosition(Vec3 world) {
  placeAt(world);
  noteMoved();
}

void Object::setStepPose(Vec3 world, float angleZ) {
  placeAt(world);
  angleZ_ = angleZ;
  if (!children_.empty()) noteMoved();
}

namespace {
bool facesLeft(float degrees) {
  // The sign is dropped and full turns removed, so -180 and 540 both give 180 and face left;
  // exactly 90 or 270 counts as facing right.
  const float r = std::fmod(std::fabs(degrees), 360.0f);
  return r > 90.0f && r < 270.0f;
}
}  // namespace

void Object::setLocalRotationY(float degrees) {
  localMirrored_ = facesLeft(degrees);
  noteMoved();
}

void Object::setRotationY(float degrees) {
  const bool parentMirror = parent_ != nullptr && parent_->mirrored();
  localMirrored_ = facesLeft(degrees) != parentMirror;
  noteMoved();
}

void Object::translateLocal(Vec3 delta) {
  const float sx = mirrored() ? -1.0f : 1.0f;
  const Vec3 p = position();
  setPosition({p.x + sx * delta.x, p.y + delta.y, p.z + delta.z});
}

void Object::attach(std::unique_ptr<Component> component) {
  component->object_ = this;
  // Taken before the move empties the pointer; the component itself stays at the same address.
  Component& c = *component;
  components_.push_back(std::move(component));
  if (!isTemplate_) engine_->componentAttached(c);
}

}  // namespace mir

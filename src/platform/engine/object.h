#pragma once
// Scene objects: a name, ordered children, a tag, a layer, an active flag, a pose and components.
//
// Facing is a rotation of 0 or 180 degrees about the vertical axis, which in 2D is a mirror in
// x: a child's world position and its own x axis follow every mirrored ancestor.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace mir {

class Engine;

/// An object of a running scene, or of a template (a stored tree that is only copied).
class Object final : public Referable {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object() override;

  // ---- identity -------------------------------------------------------------------------
  [[nodiscard]] const std::string& name() const noexcept { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  [[nodiscard]] const std::string& tag() const noexcept { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  [[nodiscard]] bool compareTag(const std::string& tag) const { return tag_ == tag; }
  /// The object's own layer index (children keep theirs).
  [[nodiscard]] int layer() const noexcept { return layer_; }
  void setLayer(int layer) noexcept;
  /// True for objects of a stored template: never active, never looked up, no lifecycle.
  [[nodiscard]] bool isTemplate() const noexcept { return isTemplate_; }
  [[nodiscard]] Engine& engine() const noexcept { return *engine_; }

  // ---- hierarchy ------------------------------------------------------------------------
  [[nodiscard]] Object* parent() const noexcept { return parent_; }
  [[nodiscard]] const std::vector<Object*>& children() const noexcept { return children_; }
  /// The child at `index` in order, or null.
  [[nodiscard]] Object* child(std::size_t index) const noexcept;
  /// The first direct child named `name`, or null.
  [[nodiscard]] Object* findChild(const std::string& name) const;
  /// Moves the object under `parent` (null: the root), keeping its world pose.
  void setParent(Object* parent);
  /// The root of this object's tree.
  [[nodiscard]] Object& root() noexcept;
  /// Names of the ancestors from the root down to the parent, joined by "/" ("" at the root).
  [[nodiscard]] std::string parentPath() const;

  // ---- activity -------------------------------------------------------------------------
  [[nodiscard]] bool activeSelf() const noexcept { return activeSelf_; }
  /// Active itself and every ancestor active; false for removed and template objects.
  [[nodiscard]] bool activeInHierarchy() const noexcept { return activeInHierarchy_; }
  /// Shows or hides the object. Showing runs, parent before child, the first create step and
  /// the enable step of every component that becomes active; hiding runs disable steps and
  /// stops frame steps and routines.
  void setActive(bool active);
  /// True once removal started (absent for every lookup and Ref).
  [[nodiscard]] bool removed() const noexcept { return !alive(); }
  /// Whether this root object survives scene loads.
  [[nodiscard]] bool survivesLoads() const noexcept { return survives_; }

  // ---- pose -----------------------------------------------------------------------------
  /// World position.
  [[nodiscard]] Vec3 position() const;
  /// Moves the object in the world (a physics body is teleported before the next solver step).
  void setPosition(Vec3 world);
  [[nodiscard]] Vec3 localPosition() const noexcept { return localPosition_; }
  void setLocalPosition(Vec3 local) {
    localPosition_ = local;
    noteMoved();
  }
  /// Own rotation about the vertical axis: 0 or 180 degrees.
  [[nodiscard]] float localRotationY() const noexcept { return localMirrored_ ? 180.0f : 0.0f; }
  /// Sets the own rotation about the vertical axis; any value other than 0 (mod 360) faces left.
  void setLocalRotationY(float degrees);
  /// World rotation about the vertical axis: 0 or 180 degrees.
  [[nodiscard]] float rotationY() const { return mirrored() ? 180.0f : 0.0f; }
  /// Sets the world rotation about the vertical axis.
  void setRotationY(float degrees);
  /// True when the object faces left in the world (an odd number of mirrored ancestors).
  [[nodiscard]] bool mirrored() const;
  /// The object's own x axis in the world: (1, 0), or (-1, 0) when mirrored.
  [[nodiscard]] Vec2 right() const { return mirrored() ? Vec2{-1.0f, 0.0f} : Vec2{1.0f, 0.0f}; }
  /// Moves along the object's own axes (x follows the facing).
  void translateLocal(Vec3 delta);
  /// Rotation about z in degrees (written by physics bodies that may turn; children ignore it).
  [[nodiscard]] float angleZ() const noexcept { return angleZ_; }
  void setAngleZ(float degrees) {
    angleZ_ = degrees;
    noteMoved();
  }
  /// The pose the physics step worked out for the object's body: setPosition and setAngleZ in
  /// one, without listing the object as moved for the next step (the step knows where it put
  /// it). Descendants move with it, so an object with children is listed all the same.
  void setStepPose(Vec3 world, float angleZ);
  /// Local scale in x and y, used by drawing (collider sizes are their own).
  [[nodiscard]] Vec2 scale() const noexcept { return scale_; }
  void setScale(Vec2 s) noexcept { scale_ = s; }

  // ---- components -----------------------------------------------------------------------
  /// Attaches a new component. On an active object outside a scene build, its create and
  /// enable steps run before this returns.
  template <class T, class... Args>
  T& add(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    attach(std::move(owned));
    return ref;
  }
  /// The first component of type T (derived types match) on this object, or null.
  template <class T>
  [[nodiscard]] T* get() const {
    for (const auto& c : components_) {
      if (c->alive())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  /// Every component of type T on this object.
  template <class T>
  [[nodiscard]] std::vector<T*> getAll() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (c->alive())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  /// The first T on this object or an ancestor.
  template <class T>
  [[nodiscard]] T* getInParents() const {
    for (const Object* o = this; o != nullptr; o = o->parent_)
      if (auto* t = o->get<T>()) return t;
    return nullptr;
  }
  /// The first T on this object or a descendant (depth first, in child order).
  template <class T>
  [[nodiscard]] T* getInChildren(bool includeInactive = false) const {
    if (auto* t = get<T>()) return t;
    for (const Object* c : children_)
      if (includeInactive || c->activeSelf_)
        if (auto* t = c->getInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  /// Every T on this object and its descendants, depth first.
  template <class T>
  [[nodiscard]] std::vector<T*> getAllInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren<T>(out, includeInactive);
    return out;
  }
  [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const noexcept {
    return components_;
  }

 private:
  friend class Engine;
  Object(Engine& engine, std::string name, bool isTemplate);
  void attach(std::unique_ptr<Component> component);
  void refreshActiveInHierarchy();
  /// Lists the object in the engine's moved objects once per physics step: its own pose (or
  /// its parent) changed, so its pose and its descendants' may have.
  void noteMoved() {
    if (!moveListed_ && !isTemplate_) listMove();
  }
  void listMove();
  void placeAt(Vec3 world);
  template <class T>
  void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    for (auto* t : getAll<T>()) out.push_back(t);
    for (const Object* c : children_)
      if (includeInactive || c->activeSelf_) c->collectInChildren<T>(out, includeInactive);
  }

  // What the physics step reads of every object first, side by side.
  Object* parent_ = nullptr;
  Vec3 localPosition_;
  float angleZ_ = 0.0f;
  int layer_ = 0;
  bool localMirrored_ = false;
  bool activeInHierarchy_ = false;
  bool activeSelf_ = true;
  bool isTemplate_ = false;
  bool survives_ = false;
  bool inBatch_ = false;     // created during a scene build or copy; lifecycle runs at its end
  bool moveListed_ = false;  // in the engine's moved objects for the next physics step
  std::vector<std::unique_ptr<Component>> components_;
  Engine* engine_;
  std::vector<Object*> children_;
  Vec2 scale_{1.0f, 1.0f};
  std::string name_;
  std::string tag_ = "Untagged";
};

}  // namespace mir

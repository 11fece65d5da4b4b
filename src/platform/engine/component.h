#pragma once
// Components: the game's classes attached to scene objects, driven by the engine.
//
// Lifecycle, in the order the engine calls the steps:
//  - onCreate: once, when the object is first active in the hierarchy (at scene activation,
//    inside a template copy, when added at run time, or when an inactive object is first shown).
//    If the component's object is removed during onCreate, nothing else runs but onDestroy.
//  - onEnable: right after onCreate, and each time the component becomes active and enabled again.
//  - onStart: once, after every create step of the same activation, before the component's first
//    frame or physics step.
//  - onPhysicsStep: every fixed physics step (none at time scale 0).
//  - trigger and contact reports: after the solver step (see physics).
//  - onFrame: every frame, also at time scale 0.
//  - onDisable: when hidden or disabled, and before onDestroy.
//  - onQuit: application quit, to every live component before any onDestroy.
//  - onDestroy: once, when the object is removed (memory is freed afterwards).

#include <memory>
#include <string>

#include "platform/engine/ref.h"

namespace mir {

class Object;
class Engine;
class Collider;
struct Contact;
class Routine;
struct RoutineId;

/// Base class of every component. Derive, then put MIR_COMPONENT(ClassName) in the class body
/// so templates can copy it; copy construction must copy only tuning values and references.
class Component : public Referable {
 public:
  Component() = default;
  /// Copies are fresh identities: not attached, not created, not started.
  Component(const Component& other) : Referable(other), enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override = default;

  /// A copy of this component's values (used by template copies).
  [[nodiscard]] virtual std::unique_ptr<Component> clone() const = 0;
  /// The class name, for tools and messages.
  [[nodiscard]] virtual const char* typeName() const = 0;

  virtual void onCreate() {}
  virtual void onEnable() {}
  virtual void onStart() {}
  /// The base versions of onPhysicsStep and onFrame only tell the engine that this component
  /// has no such step, so it stops calling them: overrides must not call these base versions.
  virtual void onPhysicsStep() { skipsPhysicsStep_ = true; }
  virtual void onFrame() { skipsFrame_ = true; }
  virtual void onDisable() {}
  virtual void onQuit() {}
  virtual void onDestroy() {}
  /// Trigger reports for a trigger volume on this object, or this object entering one.
  virtual void onTriggerEnter(Collider& /*other*/) {}
  virtual void onTriggerStay(Collider& /*other*/) {}
  virtual void onTriggerExit(Collider& /*other*/) {}
  /// Contact reports: every step while touching, and once when the touch ends.
  virtual void onContactStay(const Contact& /*contact*/) {}
  virtual void onContactExit(const Contact& /*contact*/) {}

  /// The object this component is attached to.
  [[nodiscard]] Object& object() const noexcept { return *object_; }
  /// The engine running this component.
  [[nodiscard]] Engine& engine() const noexcept;

  /// The component's own enabled flag (it also needs an active object to run).
  [[nodiscard]] bool enabled() const noexcept { return enabled_; }
  /// Enables or disables the component, running onEnable/onDisable when that changes its state.
  void setEnabled(bool enabled);
  /// Enabled, attached to an object active in the hierarchy, and not removed.
  [[nodiscard]] bool activeAndEnabled() const noexcept;
  /// Whether onStart has run.
  [[nodiscard]] bool started() const noexcept { return started_; }

  /// Starts a resumable routine owned by this component; it runs at once up to its first wait.
  RoutineId startRoutine(Routine routine);
  /// Stops one routine of this component.
  void stopRoutine(RoutineId id);
  /// Stops every routine of this component.
  void stopAllRoutines();

  /// Game clock in seconds (the physics step's own time inside a physics step).
  [[nodiscard]] float time() const;
  /// Length of the current frame in game seconds (the step length inside a physics step).
  [[nodiscard]] float deltaTime() const;
  /// Writes a line to the engine's debug log.
  void log(const std::string& line) const;
  /// Writes a line that tells of a failure the game gets over (shown on the terminal too).
  void logWarning(const std::string& line) const;
  /// Writes a line that tells of a failure the player loses something by (a save not written,
  /// content not loaded; shown on the terminal too).
  void logError(const std::string& line) const;

 private:
  friend class Engine;
  friend class Object;
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool enabledState_ = false;  // onEnable ran and no onDisable since
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  bool skipsPhysicsStep_ = false;  // no onPhysicsStep override: left out of the step pass
  bool skipsFrame_ = false;        // no onFrame override: left out of the frame pass
};

}  // namespace mir

/// Declares the copy and type-name hooks of a component class.
#define MIR_COMPONENT(ClassName)                                           \
 public:                                                                   \
  [[nodiscard]] std::unique_ptr<::mir::Component> clone() const override { \
    return std::make_unique<ClassName>(*this);                             \
  }                                                                        \
  [[nodiscard]] const char* typeName() const override {                    \
    return #ClassName;                                                     \
  }

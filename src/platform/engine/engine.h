#pragma once
// The engine: owns the scene objects, runs the frame loop and the component lifecycle, keeps
// time, routines, scenes, templates, data assets and the main-thread queue.
//
// One frame, in order:
//   1. pending start steps;
//   2. physics steps (0..n of fixed length; none at time scale 0; the scale is tested before
//      each step, so a pause inside a callback cancels the rest of this frame's steps);
//      each: pending starts, every component's onPhysicsStep, then the step system (physics:
//      sync bodies, solve, dispatch trigger and contact reports);
//   3. input and widget events;
//   4. frame steps (onFrame) — also at time scale 0;
//   5. routines resume;
//   6. the main-thread queue is drained;
//   7. scene loads advance (an activation happens here), then removed objects are destroyed and
//      freed.
// Drawing is the backend's, after the frame.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/component.h"
#include "platform/engine/data_asset.h"
#include "platform/engine/debug_log.h"
#include "platform/engine/layers.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/random.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/tasks/main_thread_queue.h"

namespace mir {

/// Settings of an engine, with their defaults.
struct EngineConfig {
  /// Fixed physics step length in seconds (unscaled).
  double physicsStepSeconds = 0.02;
  /// Real frame time above this is clamped (a catch-up limit for slow frames).
  double maxFrameSeconds = 0.25;
  /// Frames an asynchronous load takes to reach 0.9 before it activates.
  int sceneLoadFrames = 2;
  /// Seed of the random source.
  std::uint64_t seed = 0;
  /// Screen size in pixels (camera conversions, drawing).
  Vec2 screenSize{1280.0f, 720.0f};
  /// The persistent data folder.
  std::filesystem::path dataFolder;
  /// Saves reach the device before they count. A run whose data folder is thrown away
  /// afterwards (the bot's temporary one) may skip the flushes; the bytes are the same.
  bool durableSaves = true;
};

/// Runs after every component's physics step, once per fixed step (the physics world).
class StepSystem {
 public:
  virtual ~StepSystem() = default;
  /// Syncs bodies, runs the solver and dispatches the step's events.
  virtual void step(float seconds) = 0;
  /// Called when objects are about to be freed, so the system can drop what it holds of them.
  virtual void beforeFree() {}
};

/// The engine. Not copyable; one per running game (tests make one per case).
class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  /// Removes everything (destroy steps run; no quit step) and unloads the data assets.
  ~Engine();

  // ---- objects --------------------------------------------------------------------------
  /// A new empty object at the root or under `parent`. Components added to it run their create
  /// and enable steps at once, except while a scene is being built.
  Object& createObject(std::string name, Object* parent = nullptr);
  /// Removes an object and its subtree: absent at once for every Ref and lookup, no further
  /// steps, callbacks or routines; destroy steps and freeing happen at the end of the frame.
  void remove(Object& object);
  /// Removes one component (absent at once; destroyed at the end of the frame).
  void remove(Component& component);
  /// Marks a root object to survive scene loads.
  void keepAcrossLoads(Object& object);

  /// The first active object named `name` (creation order), or null.
  [[nodiscard]] Object* find(std::string_view name) const;
  /// The first active object tagged `tag`, or null.
  [[nodiscard]] Object* findWithTag(std::string_view tag) const;
  /// Every active object tagged `tag`, in creation order.
  [[nodiscard]] std::vector<Object*> findAllWithTag(std::string_view tag) const;
  /// The first component of type T (derived types match) on an active object, or null.
  template <class T>
  [[nodiscard]] T* findComponent() const {
    for (Component* c : components_)
      if (c->alive() && c->object_->activeInHierarchy())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  /// Every component of type T on active objects, in creation order.
  template <class T>
  [[nodiscard]] std::vector<T*> findComponents() const {
    std::vector<T*> out;
    for (Component* c : components_)
      if (c->alive() && c->object_->activeInHierarchy())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  /// Every live scene object (active or not), in creation order.
  [[nodiscard]] std::vector<Object*> allObjects() const;
  /// Live root objects, in creation order.
  [[nodiscard]] std::vector<Object*> rootObjects() const;

  // ---- templates ------------------------------------------------------------------------
  /// A new template root (or a child of one): a stored tree that is only copied.
  Object& createTemplate(std::string name, Object* parent = nullptr);
  /// A registered template root by name, or null.
  [[nodiscard]] Object* findTemplate(std::string_view name) const;
  /// Deep copy of `source` (a template or a scene object) at a world position and rotation
  /// about the vertical axis, optionally under `parent`. References inside the tree point into
  /// the copy; data assets stay shared. Create and enable steps run before this returns.
  Object& instantiate(const Object& source, Vec3 position, float rotationY = 0.0f,
                      Object* parent = nullptr);
  /// Copy through a component: returns the copy's matching component.
  template <class T>
  T& instantiate(const T& source, Vec3 position, float rotationY = 0.0f, Object* parent = nullptr) {
    const Object& from = source.object();
    std::size_t index = 0;
    for (; index < from.components().size(); ++index)
      if (from.components()[index].get() == &source) break;
    Object& copy = instantiate(from, position, rotationY, parent);
    return static_cast<T&>(*copy.components()[index]);
  }

  // ---- time -----------------------------------------------------------------------------
  [[nodiscard]] Clock& clock() noexcept { return clock_; }
  [[nodiscard]] const Clock& clock() const noexcept { return clock_; }
  /// Runs one frame of `realSeconds` real time (see the frame order above).
  void frame(double realSeconds);
  /// Application quit: the quit step reaches every live component, survivors included, then
  /// everything is removed with its destroy steps.
  void quit();
  [[nodiscard]] bool hasQuit() const noexcept { return quit_; }
  /// Work the quit runs right before its quit step and again right after it, while every
  /// component is alive (the command lets the online services finish their requests here).
  void setQuitSettle(std::function<void()> settle) { quitSettle_ = std::move(settle); }

  /// Suspends the game while something full-screen stands in front of it (a sponsor screen).
  /// Until `resumeGame`, or until `keeper` is removed, a frame advances only the real clock
  /// (game time stands still and the frame length is 0) and runs the input events, the start
  /// and frame steps of the components on `keeper` and under it, the main-thread queue and the
  /// end-of-frame cleanup; no physics steps, no other frame steps, no routines, no scene loads.
  /// Buttons outside `keeper` ignore clicks and presses meanwhile. Suspending inside a frame's
  /// input phase turns the rest of that frame into a suspended one.
  void suspendGame(Object& keeper);
  /// Ends a suspension; the next frame is an ordinary one.
  void resumeGame() noexcept;
  /// True while suspended by a keeper that is still there.
  [[nodiscard]] bool gameSuspended() const noexcept;
  /// True while the game is suspended and `object` is neither the keeper nor under it.
  [[nodiscard]] bool suspendedBehind(const Object& object) const noexcept;

  // ---- routines -------------------------------------------------------------------------
  RoutineId startRoutine(Component& owner, Routine routine);
  void stopRoutine(RoutineId id);
  void stopRoutinesOf(const Component& owner);
  /// Routines still running (for tests and tools).
  [[nodiscard]] std::size_t routineCount() const;

  // ---- scenes ---------------------------------------------------------------------------
  /// Registers a scene; its index is the registration order (0 is the first scene).
  int registerScene(std::string name, std::function<void(Engine&)> build);
  /// Starts an asynchronous load by name; null (and a log line) when no such scene exists.
  std::shared_ptr<SceneLoad> loadSceneAsync(const std::string& name);
  /// Starts an asynchronous load by index.
  std::shared_ptr<SceneLoad> loadSceneAsync(int index);
  /// Loads a scene at the end of the current frame (no progress frames).
  std::shared_ptr<SceneLoad> loadScene(const std::string& name);
  std::shared_ptr<SceneLoad> loadScene(int index);
  /// Builds and activates a scene at once (start-up and tests; not from inside a frame).
  void activateSceneNow(const std::string& name);
  [[nodiscard]] const std::string& activeSceneName() const noexcept { return activeScene_; }
  [[nodiscard]] int activeSceneIndex() const noexcept { return activeSceneIndex_; }
  [[nodiscard]] int sceneIndex(std::string_view name) const;
  [[nodiscard]] std::size_t sceneCount() const noexcept { return scenes_.size(); }
  /// True while a scene's objects are being built (lifecycle deferred to its end).
  [[nodiscard]] bool building() const noexcept { return batchDepth_ > 0; }

  // ---- shared services ------------------------------------------------------------------
  [[nodiscard]] DebugLog& log() noexcept { return log_; }
  [[nodiscard]] Random& random() noexcept { return random_; }
  [[nodiscard]] MainThreadQueue& mainQueue() noexcept { return mainQueue_; }
  [[nodiscard]] AssetStore& assets() noexcept { return assets_; }
  [[nodiscard]] LayerTable& layers() noexcept { return layers_; }
  [[nodiscard]] const LayerTable& layers() const noexcept { return layers_; }
  [[nodiscard]] const EngineConfig& config() const noexcept { return config_; }
  /// Screen size in pixels (the backend updates it when the window changes).
  [[nodiscard]] Vec2 screenSize() const noexcept { return config_.screenSize; }
  void setScreenSize(Vec2 size) noexcept { config_.screenSize = size; }
  [[nodiscard]] const std::filesystem::path& dataFolder() const noexcept {
    return config_.dataFolder;
  }
  void setDataFolder(std::filesystem::path p) { config_.dataFolder = std::move(p); }
  /// Queues an input or widget event; it runs in the input phase of the next frame.
  void postInput(std::function<void()> event);
  /// Sets the system that runs after the components' physics steps (the physics world).
  void setStepSystem(StepSystem* system) noexcept { stepSystem_ = system; }
  /// Keeps a service object (physics world, input state) for the engine's lifetime, by type.
  template <class T>
  T& installService(std::unique_ptr<T> service) {
    T& ref = *service;
    services_[std::type_index(typeid(T))] =
        std::shared_ptr<void>(service.release(), [](void* p) { delete static_cast<T*>(p); });
    serviceOrder_.push_back(std::type_index(typeid(T)));
    return ref;
  }
  /// A service installed with `installService`, or null.
  template <class T>
  [[nodiscard]] T* service() const {
    auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // ---- internal (objects and components call these) -------------------------------------
  void componentAttached(Component& component);
  void objectActivated(Object& object);
  void objectDeactivated(Object& object);
  void componentEnabledChanged(Component& component);
  /// Counts layer changes of objects, so caches keyed by layer know when to rebuild.
  void objectLayerChanged() noexcept { ++layerEpoch_; }
  [[nodiscard]] std::uint64_t layerEpoch() const noexcept { return layerEpoch_; }
  /// Counts what can end a component's part in the world: removals, deactivations, enabled
  /// changes; caches of what is live know from it when to look again.
  [[nodiscard]] std::uint64_t activityEpoch() const noexcept { return activityEpoch_; }
  /// Counts components attached to objects (with activityEpoch, caches of the components of a
  /// kind know when to look again).
  [[nodiscard]] std::uint64_t componentEpoch() const noexcept { return componentEpoch_; }
  /// Lists an object whose pose changed (Object calls it once until the list is taken).
  void objectMoved(Object& object) { moved_.push_back(&object); }
  /// Hands the objects moved since the last call to `out` (each once, in the order of their
  /// first move; their descendants moved with them) and starts a new list. The step system
  /// takes them once a step; without one the engine drops them after each step.
  void takeMovedObjects(std::vector<Object*>& out);

 private:
  struct RoutineSlot {
    std::uint64_t id = 0;
    Component* owner = nullptr;
    std::shared_ptr<detail::Anchor> ownerAnchor;
    Routine::Handle handle;
    bool running = false;
    bool stopped = false;
  };

  void runCreateAndEnable(Object& object);
  void runCreate(Component& c);
  void runEnable(Component& c);
  void runDisable(Component& c);
  void queueStart(Component& c);
  void runPendingStarts();
  void physicsStep();
  void keeperSteps();
  void resumeRoutines();
  void advanceLoads();
  void activate(int sceneIndex);
  void destroyRemoved();
  void markRemoved(Object& object);
  void beginBatch();
  void endBatch();
  Object& copyTree(const Object& source, Object* parent, bool asTemplate,
                   std::vector<Object*>& created);
  void resumeSlot(RoutineSlot& slot);

  EngineConfig config_;
  Clock clock_;
  DebugLog log_;
  Random random_;
  MainThreadQueue mainQueue_;
  Ref<Object> suspendKeeper_;  ///< While set, frames are suspended ones.
  AssetStore assets_;
  LayerTable layers_;
  StepSystem* stepSystem_ = nullptr;

  std::vector<std::unique_ptr<Object>> objects_;    // scene objects, creation order
  std::vector<std::unique_ptr<Object>> templates_;  // template objects
  std::vector<Component*> components_;              // live components, creation order
  std::vector<Component*> stepList_;                // components that may have a physics step
  std::vector<Component*> frameList_;               // components that may have a frame step
  std::vector<Object*> removedObjects_;             // removed roots of subtrees, awaiting destroy
  std::vector<Component*> removedComponents_;       // components removed on their own
  std::vector<Component*> pendingStarts_;
  std::vector<Object*> batchObjects_;
  std::vector<Object*> moved_;  // objects whose pose changed since the step system took them
  int batchDepth_ = 0;
  std::uint64_t layerEpoch_ = 1;
  std::uint64_t activityEpoch_ = 1;
  std::uint64_t componentEpoch_ = 1;
  bool quit_ = false;
  std::function<void()> quitSettle_;
  bool tearingDown_ = false;  // in the destructor: removals change nothing

  std::vector<std::unique_ptr<RoutineSlot>> routines_;
  std::uint64_t nextRoutineId_ = 1;

  std::vector<SceneDef> scenes_;
  std::string activeScene_;
  int activeSceneIndex_ = -1;
  std::vector<std::shared_ptr<SceneLoad>> loads_;

  std::vector<std::function<void()>> inputEvents_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<std::type_index> serviceOrder_;
};

}  // namespace mir

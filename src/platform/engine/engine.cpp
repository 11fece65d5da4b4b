/*
 * Drives the game: it owns objects, templates, routines and scene loads and calls the components'
 * lifecycle steps. A normal frame advances the clock, then runs waiting starts, the physics steps
 * that fit, input events, frame steps, routines, the main queue, scene loads and the sweep of
 * removed objects. Removal has two stages: marking takes effect at once, while destroy steps and
 * freeing wait for the sweep, so the raw pointers in the engine's lists stay valid in between.
 * While a keeper object suspends the game, a shorter frame serves the keeper's subtree and game
 * time stands still.
 */
#include "platform/engine/engine.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace mir {

namespace detail {
// Returns a reference to the thread's pointer, so that a scope can both read the current context
// and replace it.
RefRemapContext*& RefRemapContext::current() {
  // Set only for the duration of one template copy on this thread.
  thread_local RefRemapContext* context = nullptr;
  return context;
}
}  // namespace detail

namespace {

/// Maps anchors of a copied tree to the copy's, and collects the Refs copied meanwhile.
class TreeRemap final : public detail::RefRemapContext {
 public:
  struct Target {
    std::shared_ptr<detail::Anchor> anchor;
    void* target;
  };
  // Keeps the bare address of the copied reference, so that reference must not move or die before
  // apply runs.
  void record(void* refAddress, void (*remap)(void*, RefRemapContext&)) override {
    refs_.emplace_back(refAddress, remap);
  }
  bool lookup(const std::shared_ptr<detail::Anchor>& from, std::shared_ptr<detail::Anchor>& to,
              void*& target) override {
    auto it = map_.find(from.get());
    if (it == map_.end()) return false;
    to = it->second.anchor;
    target = it->second.target;
    return true;
  }
  // The source's anchor serves as the key, which lets a reference be matched without knowing the
  // type of what it points to.
  void add(const Referable& from, Referable& to) {
    map_[from.anchor().get()] = Target{to.anchor(), static_cast<void*>(&to)};
  }
  // Runs after the whole tree is copied, because a reference may point to an object or component
  // that is copied later than its holder.
  void apply() {
    for (auto& [address, fn] : refs_) fn(address, *this);
  }

 private:
  std::unordered_map<const detail::Anchor*, Target> map_;
  std::vector<std::pair<void*, void (*)(void*, RefRemapContext&)>> refs_;
};

/// Installs a remap context for one copy, restoring the previous one afterwards.
class RemapScope {
 public:
  explicit RemapScope(detail::RefRemapContext* ctx)
      : previous_(detail::RefRemapContext::current()) {
    detail::RefRemapContext::current() = ctx;
  }
  ~RemapScope() { detail::RefRemapContext::current() = previous_; }
  RemapScope(const RemapScope&) = delete;
  RemapScope& operator=(const RemapScope&) = delete;

 private:
  detail::RefRemapContext* previous_;
};

template <class F>
void forEachPreOrder(Object& root, F&& f) {
  f(root);
  // The child list is copied after the visit to the parent: children the visit adds are walked
  // too, and later changes to the list do not disturb the loop.
  const std::vector<Object*> children = root.children();
  for (Object* c : children) forEachPreOrder(*c, f);
}

}  // namespace

Engine::Engine(EngineConfig config) : config_(std::move(config)), random_(config_.seed) {
  clock_.stepLengthNs_ = static_cast<std::int64_t>(std::llround(config_.physicsStepSeconds * 1e9));
  // A step length of zero or less would keep the frame's step loop from ever using up its time, so
  // it falls back to 20 ms.
  if (clock_.stepLengthNs_ <= 0) clock_.stepLengthNs_ = 20'000'000;
}

Engine::~Engine() {
  // The engine often ends while an exception (out of memory, say) unwinds the stack, and a
  // destructor that fails then ends the program; so the teardown allocates nothing: no lists
  // of removed objects, no copies of child lists, no sets of freed components. Every component
  // still alive gets its disable and destroy steps, parents before children, roots in creation
  // order; removals its steps ask for only mark (everything is freed here anyway).
  tearingDown_ = true;
  ++activityEpoch_;
  const auto destroyStep = [](Component& c) {
    // The destroyed flag makes a second visit do nothing, as happens to a component that is in its
    // object's list and in the removed list. One that was never created gets no disable or destroy
    // step.
    if (c.destroyed_ || !c.created_) {
      c.destroyed_ = true;
      return;
    }
    if (c.enabledState_) {
      c.enabledState_ = false;
      c.onDisable();
    }
    c.destroyed_ = true;
    c.onDestroy();
  };
  const auto tearDown = [&destroyStep](Object& o, const auto& self) -> void {
    o.Referable::markRemoved();
    o.activeInHierarchy_ = false;
    // Goes by index and reads the size again on each turn, since a destroy step may add a
    // component and move the vector's storage.
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
      Component& c = *o.components_[i];
      c.Referable::markRemoved();
      destroyStep(c);
    }
    for (std::size_t i = 0; i < o.children_.size(); ++i) self(*o.children_[i], self);
  };
  for (std::size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i]->parent_ == nullptr) tearDown(*objects_[i], tearDown);
  for (std::size_t i = 0; i < removedComponents_.size(); ++i) destroyStep(*removedComponents_[i]);
  if (stepSystem_ != nullptr) stepSystem_->beforeFree();
  removedObjects_.clear();
  removedComponents_.clear();
  // The lists of plain pointers are emptied before the objects that own the components are freed.
  components_.clear();
  stepList_.clear();
  frameList_.clear();
  pendingStarts_.clear();
  // Coroutine frames go before the objects, as their locals may refer to components. A running
  // frame is left alone, because only a suspended coroutine may be destroyed.
  for (auto& slot : routines_)
    if (slot && slot->handle && !slot->running) slot->handle.destroy();
  routines_.clear();
  objects_.clear();
  templates_.clear();
  assets_.unloadAll();
  // Services go in reverse order of installation, after every object is gone.
  for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) services_.erase(*it);
}

// ---- objects ------------------------------------------------------------------------------

Object& Engine::createObject(std::string name, Object* parent) {
  // A parent that is a template or already removed is dropped, and the new object becomes a root.
  if (parent != nullptr && (parent->isTemplate() || parent->removed())) parent = nullptr;
  std::unique_ptr<Object> owned(new Object(*this, std::move(name), false));
  Object& o = *owned;
  if (parent != nullptr) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
  }
  o.refreshActiveInHierarchy();
  // Inside a batch the object is listed for endBatch, and components attached to it get no
  // lifecycle step until then.
  if (batchDepth_ > 0) {
    o.inBatch_ = true;
    batchObjects_.push_back(&o);
  }
  objects_.push_back(std::move(owned));
  return o;
}

Object& Engine::createTemplate(std::string name, Object* parent) {
  std::unique_ptr<Object> owned(new Object(*this, std::move(name), true));
  Object& o = *owned;
  if (parent != nullptr && parent->isTemplate()) {
    o.parent_ = parent;
    parent->children_.push_back(&o);
  }
  templates_.push_back(std::move(owned));
  return o;
}

Object* Engine::findTemplate(std::string_view name) const {
  // Looks at top-level templates only; a child inside a template tree is not found by its name.
  for (const auto& t : templates_)
    if (t->parent_ == nullptr && t->name_ == name) return t.get();
  return nullptr;
}

// Marks the whole subtree at once, so searches skip it and its routines stop, while the memory
// stays until destroyRemoved.
void Engine::markRemoved(Object& object) {
  ++activityEpoch_;
  forEachPreOrder(object, [this](Object& o) {
    o.Referable::markRemoved();
    o.activeInHierarchy_ = false;
    for (auto& c : o.components_) {
      c->Referable::markRemoved();
      stopRoutinesOf(*c);
    }
  });
}

void Engine::remove(Object& object) {
  if (object.removed() || object.isTemplate()) return;
  if (tearingDown_) return;  // every object goes at the end of the teardown
  markRemoved(object);
  // Detaching takes the pointer out of the parent's list before the object can be freed. The
  // removed object keeps its own children, so the sweep can reach the whole subtree from this one
  // entry.
  if (object.parent_ != nullptr) {
    std::erase(object.parent_->children_, &object);
    object.parent_ = nullptr;
  }
  removedObjects_.push_back(&object);
}

// The component stays in its object's list until the sweep, which runs its disable and destroy
// steps first. It must be attached, because its object is consulted here.
void Engine::remove(Component& component) {
  if (!component.alive() || component.object().isTemplate()) return;
  if (tearingDown_) return;  // every component goes at the end of the teardown
  ++activityEpoch_;
  component.Referable::markRemoved();
  stopRoutinesOf(component);
  removedComponents_.push_back(&component);
}

void Engine::keepAcrossLoads(Object& object) {
  // The flag goes on the root because a scene change keeps or removes whole trees, judged by their
  // root.
  object.root().survives_ = true;
}

Object* Engine::find(std::string_view name) const {
  // Searches in creation order, so of several active objects with the same name the oldest is
  // returned.
  for (const auto& o : objects_)
    if (o->activeInHierarchy_ && o->alive() && o->name_ == name) return o.get();
  return nullptr;
}

Object* Engine::findWithTag(std::string_view tag) const {
  for (const auto& o : objects_)
    if (o->activeInHierarchy_ && o->alive() && o->tag_ == tag) return o.get();
  return nullptr;
}

std::vector<Object*> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<Object*> out;
  for (const auto& o : objects_)
    if (o->activeInHierarchy_ && o->alive() && o->tag_ == tag) out.push_back(o.get());
  return out;
}

std::vector<Object*> Engine::allObjects() const {
  std::vector<Object*> out;
  for (const auto& o : objects_)
    if (o->alive()) out.push_back(o.get());
  return out;
}

std::vector<Object*> Engine::rootObjects() const {
  std::vector<Object*> out;
  for (const auto& o : objects_)
    if (o->alive() && o->parent_ == nullptr) out.push_back(o.get());
  return out;
}

// ---- templates ----------------------------------------------------------------------------

Object& Engine::copyTree(const Object& source, Object* parent, bool asTemplate,
                         std::vector<Object*>& created) {
  // Copies parent before children, and within an object its live components in order. The list of
  // created objects lets the caller end their batch state afterwards.
  Object& copy =
      asTemplate ? createTemplate(source.name_, parent) : createObject(source.name_, parent);
  copy.tag_ = source.tag_;
  copy.layer_ = source.layer_;
  copy.activeSelf_ = source.activeSelf_;
  copy.localPosition_ = source.localPosition_;
  copy.localMirrored_ = source.localMirrored_;
  copy.angleZ_ = source.angleZ_;
  copy.scale_ = source.scale_;
  // Holds back the lifecycle while clones are attached; otherwise create steps would run on a
  // half-built tree whose references still lead to the source.
  copy.inBatch_ = true;
  created.push_back(&copy);
  // The cast is unchecked: this must run inside a RemapScope that holds a TreeRemap.
  auto* remap = static_cast<TreeRemap*>(detail::RefRemapContext::current());
  remap->add(source, copy);
  for (const auto& c : source.components_) {
    if (!c->alive()) continue;
    std::unique_ptr<Component> clone = c->clone();
    remap->add(*c, *clone);
    copy.attach(std::move(clone));
  }
  for (const Object* child : source.children_)
    if (child->alive()) copyTree(*child, &copy, asTemplate, created);
  return copy;
}

// Copies a tree in four stages: clone it as a root, redirect inner references to the copies, place
// it under its parent, then run the lifecycle.
Object& Engine::instantiate(const Object& source, Vec3 position, float rotationY, Object* parent) {
  if (parent != nullptr && (parent->isTemplate() || parent->removed())) parent = nullptr;
  std::vector<Object*> created;
  TreeRemap remap;
  Object* root = nullptr;
  {
    RemapScope scope(&remap);
    root = &copyTree(source, nullptr, false, created);
  }
  remap.apply();
  if (parent != nullptr) {
    root->parent_ = parent;
    parent->children_.push_back(root);
  }
  root->setPosition(position);
  root->setRotationY(rotationY);
  // Activity is worked out again here because the copy was built without its parent.
  root->refreshActiveInHierarchy();
  if (batchDepth_ > 0) return *root;  // a scene build runs the lifecycle when it ends
  // The batch flags of the whole copy are cleared before the first create step, so a component
  // which that step attaches anywhere in the copy is treated as a normal late addition.
  for (Object* o : created) o->inBatch_ = false;
  if (root->activeInHierarchy_) objectActivated(*root);
  return *root;
}

// ---- lifecycle ----------------------------------------------------------------------------

void Engine::componentAttached(Component& c) {
  ++componentEpoch_;
  components_.push_back(&c);
  // Joins the step and frame lists without knowing whether it overrides those steps; the first
  // call of a base version sets a skip flag and the entry is dropped after that pass.
  stepList_.push_back(&c);
  frameList_.push_back(&c);
  Object& o = c.object();
  // A batched or inactive object gets its create and enable steps later, when the batch ends or
  // the object is activated.
  if (o.inBatch_ || !o.activeInHierarchy_) return;
  runCreate(c);
  // Checked again because onCreate may have removed or disabled the component or hidden its
  // object.
  if (c.alive() && c.enabled_ && o.activeInHierarchy_) runEnable(c);
}

void Engine::runCreate(Component& c) {
  if (c.created_) return;
  // Set before the call, so an activation caused from within onCreate does not run it a second
  // time.
  c.created_ = true;
  c.onCreate();
}

void Engine::runEnable(Component& c) {
  if (!c.alive() || c.enabledState_ || !c.enabled_) return;
  c.enabledState_ = true;
  c.onEnable();
  // The start step is queued rather than called, which lets the other create steps of the same
  // activation run first.
  queueStart(c);
}

void Engine::runDisable(Component& c) {
  if (!c.enabledState_) return;
  // Cleared before the call, so hiding the object from inside onDisable does not run the step
  // again.
  c.enabledState_ = false;
  stopRoutinesOf(c);
  c.onDisable();
}

void Engine::queueStart(Component& c) {
  // The queued flag keeps a component that is switched off and on again from being listed twice.
  if (c.started_ || c.startQueued_) return;
  c.startQueued_ = true;
  pendingStarts_.push_back(&c);
}

void Engine::runCreateAndEnable(Object& o) {
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    // Tested before each component, since a step of the previous one may have removed or hidden
    // the object.
    if (o.removed() || !o.activeInHierarchy_) return;
    Component& c = *o.components_[i];
    if (!c.alive()) continue;
    runCreate(c);
    if (o.removed()) return;
    if (c.enabled_ && o.activeInHierarchy_) runEnable(c);
  }
}

void Engine::objectActivated(Object& object) {
  ++activityEpoch_;
  forEachPreOrder(object, [this](Object& o) {
    if (o.activeInHierarchy_ && !o.removed()) runCreateAndEnable(o);
  });
}

void Engine::objectDeactivated(Object& object) {
  ++activityEpoch_;
  forEachPreOrder(object, [this](Object& o) {
    for (std::size_t i = 0; i < o.components_.size(); ++i) runDisable(*o.components_[i]);
  });
}

void Engine::componentEnabledChanged(Component& c) {
  ++activityEpoch_;
  // For a batched or hidden object the changed flag is enough; it is read when the object is
  // activated.
  if (!c.object().activeInHierarchy_ || c.object().inBatch_) return;
  if (c.enabled_) {
    runCreate(c);
    runEnable(c);
  } else {
    runDisable(c);
  }
}

void Engine::runPendingStarts() {
  while (!pendingStarts_.empty()) {
    std::vector<Component*> batch;
    // Swapping the list out lets start steps queue more components; the outer loop goes on until
    // none are waiting.
    batch.swap(pendingStarts_);
    for (Component* c : batch) {
      // A component that cannot start now is dropped from the queue. Clearing the flag first lets
      // its next enable step queue it again.
      c->startQueued_ = false;
      if (c->started_ || !c->alive() || !c->enabledState_ || !c->activeAndEnabled()) continue;
      c->started_ = true;
      c->onStart();
    }
  }
}

void Engine::beginBatch() {
  ++batchDepth_;
}

void Engine::endBatch() {
  // Batches nest, and just the outermost end runs the lifecycle.
  if (--batchDepth_ > 0) return;
  std::vector<Object*> objects;
  objects.swap(batchObjects_);
  // Flags are cleared for the whole batch before the first create step, so components attached by
  // one of those steps are handled at once.
  for (Object* o : objects) o->inBatch_ = false;
  // Every create step (each followed by its enable step) runs before any start step.
  for (Object* o : objects)
    if (o->alive() && o->activeInHierarchy_) runCreateAndEnable(*o);
}

// ---- frame --------------------------------------------------------------------------------

void Engine::suspendGame(Object& keeper) {
  suspendKeeper_ = &keeper;
}

void Engine::resumeGame() noexcept {
  suspendKeeper_ = nullptr;
}

bool Engine::gameSuspended() const noexcept {
  return static_cast<bool>(suspendKeeper_);
}

bool Engine::suspendedBehind(const Object& object) const noexcept {
  const Object* keeper = suspendKeeper_.get();
  if (keeper == nullptr) return false;
  // Walks up from the object: the keeper and what lies below it go on running, everything else is
  // held back.
  for (const Object* o = &object; o != nullptr; o = o->parent())
    if (o == keeper) return false;
  return true;
}

void Engine::keeperSteps() {
  // Start steps of the keeper's components only; the rest wait for the game to resume.
  std::vector<Component*> waiting;
  for (Component* c : pendingStarts_)
    if (suspendedBehind(*c->object_)) waiting.push_back(c);
  std::vector<Component*> batch;
  for (Component* c : pendingStarts_)
    if (!suspendedBehind(*c->object_)) batch.push_back(c);
  // The queue is split before a start step runs, so components queued by those steps are added to
  // the waiting ones and looked at on a later pass.
  pendingStarts_ = std::move(waiting);
  for (Component* c : batch) {
    c->startQueued_ = false;
    if (c->started_ || !c->alive() || !c->enabledState_ || !c->activeAndEnabled()) continue;
    c->started_ = true;
    c->onStart();
  }
  const std::size_t count = frameList_.size();
  // Ends early when a frame step resumes the game. Components attached meanwhile lie beyond the
  // count taken above and wait for a later frame.
  for (std::size_t i = 0; i < count && gameSuspended(); ++i) {
    Component* c = frameList_[i];
    if (!c->started_ || !c->enabledState_ || !c->activeAndEnabled()) continue;
    if (!suspendedBehind(*c->object_)) c->onFrame();
  }
}

void Engine::frame(double realSeconds) {
  if (quit_) return;
  // Written as a negation so that NaN, which fails every comparison, becomes 0 along with negative
  // times.
  if (!(realSeconds >= 0.0)) realSeconds = 0.0;
  realSeconds = std::min(realSeconds, config_.maxFrameSeconds);
  const auto realNs = static_cast<std::int64_t>(std::llround(realSeconds * 1e9));
  // A suspended frame counts real time and the frame number but leaves game time, physics,
  // routines and scene loads where they are.
  if (gameSuspended()) {
    clock_.realNs_ += realNs;
    clock_.frameDeltaNs_ = 0;
    ++clock_.frameCount_;
    std::vector<std::function<void()>> events;
    events.swap(inputEvents_);
    for (auto& e : events) e();
    // Asked again because an input may just have resumed the game; the other components then go on
    // with the next frame.
    if (gameSuspended()) keeperSteps();
    mainQueue_.drain();
    destroyRemoved();
    return;
  }
  const auto scaledNs = static_cast<std::int64_t>(
      std::llround(realSeconds * static_cast<double>(clock_.timeScale_) * 1e9));
  clock_.realNs_ += realNs;
  clock_.frameDeltaNs_ = scaledNs;
  clock_.frameNs_ += scaledNs;
  ++clock_.frameCount_;

  runPendingStarts();

  // Time is saved up until it fills whole steps: a 50 ms frame at scale 0.5 adds 25,000,000 ns, so
  // with nothing left over and 20 ms steps, one step runs and 5 ms carry over.
  clock_.accumulatorNs_ += scaledNs;
  while (true) {
    // Tested on each turn because a step may itself set the scale to 0. The saved time is then
    // thrown away, so it does not run when the game goes on.
    if (clock_.timeScale_ <= 0.0f) {
      clock_.accumulatorNs_ = 0;
      break;
    }
    if (clock_.accumulatorNs_ < clock_.stepLengthNs_) break;
    clock_.accumulatorNs_ -= clock_.stepLengthNs_;
    clock_.stepNs_ += clock_.stepLengthNs_;
    physicsStep();
  }

  std::vector<std::function<void()>> events;
  // Taken out first, so an event posted by a handler waits for the next frame instead of growing
  // the list being walked.
  events.swap(inputEvents_);
  for (auto& e : events) e();
  if (gameSuspended()) {
    // An input suspended the game (a sponsor screen came up): the rest of the frame is a
    // suspended one.
    clock_.frameDeltaNs_ = 0;
    keeperSteps();
    mainQueue_.drain();
    destroyRemoved();
    return;
  }

  // Components enabled by physics steps or inputs get their start step here, ahead of their first
  // frame step.
  runPendingStarts();
  bool compactFrames = false;
  // The count is fixed before the loop, so components attached by a frame step wait for the next
  // frame.
  const std::size_t count = frameList_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = frameList_[i];
    if (c->started_ && c->enabledState_ && c->activeAndEnabled()) c->onFrame();
    compactFrames = compactFrames || c->skipsFrame_;
  }
  // Entries are erased after the loop, as erasing inside it would shift the indices still to be
  // visited.
  if (compactFrames) std::erase_if(frameList_, [](const Component* c) { return c->skipsFrame_; });

  resumeRoutines();
  mainQueue_.drain();
  advanceLoads();
  // The sweep comes last because steps, routines and queued work earlier in the frame may still
  // hold pointers to objects removed in it.
  destroyRemoved();
}

void Engine::physicsStep() {
  // From here until the flag is cleared, the clock reports the step's own time and length, to
  // start steps as well.
  clock_.inStep_ = true;
  runPendingStarts();
  bool compactSteps = false;
  const std::size_t count = stepList_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = stepList_[i];
    if (c->started_ && c->enabledState_ && c->activeAndEnabled()) c->onPhysicsStep();
    compactSteps = compactSteps || c->skipsPhysicsStep_;
  }
  if (compactSteps)
    std::erase_if(stepList_, [](const Component* c) { return c->skipsPhysicsStep_; });
  if (stepSystem_ != nullptr) {
    // The step system runs after the components' physics steps, so it works with what they have
    // just set.
    stepSystem_->step(clock_.stepSeconds());
  } else {
    for (Object* o : moved_) o->moveListed_ = false;  // nobody follows poses
    moved_.clear();
  }
  clock_.inStep_ = false;
}

void Engine::takeMovedObjects(std::vector<Object*>& out) {
  out.clear();
  // The swap hands over the list and leaves the caller's emptied vector for reuse. Clearing the
  // flags lets an object be listed again on its next move.
  out.swap(moved_);
  for (Object* o : out) o->moveListed_ = false;
}

void Engine::postInput(std::function<void()> event) {
  inputEvents_.push_back(std::move(event));
}

void Engine::quit() {
  if (quit_) return;
  // Set before the callbacks, so a quit step that calls quit again returns at once; later frames
  // do nothing.
  quit_ = true;
  if (quitSettle_) quitSettle_();
  // Works on a copy, because a quit step may attach components and so change the list.
  const std::vector<Component*> live = components_;
  for (Component* c : live)
    if (c->alive() && c->created_ && !c->destroyed_) c->onQuit();
  if (quitSettle_) quitSettle_();
  // Removes every root, including those kept across scene loads.
  for (Object* root : rootObjects()) remove(*root);
  destroyRemoved();
}

// ---- removal ------------------------------------------------------------------------------

void Engine::destroyRemoved() {
  if (removedObjects_.empty() && removedComponents_.empty()) return;
  std::unordered_set<const Component*> freedComponents;
  std::unordered_set<const Object*> freedObjects;
  auto destroyStep = [](Component& c) {
    if (c.destroyed_ || !c.created_) {
      c.destroyed_ = true;
      return;
    }
    if (c.enabledState_) {
      c.enabledState_ = false;
      c.onDisable();
    }
    c.destroyed_ = true;
    c.onDestroy();
  };
  // Destroy steps may remove more objects; keep going until nothing is left.
  while (!removedObjects_.empty() || !removedComponents_.empty()) {
    std::vector<Object*> roots;
    // Swapped out so that removals asked for by destroy steps collect in fresh lists, which the
    // next turn handles.
    roots.swap(removedObjects_);
    std::vector<Component*> comps;
    comps.swap(removedComponents_);
    for (Object* root : roots) {
      forEachPreOrder(*root, [&](Object& o) {
        freedObjects.insert(&o);
        for (std::size_t i = 0; i < o.components_.size(); ++i) {
          Component& c = *o.components_[i];
          c.Referable::markRemoved();
          destroyStep(c);
          freedComponents.insert(&c);
        }
      });
    }
    for (Component* c : comps) {
      destroyStep(*c);
      freedComponents.insert(c);
    }
  }
  // Gives the step system its turn while the objects and components still exist.
  if (stepSystem_ != nullptr) stepSystem_->beforeFree();
  auto freed = [&](Component* c) { return freedComponents.count(c) > 0; };
  std::erase_if(components_, freed);
  std::erase_if(stepList_, freed);
  std::erase_if(frameList_, freed);
  std::erase_if(pendingStarts_, [&](Component* c) { return freedComponents.count(c) > 0; });
  for (auto& slot : routines_)
    if (slot && freedComponents.count(slot->owner) > 0) slot->stopped = true;
  std::erase_if(routines_, [](const std::unique_ptr<RoutineSlot>& s) {
    // A routine that is running right now, for instance one that caused this sweep, is only
    // marked; its frame is destroyed by a later sweep.
    if (s->stopped && !s->running) {
      if (s->handle) s->handle.destroy();
      return true;
    }
    return false;
  });
  // Components removed on their own leave objects that stay.
  for (const Component* c : freedComponents) {
    Object& o = c->object();
    // Components of freed objects are passed over here, as they go with their object below; those
    // removed singly are freed by this erase.
    if (freedObjects.count(&o) == 0)
      std::erase_if(o.components_,
                    [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
  }
  if (!moved_.empty())
    std::erase_if(moved_, [&](const Object* o) { return freedObjects.count(o) > 0; });
  // Comes last because the loop above still asks components for their objects.
  std::erase_if(objects_,
                [&](const std::unique_ptr<Object>& o) { return freedObjects.count(o.get()) > 0; });
}

// ---- routines -----------------------------------------------------------------------------

RoutineId Engine::startRoutine(Component& owner, Routine routine) {
  // From here on the slot owns the coroutine frame, and the engine must destroy it. An empty
  // routine yields a default id.
  Routine::Handle h = routine.release();
  if (!h) return {};
  h.promise().engine = this;
  auto slot = std::make_unique<RoutineSlot>();
  slot->id = nextRoutineId_++;
  slot->owner = &owner;
  // The anchor tells later whether the owner is still alive without touching the owner, which may
  // be freed by then.
  slot->ownerAnchor = owner.anchor();
  slot->handle = h;
  // Refers to the slot itself, not to its place in the vector: the first run may start more
  // routines and move the vector's storage.
  RoutineSlot& ref = *slot;
  routines_.push_back(std::move(slot));
  if (!owner.activeAndEnabled()) {
    // The routine does not run at all; its slot is marked and the next sweep destroys the frame.
    // The caller still gets an id.
    ref.stopped = true;
    log_.write(std::string("Coroutine couldn't be started because the owner is inactive: ") +
               owner.typeName());
    return RoutineId{ref.id};
  }
  const RoutineId id{ref.id};
  resumeSlot(ref);
  return id;
}

void Engine::resumeSlot(RoutineSlot& slot) {
  slot.running = true;
  // Reset before resuming, so that an old wait condition does not outlive the wait it belonged to.
  slot.handle.promise().wait = Routine::Wait::None;
  slot.handle.resume();
  slot.running = false;
  // A finished routine is marked like a stopped one, leaving the sweeps as the one way frames are
  // freed during play.
  if (slot.handle.done()) slot.stopped = true;
}

void Engine::stopRoutine(RoutineId id) {
  // Merely marks the slot, so a routine may stop itself from its own body; an unknown id changes
  // nothing.
  for (auto& s : routines_)
    if (s->id == id.value) s->stopped = true;
}

void Engine::stopRoutinesOf(const Component& owner) {
  for (auto& s : routines_)
    if (s->owner == &owner) s->stopped = true;
}

std::size_t Engine::routineCount() const {
  std::size_t n = 0;
  for (const auto& s : routines_)
    if (!s->stopped) ++n;
  return n;
}

void Engine::resumeRoutines() {
  // Routines started during this pass lie beyond the count; they have already run up to their
  // first wait.
  const std::size_t count = routines_.size();
  for (std::size_t i = 0; i < count; ++i) {
    RoutineSlot& slot = *routines_[i];
    if (slot.stopped) continue;
    // The anchor is tested first because the owner pointer may be dangling. A hidden or disabled
    // owner ends the routine for good rather than pausing it.
    if (!slot.ownerAnchor->alive || !slot.owner->activeAndEnabled()) {
      slot.stopped = true;
      continue;
    }
    auto& p = slot.handle.promise();
    bool ready = false;
    switch (p.wait) {
      case Routine::Wait::None:
        ready = true;
        break;
      case Routine::Wait::Seconds:
        // Measured on scaled game time, so the wait does not progress while the time scale is 0.
        ready = clock_.timeSeconds() >= p.until;
        break;
      case Routine::Wait::NextFrame:
        ready = clock_.frameCount_ > p.frame;
        break;
      case Routine::Wait::Until:
        // A wait without a condition counts as met.
        ready = !p.ready || p.ready();
        break;
    }
    if (ready) resumeSlot(slot);
  }
  std::erase_if(routines_, [](const std::unique_ptr<RoutineSlot>& s) {
    if (s->stopped && !s->running) {
      if (s->handle) s->handle.destroy();
      return true;
    }
    return false;
  });
}

// ---- scenes -------------------------------------------------------------------------------

int Engine::registerScene(std::string name, std::function<void(Engine&)> build) {
  scenes_.push_back(SceneDef{std::move(name), std::move(build)});
  // The index is the scene's position in the list. Names are not checked for duplicates, and a
  // lookup by name finds the first.
  return static_cast<int>(scenes_.size()) - 1;
}

int Engine::sceneIndex(std::string_view name) const {
  for (std::size_t i = 0; i < scenes_.size(); ++i)
    if (scenes_[i].name == name) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(const std::string& name) {
  const int index = sceneIndex(name);
  if (index < 0) {
    log_.write("Scene '" + name + "' couldn't be loaded because it is not registered");
    return nullptr;
  }
  return loadSceneAsync(index);
}

std::shared_ptr<SceneLoad> Engine::loadSceneAsync(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= scenes_.size()) {
    log_.write("Scene index " + std::to_string(index) +
               " couldn't be loaded because it is not registered");
    return nullptr;
  }
  auto load = std::make_shared<SceneLoad>();
  load->name_ = scenes_[static_cast<std::size_t>(index)].name;
  load->index_ = index;
  load->framesLeft_ = std::max(1, config_.sceneLoadFrames);
  loads_.push_back(load);
  return load;
}

std::shared_ptr<SceneLoad> Engine::loadScene(const std::string& name) {
  auto load = loadSceneAsync(name);
  if (load) {
    // Skips the countdown but still goes through the queue, so the scene changes in a later load
    // pass, not during this call.
    load->framesLeft_ = 0;
    load->progress_ = 0.9f;
  }
  return load;
}

std::shared_ptr<SceneLoad> Engine::loadScene(int index) {
  auto load = loadSceneAsync(index);
  if (load) {
    load->framesLeft_ = 0;
    load->progress_ = 0.9f;
  }
  return load;
}

void Engine::advanceLoads() {
  if (loads_.empty()) return;
  // Loads are served one at a time in the order asked for. The copied pointer keeps this one alive
  // after it leaves the queue.
  auto load = loads_.front();
  if (load->framesLeft_ > 0) {
    --load->framesLeft_;
    const int total = std::max(1, config_.sceneLoadFrames);
    // With sceneLoadFrames 3 the progress goes 0.3, 0.6, 0.9. Activation follows on the next pass,
    // which then sets it to 1.
    load->progress_ =
        0.9f * static_cast<float>(total - load->framesLeft_) / static_cast<float>(total);
    return;
  }
  loads_.erase(loads_.begin());
  activate(load->index_);
  load->progress_ = 1.0f;
  load->done_ = true;
}

// Bypasses the load queue and frees the old scene's objects before it returns, so the caller must
// not be running inside one of them.
void Engine::activateSceneNow(const std::string& name) {
  const int index = sceneIndex(name);
  if (index < 0) {
    log_.write("Scene '" + name + "' couldn't be loaded because it is not registered");
    return;
  }
  activate(index);
}

void Engine::activate(int index) {
  // The old scene's objects go first, destroy steps included.
  for (Object* root : rootObjects())
    if (!root->survives_) remove(*root);
  destroyRemoved();
  const SceneDef& def = scenes_[static_cast<std::size_t>(index)];
  activeScene_ = def.name;
  activeSceneIndex_ = index;
  // The batch holds back create steps until the build function has made the whole scene, so they
  // can find objects built after their own.
  beginBatch();
  if (def.build) def.build(*this);
  endBatch();
}

}  // namespace mir

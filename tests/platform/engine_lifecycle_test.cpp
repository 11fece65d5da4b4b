// Component lifecycle, removal, lookups, survivors and scenes.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/engine.h"
#include "support/recorder.h"

using test::Journal;
using test::Recorder;

namespace {

// Drives an engine through frames, scene changes and shutdown, and checks which component steps
// run and in what order. Components write entries such as "a.create" into a journal shared with
// the fixture, and the tests compare it whole, by index or by count, so one extra step can break
// an expectation. Scene builders are lambdas that capture the fixture and run when their scene is
// activated. Survivor also keeps a static handle that is not tied to one engine, which is why the
// fixture clears it around each test.
constexpr double kFrame = 1.0 / 60.0;

// An absent entry gives -1, below every real index, so an EXPECT_LT on two positions fails when
// the right-hand entry is missing.
std::ptrdiff_t indexOf(const std::vector<std::string>& v, const std::string& s) {
  auto it = std::find(v.begin(), v.end(), s);
  return it == v.end() ? -1 : it - v.begin();
}

/// A manager that keeps one copy across scene loads, the way the game's managers do.
class Survivor : public mir::Component {
  MIR_COMPONENT(Survivor)
 public:
  // One handle for the whole process. A component that finds it empty in onCreate becomes the kept
  // copy; a later one finds it set and removes itself.
  static inline mir::Ref<Survivor> Instance;
  Survivor() = default;
  explicit Survivor(Journal j) : journal(std::move(j)) {}
  void onCreate() override {
    if (Instance && Instance.get() != this) {
      note("duplicate");
      engine().remove(object());
      return;
    }
    Instance = this;
    engine().keepAcrossLoads(object());
    note("create");
  }
  void onEnable() override { note("enable"); }
  void onStart() override { note("start"); }
  void onQuit() override { note("quit"); }
  void onDestroy() override { note("destroy"); }
  Journal journal;
  int id = 0;

 private:
  // Without a journal the component stays silent. The id is read when the note is written, so it
  // must be set before the step whose entry should carry it.
  void note(const std::string& s) {
    if (journal) journal->push_back("survivor" + std::to_string(id) + "." + s);
  }
};

/// Copies a template from its frame step and checks the copy's components at once.
class Spawner : public mir::Component {
  MIR_COMPONENT(Spawner)
 public:
  mir::Ref<mir::Object> prefab;
  mir::Ref<Recorder> spawned;
  bool once = true;
  void onFrame() override {
    // An empty prefab leaves once set, so the copy is made in the first frame that finds a prefab.
    if (!once || !prefab) return;
    once = false;
    mir::Object& copy = engine().instantiate(*prefab, {1, 2, 0});
    spawned = copy.get<Recorder>();
  }
};

class LifecycleTest : public ::testing::Test {
 protected:
  // Starts with no survivor, so a test's first manager does not take itself for a duplicate.
  void SetUp() override { Survivor::Instance = {}; }
  void TearDown() override { Survivor::Instance = {}; }
  mir::Engine engine;
  Journal journal = test::makeJournal();
};

// Create and enable run as a pair for each component, in the order of adding, inside
// activateSceneNow. The starts wait for the next frame.
TEST_F(LifecycleTest, SceneActivationRunsEveryCreateBeforeAnyStart) {
  engine.registerScene("First", [this](mir::Engine& e) {
    e.createObject("a").add<Recorder>(journal, "a");
    auto& b = e.createObject("b");
    b.add<Recorder>(journal, "b1");
    b.add<Recorder>(journal, "b2");
  });
  engine.activateSceneNow("First");
  EXPECT_EQ(*journal, (std::vector<std::string>{"a.create", "a.enable", "b1.create", "b1.enable",
                                                "b2.create", "b2.enable"}));
  engine.frame(kFrame);
  EXPECT_EQ(std::vector<std::string>(journal->begin() + 6, journal->end()),
            (std::vector<std::string>{"a.start", "b1.start", "b2.start"}));
}

TEST_F(LifecycleTest, RuntimeAddRunsCreateAndEnableAtOnceAndStartBeforeFirstStep) {
  auto& o = engine.createObject("o");
  auto& r = o.add<Recorder>(journal, "r");
  EXPECT_EQ(*journal, (std::vector<std::string>{"r.create", "r.enable"}));
  EXPECT_FALSE(r.started());
  engine.frame(0.02);  // one physics step: start comes first
  // Changes what goes into the journal, not the physicsSteps count: two frames of 0.02 s give one
  // step each, so the total is 2 although recording was off in the first.
  r.recordSteps = true;
  engine.frame(0.02);
  EXPECT_EQ(journal->at(2), "r.start");
  EXPECT_EQ(r.physicsSteps, 2);
}

TEST_F(LifecycleTest, CopyMadeMidFrameIsUsableAtOnceButGetsNoFrameStepThatPass) {
  auto& prefab = engine.createTemplate("Prefab");
  prefab.add<Recorder>(journal, "copy");
  auto& spawner = engine.createObject("spawner").add<Spawner>();
  spawner.prefab = &prefab;
  engine.frame(kFrame);  // spawner starts and copies in its frame step
  ASSERT_TRUE(spawner.spawned);
  // The template's Recorder has the same journal and name, so a create or enable run on the
  // template would show up here as extra entries.
  EXPECT_EQ(*journal, (std::vector<std::string>{"copy.create", "copy.enable"}));
  EXPECT_EQ(spawner.spawned->frames, 0);
  EXPECT_EQ(spawner.spawned->object().position(), (mir::Vec3{1, 2, 0}));
  engine.frame(kFrame);
  EXPECT_EQ(journal->at(2), "copy.start");
  // The frame pass was already under way when the copy appeared, so its count goes from 0 to 1 in
  // the second frame, after its start.
  EXPECT_EQ(spawner.spawned->frames, 1);
  // The template itself never runs.
  EXPECT_EQ(prefab.get<Recorder>()->frames, 0);
  EXPECT_FALSE(prefab.activeInHierarchy());
}

TEST_F(LifecycleTest, InactiveObjectGetsNoCreateUntilShownAndShowAgainRunsOnlyEnable) {
  auto& parent = engine.createObject("panel");
  parent.setActive(false);
  auto& child = engine.createObject("label", &parent);
  auto& r = child.add<Recorder>(journal, "r");
  engine.frame(kFrame);
  EXPECT_TRUE(journal->empty());
  parent.setActive(true);
  EXPECT_EQ(*journal, (std::vector<std::string>{"r.create", "r.enable"}));
  engine.frame(kFrame);
  EXPECT_EQ(journal->back(), "r.start");
  EXPECT_EQ(r.frames, 1);

  parent.setActive(false);
  EXPECT_EQ(journal->back(), "r.disable");
  engine.frame(kFrame);
  engine.frame(kFrame);
  EXPECT_EQ(r.frames, 1) << "a hidden object gets no frame steps";
  parent.setActive(true);
  EXPECT_EQ(journal->back(), "r.enable");
  engine.frame(kFrame);
  EXPECT_EQ(std::count(journal->begin(), journal->end(), "r.start"), 1)
      << "shown again: no second start";
  EXPECT_EQ(r.frames, 2);
}

TEST_F(LifecycleTest, DuplicateSurvivorRemovesItselfAndGetsOnlyItsDestroyStep) {
  engine.registerScene("First", [this](mir::Engine& e) {
    auto& s = e.createObject("manager").add<Survivor>(journal);
    // The id is set after add returns, yet the journal must show survivor1.create. That works
    // because scene activation holds the create steps back until the builder is done; a component
    // added at runtime would get onCreate inside add, with id still 0.
    s.id = 1;
  });
  engine.registerScene("Second", [this](mir::Engine& e) {
    auto& s = e.createObject("manager").add<Survivor>(journal);
    s.id = 2;
    e.createObject("other").add<Recorder>(journal, "other");
  });
  engine.activateSceneNow("First");
  engine.frame(kFrame);
  engine.loadScene("Second");
  engine.frame(kFrame);
  engine.frame(kFrame);
  engine.quit();
  const auto& j = *journal;
  EXPECT_EQ(indexOf(j, "survivor2.enable"), -1);
  EXPECT_EQ(indexOf(j, "survivor2.start"), -1);
  EXPECT_EQ(indexOf(j, "survivor2.quit"), -1);
  EXPECT_NE(indexOf(j, "survivor2.destroy"), -1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "survivor1.create"), 1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "survivor1.start"), 1);
  // The quit step reaches every live component before any destroy step.
  EXPECT_LT(indexOf(j, "survivor1.quit"), indexOf(j, "survivor1.destroy"));
  // One component belongs to the scene and the other is kept across loads. The crossed pairs show
  // that quit and destroy are two full passes, not one pass per object.
  EXPECT_LT(indexOf(j, "other.quit"), indexOf(j, "survivor1.destroy"));
  EXPECT_LT(indexOf(j, "survivor1.quit"), indexOf(j, "other.destroy"));
}

TEST_F(LifecycleTest, RemovalIsVisibleAtOnceAndFreedAtTheEndOfTheFrame) {
  auto& o = engine.createObject("hero");
  o.setTag("Player");
  auto& child = engine.createObject("gun", &o);
  auto& r = child.add<Recorder>(journal, "r");
  r.recordSteps = true;
  mir::Ref<mir::Object> heroRef = &o;
  mir::Ref<Recorder> recRef = &r;
  engine.frame(kFrame);
  engine.remove(o);
  EXPECT_FALSE(heroRef);
  EXPECT_FALSE(recRef) << "the whole subtree is absent";
  EXPECT_EQ(engine.find("hero"), nullptr);
  EXPECT_EQ(engine.find("gun"), nullptr);
  EXPECT_EQ(engine.findWithTag("Player"), nullptr);
  EXPECT_EQ(engine.findComponent<Recorder>(), nullptr);
  // Counted after remove, so an equal count later means that the frame which frees the component
  // gave it no frame step.
  const auto framesBefore = std::count(journal->begin(), journal->end(), "r.frame");
  EXPECT_EQ(indexOf(*journal, "r.destroy"), -1) << "destroyed later, not inside remove";
  engine.frame(kFrame);
  EXPECT_EQ(std::count(journal->begin(), journal->end(), "r.frame"), framesBefore);
  EXPECT_NE(indexOf(*journal, "r.destroy"), -1);
  EXPECT_TRUE(engine.allObjects().empty());
}

TEST_F(LifecycleTest, LookupsSeeActiveObjectsOnlyInCreationOrderSurvivorsIncluded) {
  auto& keep = engine.createObject("keeper");
  keep.setTag("T");
  engine.keepAcrossLoads(keep);
  engine.registerScene("S", [](mir::Engine& e) {
    auto& hidden = e.createObject("hidden");
    hidden.setTag("T");
    hidden.setActive(false);
    e.createObject("second").setTag("T");
  });
  engine.activateSceneNow("S");
  auto all = engine.findAllWithTag("T");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->name(), "keeper");
  EXPECT_EQ(all[1]->name(), "second");
  EXPECT_EQ(engine.find("hidden"), nullptr);
  for (auto* o : engine.allObjects())
    if (o->name() == "hidden") o->setActive(true);
  ASSERT_NE(engine.find("hidden"), nullptr) << "a lookup right after showing finds it";
  // Index 1, ahead of "second": the place follows creation order, not the moment the object was
  // shown.
  EXPECT_EQ(engine.findAllWithTag("T")[1]->name(), "hidden");
}

TEST_F(LifecycleTest, ObjectRemovedDuringItsOwnCreateGetsOnlyItsDestroyStep) {
  class SelfRemover : public Recorder {
    MIR_COMPONENT(SelfRemover)
   public:
    using Recorder::Recorder;
    void onCreate() override {
      Recorder::onCreate();
      engine().remove(object());
    }
  };
  engine.registerScene("S", [this](mir::Engine& e) {
    auto& o = e.createObject("o");
    o.add<SelfRemover>(journal, "self");
    o.add<Recorder>(journal, "next");
  });
  engine.activateSceneNow("S");
  engine.frame(kFrame);
  engine.quit();
  // The removal takes effect inside the activation: self gets no enable, and next, on the same
  // object, leaves no entry at all. The frame frees the object, so quit finds nothing to call.
  EXPECT_EQ(*journal, (std::vector<std::string>{"self.create", "self.destroy"}));
}

TEST_F(LifecycleTest, SceneLoadReportsProgressThenReplacesTheOldSceneBeforeCreatingTheNew) {
  engine.registerScene("A",
                       [this](mir::Engine& e) { e.createObject("a").add<Recorder>(journal, "a"); });
  engine.registerScene("B",
                       [this](mir::Engine& e) { e.createObject("b").add<Recorder>(journal, "b"); });
  engine.activateSceneNow("A");
  engine.frame(kFrame);
  auto load = engine.loadSceneAsync("B");
  ASSERT_TRUE(load);
  std::vector<float> progress{load->progress()};
  while (!load->isDone()) {
    engine.frame(kFrame);
    // The finished state is left out, so the last recorded value is the 0.9 reported before the
    // switch.
    if (!load->isDone()) progress.push_back(load->progress());
  }
  ASSERT_GE(progress.size(), 2u);
  EXPECT_FLOAT_EQ(progress.front(), 0.0f);
  EXPECT_FLOAT_EQ(progress.back(), 0.9f);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(engine.activeSceneName(), "B");
  EXPECT_LT(indexOf(*journal, "a.destroy"), indexOf(*journal, "b.create"));
  EXPECT_EQ(engine.find("a"), nullptr);
  EXPECT_EQ(engine.loadSceneAsync("Nowhere"), nullptr);
}

TEST_F(LifecycleTest, SceneLoadsGoOnAtTimeScaleZeroAndReloadingGivesFreshComponents) {
  engine.registerScene("Level", [](mir::Engine& e) { e.createObject("counter").add<Recorder>(); });
  engine.activateSceneNow("Level");
  engine.frame(kFrame);
  engine.frame(kFrame);
  EXPECT_EQ(engine.findComponent<Recorder>()->frames, 2);
  // Frames still arrive but game time stands still, so the load has to advance by frames and not
  // by game time.
  engine.clock().setTimeScale(0.0f);
  auto load = engine.loadSceneAsync("Level");
  // Gives up after ten frames, so a load that stalls fails the next check instead of looping
  // without end.
  for (int i = 0; i < 10 && !load->isDone(); ++i) engine.frame(kFrame);
  EXPECT_TRUE(load->isDone());
  // The old counter stood at 2. A 0 shows a new component that got no frame step in the frame that
  // finished the load.
  EXPECT_EQ(engine.findComponent<Recorder>()->frames, 0);
}

TEST_F(LifecycleTest, ComponentLookupFindsDerivedTypes) {
  class Living : public mir::Component {
    MIR_COMPONENT(Living)
  };
  class Hero : public Living {
    MIR_COMPONENT(Hero)
  };
  auto& o = engine.createObject("hero");
  auto& h = o.add<Hero>();
  EXPECT_EQ(o.get<Living>(), &h);
  EXPECT_EQ(engine.findComponent<Living>(), &h);
  // The new child has no components of its own, so the match comes from its parent.
  EXPECT_EQ(engine.createObject("child", &o).getInParents<Living>(), &h);
}

}  // namespace

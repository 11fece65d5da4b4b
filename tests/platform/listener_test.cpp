// Listener slots: a class-wide Instance published through interfaces, read from below.

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/listener.h"

namespace {

// Two interfaces a lower floor might own, and two higher classes that answer them.
class Greeter {
 public:
  virtual int greet() = 0;

 protected:
  // Protected and not virtual: nobody can delete a component through the interface, so a listener
  // never becomes an owner.
  ~Greeter() = default;
};
class Counter {
 public:
  // The state sits in the interface's own part of the object, so a bump made through a Counter
  // pointer is visible on the Manager.
  int count = 0;
  virtual void bump() = 0;

 protected:
  ~Counter() = default;
};

class Manager : public mir::Component, public Greeter, public Counter {
  MIR_COMPONENT(Manager)
 public:
  // One field for the whole class. Assigning it also fills the slots of the two interfaces named
  // after the class.
  static inline mir::Published<Manager, Greeter, Counter> Instance;
  explicit Manager(int number = 0) : id(number) {}
  int greet() override { return id; }
  void bump() override { ++count; }
  int id;
};
class OtherGreeter : public mir::Component, public Greeter {
  MIR_COMPONENT(OtherGreeter)
 public:
  static inline mir::Published<OtherGreeter, Greeter> Instance;
  // Unlike any id the tests give a Manager, so the answer tells which class holds the slot.
  int greet() override { return 99; }
};

class ListenerSlots : public ::testing::Test {
 protected:
  // The fields are static and outlive a test. They are emptied before each one, and again
  // afterwards while the engine member and its components still exist.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    Manager::Instance = {};
    OtherGreeter::Instance = {};
  }
  Manager& make(int id) { return engine.createObject("m").add<Manager>(id); }
  mir::Engine engine;
};

TEST_F(ListenerSlots, TheFieldAndEveryInterfaceSeeTheNewestComponentUntilItIsCleared) {
  EXPECT_EQ(mir::listener<Greeter>(), nullptr);
  Manager& first = make(1);
  Manager::Instance = &first;
  ASSERT_NE(mir::listener<Greeter>(), nullptr);
  EXPECT_EQ(mir::listener<Greeter>()->greet(), 1);
  mir::listener<Counter>()->bump();
  EXPECT_EQ(first.count, 1) << "the interface reaches the same component";

  Manager& second = make(2);
  // Replaces the first manager directly, with no clearing in between, although that one is still
  // alive.
  Manager::Instance = &second;
  EXPECT_EQ(Manager::Instance.get(), &second);
  EXPECT_EQ(mir::listener<Greeter>()->greet(), 2) << "the newest copy wins";

  Manager::Instance = nullptr;
  EXPECT_FALSE(Manager::Instance);
  EXPECT_EQ(mir::listener<Greeter>(), nullptr);
  EXPECT_EQ(mir::listener<Counter>(), nullptr) << "clearing the field withdraws it everywhere";
}

TEST_F(ListenerSlots, ClearingAFieldLeavesASlotThatAnotherClassHoldsSinceAlone) {
  Manager& m = make(1);
  Manager::Instance = &m;
  OtherGreeter& other = engine.createObject("o").add<OtherGreeter>();
  // Takes over the Greeter slot only. The manager's own field still points at the manager.
  OtherGreeter::Instance = &other;
  EXPECT_EQ(mir::listener<Greeter>()->greet(), 99);
  // Clearing may withdraw only what the manager still holds, or the other greeter would vanish
  // with it.
  Manager::Instance = {};
  ASSERT_NE(mir::listener<Greeter>(), nullptr) << "the slot is not the manager's any more";
  EXPECT_EQ(mir::listener<Greeter>()->greet(), 99);
}

TEST_F(ListenerSlots, ARemovedComponentIsAbsentEverywhereAndRefsToInterfacesWork) {
  Manager& m = make(7);
  Manager::Instance = &m;
  // The handle is built from the Counter part of the object, which need not share the address of
  // the component itself.
  const mir::Ref<Counter> counter(static_cast<Counter*>(&m));
  EXPECT_EQ(engine.findComponent<Greeter>(), static_cast<Greeter*>(&m));
  // Nothing clears the field by hand and no frame runs: the removal alone must empty the field,
  // the slot and the handle.
  engine.remove(m.object());
  EXPECT_FALSE(Manager::Instance);
  EXPECT_EQ(mir::listener<Greeter>(), nullptr);
  EXPECT_FALSE(counter) << "a weak handle to an interface empties with its component";
}

}  // namespace

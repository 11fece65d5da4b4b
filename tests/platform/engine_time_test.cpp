// Frame order, the game clock, time scale, routines and the main-thread queue.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/engine/engine.h"
#include "support/recorder.h"

namespace {

/// Notes the game clock at each physics step and frame step.
class ClockProbe : public mir::Component {
  MIR_COMPONENT(ClockProbe)
 public:
  std::vector<float> stepTimes;
  std::vector<float> stepLengths;
  std::vector<float> frameTimes;
  std::vector<float> frameLengths;
  // Counts steps from 1. The default of -1 matches no step, so a probe pauses the clock only when
  // a test asks for it.
  int pauseAtStep = -1;
  void onPhysicsStep() override {
    stepTimes.push_back(time());
    stepLengths.push_back(deltaTime());
    // The size is read after this step's push, so a value of 2 fires inside the second step. The
    // cast keeps the comparison signed, since -1 would otherwise turn into a huge unsigned number.
    if (static_cast<int>(stepTimes.size()) == pauseAtStep) engine().clock().setTimeScale(0.0f);
  }
  void onFrame() override {
    frameTimes.push_back(time());
    frameLengths.push_back(deltaTime());
  }
};

TEST(EngineTime, ClockAdvancesPerPhysicsStepInsideOneFrameAndIsConstantThroughTheFrame) {
  mir::Engine engine;
  auto& probe = engine.createObject("p").add<ClockProbe>();
  // This zero-length frame already runs one frame step, which fills index 0 of the frame lists.
  // The 0.06 s frame below is therefore found at index 1.
  engine.frame(0.0);  // start
  engine.frame(0.06);
  // 0.06 s at 0.02 s a step gives three steps, and each sees the time at its own end rather than
  // the time of the whole frame.
  ASSERT_EQ(probe.stepTimes.size(), 3u);
  EXPECT_FLOAT_EQ(probe.stepTimes[0], 0.02f);
  EXPECT_FLOAT_EQ(probe.stepTimes[1], 0.04f);
  EXPECT_FLOAT_EQ(probe.stepTimes[2], 0.06f);
  for (float len : probe.stepLengths) EXPECT_FLOAT_EQ(len, 0.02f);
  ASSERT_EQ(probe.frameTimes.size(), 2u);
  EXPECT_FLOAT_EQ(probe.frameTimes[1], 0.06f);
  EXPECT_FLOAT_EQ(probe.frameLengths[1], 0.06f);
}

TEST(EngineTime, TimeScaleZeroStopsStepsAndGameTimeButNotFrames) {
  mir::Engine engine;
  auto& probe = engine.createObject("p").add<ClockProbe>();
  engine.frame(0.0);
  engine.clock().setTimeScale(0.0f);
  int drained = 0;
  engine.mainQueue().post([&] { ++drained; });
  for (int i = 0; i < 5; ++i) engine.frame(0.05);
  EXPECT_TRUE(probe.stepTimes.empty());
  // One start frame and five paused ones: the frame step goes on while the physics step is silent.
  EXPECT_EQ(probe.frameTimes.size(), 6u);
  EXPECT_FLOAT_EQ(probe.frameTimes.back(), 0.0f);
  EXPECT_FLOAT_EQ(probe.frameLengths.back(), 0.0f);
  EXPECT_EQ(drained, 1);
  engine.clock().setTimeScale(1.0f);
  // 0.04 s gives two steps. The 0.25 s that went by while paused is not caught up, or there would
  // be many more.
  engine.frame(0.04);
  EXPECT_EQ(probe.stepTimes.size(), 2u);
}

TEST(EngineTime, PauseInsideAStepCancelsTheRestOfThatFramesSteps) {
  mir::Engine engine;
  auto& probe = engine.createObject("p").add<ClockProbe>();
  probe.pauseAtStep = 2;
  engine.frame(0.0);
  // The pause comes from within step 2, so the three steps still due must be dropped in the middle
  // of the frame.
  engine.frame(0.1);  // five steps due
  EXPECT_EQ(probe.stepTimes.size(), 2u);
}

/// Runs a routine with the three kinds of wait and notes where it got to.
class Waiter : public mir::Component {
  MIR_COMPONENT(Waiter)
 public:
  std::vector<std::string> marks;
  bool flag = false;
  void onStart() override { startRoutine(run()); }
  mir::Routine run() {
    marks.push_back("begin");
    co_await mir::NextFrame{};
    marks.push_back("next-frame");
    co_await mir::WaitSeconds{0.5f};
    marks.push_back("seconds");
    // The condition reads a member through this, so the routine may only be resumed while its
    // component lives.
    co_await mir::WaitUntil{[this] { return flag; }};
    marks.push_back("until");
  }
};

TEST(EngineRoutines, WaitsResumeAfterFrameStepsAndGameSecondsFreezeAtScaleZero) {
  mir::Engine engine;
  auto& w = engine.createObject("w").add<Waiter>();
  engine.frame(0.1);
  EXPECT_EQ(w.marks, (std::vector<std::string>{"begin"})) << "runs at once up to its first wait";
  engine.frame(0.1);
  EXPECT_EQ(w.marks.back(), "next-frame");
  engine.clock().setTimeScale(0.0f);
  // Two real seconds, four times the length of the wait, and none of it counts.
  for (int i = 0; i < 20; ++i) engine.frame(0.1);
  EXPECT_EQ(w.marks.back(), "next-frame") << "game seconds do not pass while paused";
  engine.clock().setTimeScale(1.0f);
  // The half second began in the frame that marked "next-frame". Four frames bring 0.4 s, and the
  // fifth reaches 0.5 s.
  for (int i = 0; i < 4; ++i) engine.frame(0.1);
  EXPECT_EQ(w.marks.back(), "next-frame");
  engine.frame(0.1);
  EXPECT_EQ(w.marks.back(), "seconds");
  // The flag is still false, so this frame tests the condition and adds no mark.
  engine.frame(0.1);
  EXPECT_EQ(w.marks.back(), "seconds");
  w.flag = true;
  engine.frame(0.1);
  EXPECT_EQ(w.marks.back(), "until");
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST(EngineRoutines, NextFrameWaitsRunAtTimeScaleZero) {
  mir::Engine engine;
  auto& w = engine.createObject("w").add<Waiter>();
  engine.clock().setTimeScale(0.0f);
  engine.frame(0.1);
  engine.frame(0.1);
  EXPECT_EQ(w.marks.back(), "next-frame");
}

TEST(EngineRoutines, RoutinesStopWithTheirOwnerRemovedOrHidden) {
  mir::Engine engine;
  auto& a = engine.createObject("a").add<Waiter>();
  auto& b = engine.createObject("b").add<Waiter>();
  engine.frame(0.1);
  // One owner is removed and the other hidden, and no frame runs before the count is read, so both
  // routines must stop at once.
  engine.remove(a.object());
  b.object().setActive(false);
  EXPECT_EQ(engine.routineCount(), 0u);
  b.object().setActive(true);
  // One second would be enough to pass the first two waits. A second "begin" would show that being
  // shown again had started the routine anew.
  for (int i = 0; i < 10; ++i) engine.frame(0.1);
  EXPECT_EQ(b.marks, (std::vector<std::string>{"begin"})) << "a stopped routine never resumes";
}

TEST(EngineQueue, WorkPostedFromAnotherThreadRunsOnTheNextFrame) {
  mir::Engine engine;
  std::atomic<int> ran{0};
  std::thread t([&] { engine.mainQueue().post([&] { ran = 1; }); });
  // Joining first makes sure the post has finished, so the zero below means the work is waiting
  // for a frame and not that the thread is late.
  t.join();
  EXPECT_EQ(ran.load(), 0);
  engine.frame(0.0);
  EXPECT_EQ(ran.load(), 1);
}

TEST(EngineRandom, RangeIsFixedAcrossPlatformsAndRespectsBounds) {
  mir::Random r(42);
  std::vector<int> first;
  for (int i = 0; i < 8; ++i) first.push_back(r.range(0, 100));
  // Golden values: committed data is generated from seeds, so this sequence must never change.
  EXPECT_EQ(first, (std::vector<int>{8, 37, 68, 92, 99, 76, 71, 85}));
  r.reseed(42);
  EXPECT_EQ(r.range(0, 100), first[0]);
  // The upper bound is excluded, so 5 to 5 is empty and 7 to 3 is reversed. Both give back the
  // first argument.
  EXPECT_EQ(r.range(5, 5), 5);
  EXPECT_EQ(r.range(7, 3), 7);
  for (int i = 0; i < 1000; ++i) {
    const int v = r.range(-3, 4);
    EXPECT_GE(v, -3);
    EXPECT_LT(v, 4);
  }
}

TEST(EngineLog, CapturesLinesWrittenFromAnyThread) {
  mir::DebugLog log;
  log.setSink(nullptr);
  log.startCapture();
  std::thread t([&] { log.write("from worker"); });
  // The join fixes the order of the two lines, which the exact comparison below depends on.
  t.join();
  log.write("from main");
  EXPECT_EQ(log.captured(), (std::vector<std::string>{"from worker", "from main"}));
  EXPECT_EQ(log.count("from main"), 1u);
}

}  // namespace

// A suspended game: while a full-screen screen stands in front of it only that screen runs.

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/ui/button.h"

namespace {

/// Counts its steps and notes the game clock and frame length of its frames.
class StepCounter : public mir::Component {
  MIR_COMPONENT(StepCounter)
 public:
  int starts = 0;
  int frames = 0;
  int physicsSteps = 0;
  float lastFrameLength = -1.0f;
  void onStart() override { ++starts; }
  void onFrame() override {
    ++frames;
    lastFrameLength = deltaTime();
  }
  void onPhysicsStep() override { ++physicsSteps; }
};

/// A routine that waits a tenth of a game second.
class ShortWait : public mir::Component {
  MIR_COMPONENT(ShortWait)
 public:
  int resumed = 0;
  void onStart() override { startRoutine(run()); }
  mir::Routine run() {
    co_await mir::WaitSeconds{0.1f};
    ++resumed;
  }
};

TEST(EngineSuspend, OnlyTheKeeperRunsAndGameTimeStandsStill) {
  mir::Engine engine;
  auto& level = engine.createObject("level").add<StepCounter>();
  auto& waiter = engine.createObject("waiter").add<ShortWait>();
  engine.frame(0.0);
  const double gameTime = engine.clock().timeSeconds();

  mir::Object& keeper = engine.createObject("screen");
  auto& screenPart = engine.createObject("part", &keeper).add<StepCounter>();
  engine.suspendGame(keeper);
  int drained = 0;
  engine.mainQueue().post([&] { ++drained; });
  const double realBefore = engine.clock().realTime();
  for (int i = 0; i < 30; ++i) engine.frame(0.05);

  EXPECT_TRUE(engine.gameSuspended());
  EXPECT_EQ(level.frames, 1);  // only the frame before the suspension
  EXPECT_EQ(level.physicsSteps, 0);
  EXPECT_EQ(waiter.resumed, 0);  // 1.5 real seconds, no game time
  EXPECT_DOUBLE_EQ(engine.clock().timeSeconds(), gameTime);
  EXPECT_NEAR(engine.clock().realTime() - realBefore, 1.5, 1e-9);
  EXPECT_EQ(screenPart.starts, 1);  // a keeper's new component starts while suspended
  EXPECT_EQ(screenPart.frames, 30);
  EXPECT_FLOAT_EQ(screenPart.lastFrameLength, 0.0f);
  EXPECT_EQ(drained, 1);

  // Removing the keeper ends the suspension; the game picks up where it stood.
  engine.remove(keeper);
  EXPECT_FALSE(engine.gameSuspended());
  for (int i = 0; i < 3; ++i) engine.frame(0.05);
  EXPECT_EQ(level.frames, 4);
  EXPECT_EQ(level.physicsSteps, 7);  // 0.15 s of steps of 0.02 s
  EXPECT_EQ(waiter.resumed, 1);
}

TEST(EngineSuspend, ASuspensionFromAClickTakesTheRestOfThatFrameAndButtonsBehindItAreDead) {
  mir::Engine engine;
  auto& level = engine.createObject("level").add<StepCounter>();
  mir::Object& keeper = engine.createObject("screen");
  keeper.setActive(false);
  auto& behind = engine.createObject("behind").add<mir::Button>();
  auto& own = engine.createObject("own", &keeper).add<mir::Button>();
  int behindClicks = 0;
  int ownClicks = 0;
  int released = 0;
  behind.onClick().add([&] { ++behindClicks; });
  behind.onRelease().add([&] { ++released; });
  own.onClick().add([&] { ++ownClicks; });
  engine.frame(0.0);
  ASSERT_EQ(level.frames, 1);

  mir::Ref<mir::Button> hold = &behind;
  engine.postInput([hold] { hold->press(); });
  engine.postInput([&] {
    keeper.setActive(true);
    engine.suspendGame(keeper);
  });
  engine.frame(0.05);
  EXPECT_EQ(level.frames, 1);  // the click's own frame steps stayed behind the screen
  EXPECT_EQ(level.physicsSteps, 2);

  mir::Ref<mir::Button> ownRef = &own;
  engine.postInput([hold, ownRef] {
    hold->click();
    hold->press();
    ownRef->click();
  });
  engine.frame(0.05);
  EXPECT_EQ(behindClicks, 0);
  EXPECT_EQ(ownClicks, 1);
  EXPECT_FALSE(behind.reacts());
  EXPECT_TRUE(own.reacts());
  // A button held before the screen came up can still be let go.
  engine.postInput([hold] { hold->release(); });
  engine.frame(0.05);
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(behind.held());

  engine.resumeGame();
  EXPECT_TRUE(behind.reacts());
  engine.frame(0.05);
  EXPECT_EQ(level.frames, 2);
}

}  // namespace

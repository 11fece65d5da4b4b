/*
 * Checks the on-screen controls, the camera and the smoothing function, driven by direct calls and
 * engine frames instead of input events. The button tests share a rig whose listeners write to a
 * log, and the show-and-hide tests read a journal filled by recorder components, so the order of
 * calls can be compared as a list of strings. Placement and camera tests set the engine's screen
 * size and compare the results with worked positions. The smoothing functions keep no state
 * between calls: the caller owns the velocity and passes the same variable to every step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/smooth_damp.h"
#include "platform/ui/text.h"
#include "platform/ui/text_input.h"
#include "support/recorder.h"

namespace mir {
namespace {

// ---- Button ----

// A button under a panel, with a log of the listeners that ran.
struct ButtonRig {
  // The order of these members matters: they are initialised from top to bottom, and each of the
  // next three uses one above it.
  Engine engine;
  Object& parent = engine.createObject("Panel");
  Object& object = engine.createObject("Button", &parent);
  Button& button = object.add<Button>();
  std::vector<std::string> calls;

  // The listeners hold the rig's address, so the rig must stay where it is for as long as the
  // button may call them.
  void listenAll() {
    button.onClick().add([this] { calls.push_back("click"); });
    button.onPress().add([this] { calls.push_back("press"); });
    button.onRelease().add([this] { calls.push_back("release"); });
  }
};

// Inheriting the rig lets a test name button, parent and calls directly; each test gets a new one.
class ButtonTest : public ::testing::Test, protected ButtonRig {};

TEST(ButtonEntryTest, EntryPointsRunListenersOnlyWhenTheButtonReacts) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing and are
    // handed the rig to change.
    void (*breakIt)(ButtonRig&);
    bool reacts;
  };
  const Case cases[] = {
      {"usable", [](ButtonRig&) {}, true},
      {"not interactable", [](ButtonRig& t) { t.button.setInteractable(false); }, false},
      {"object hidden", [](ButtonRig& t) { t.object.setActive(false); }, false},
      {"parent hidden", [](ButtonRig& t) { t.parent.setActive(false); }, false},
      {"component disabled", [](ButtonRig& t) { t.button.setEnabled(false); }, false},
      {"removed", [](ButtonRig& t) { t.engine.remove(t.object); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so that a hidden or removed button cannot affect the next one.
    ButtonRig t;
    t.listenAll();
    c.breakIt(t);
    EXPECT_EQ(t.button.reacts(), c.reacts);
    EXPECT_EQ(t.button.press(), c.reacts);
    // Read between press and release, so it is true only where the press was accepted.
    EXPECT_EQ(t.button.held(), c.reacts);
    EXPECT_EQ(t.button.release(), c.reacts);
    EXPECT_EQ(t.button.click(), c.reacts);
    const std::vector<std::string> expected =
        c.reacts ? std::vector<std::string>{"press", "release", "click"}
                 : std::vector<std::string>{};
    EXPECT_EQ(t.calls, expected);
  }
}

TEST_F(ButtonTest, ListenersRunInOrderAndClearEmptiesTheList) {
  button.onClick().add([this] { calls.push_back("a"); });
  button.onClick().add([this] { calls.push_back("b"); });
  button.click();
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
  button.onClick().clear();
  EXPECT_TRUE(button.onClick().empty());
  // The return value tells whether the button reacts, not whether a listener ran.
  EXPECT_TRUE(button.click());  // reacts, with nobody listening
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ButtonTest, AListenerMayClearAndRebindTheListWhileItRuns) {
  ListenerList& list = button.onClick();
  // The listener goes on using its captures after clear(), so a click must keep the listeners it
  // started with alive until they have run, and must not walk the list that is being changed.
  list.add([this, &list] {
    calls.push_back("first");
    list.clear();
    list.add([this] { calls.push_back("rebound"); });
  });
  list.add([this] { calls.push_back("second"); });

  button.click();  // the listeners the click started with all run
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  calls.clear();
  button.click();  // from now on only the new binding
  EXPECT_EQ(calls, (std::vector<std::string>{"rebound"}));
}

TEST_F(ButtonTest, ShowingTheButtonAgainMakesItReactAgain) {
  listenAll();
  parent.setActive(false);
  // This click falls while the parent is hidden and must leave no trace; the single entry expected
  // below comes from the second click. It is not kept for later either.
  button.click();
  parent.setActive(true);
  button.click();
  EXPECT_EQ(calls, (std::vector<std::string>{"click"}));
}

TEST_F(ButtonTest, ACopyKeepsTheAuthoredValuesButNotTheListeners) {
  Object& source = engine.createTemplate("Source");
  Button& authored = source.add<Button>();
  // A button is interactable unless told otherwise, so the false found on the copy can only come
  // from the template.
  authored.setInteractable(false);
  authored.setRect({{0.2f, 0.3f}, {4.0f, 5.0f}, {100.0f, 40.0f}});
  // This listener is bound to one particular test object; a copy that kept it would act on the
  // template's target, so copies start with none and bind their own.
  authored.onClick().add([this] { calls.push_back("template"); });

  Button& copy = engine.instantiate(authored, {});
  EXPECT_FALSE(copy.interactable());
  EXPECT_EQ(copy.rect().anchor, (Vec2{0.2f, 0.3f}));
  EXPECT_EQ(copy.rect().size, (Vec2{100.0f, 40.0f}));
  EXPECT_TRUE(copy.onClick().empty());
}

// ---- Handles, widgets and their placement ----

TEST(WidgetTest, CallsThroughEmptyOrRemovedHandlesAreHarmless) {
  Engine engine;
  Object& object = engine.createObject("Widgets");
  Ref<Text> text = &object.add<Text>("kept");
  Ref<TextInput> input = &object.add<TextInput>();
  Ref<Button> button = &object.add<Button>();
  Ref<Slider> slider = &object.add<Slider>();
  Ref<Image> image = &object.add<Image>();
  Ref<Object> handle = &object;
  setText(text, "set");
  EXPECT_EQ(textOf(text), "set");

  engine.remove(object);
  // The first pass goes through handles whose object was removed, the second through handles set
  // to null at the end of the first. Both must do nothing, and reading a text must give an empty
  // string.
  for (int pass = 0; pass < 2; ++pass) {  // removed, then never set
    setText(text, "x");
    setColour(text, Colour::black());
    setText(input, "x");
    setInteractable(button, false);
    setValue(slider, 0.5f);
    setPicture(image, "x");
    setActive(handle, true);
    EXPECT_EQ(textOf(text), "");
    EXPECT_EQ(textOf(input), "");
    text = nullptr;
    input = nullptr;
    button = nullptr;
    slider = nullptr;
    image = nullptr;
    handle = nullptr;
  }
}

TEST(WidgetTest, SliderAndImageFillAreClampedToZeroToOne) {
  struct Case {
    float in;
    float out;
  };
  // A NaN is neither below 0 nor above 1, so a clamp made of those two comparisons alone would let
  // it through; it has to come out as 0.
  const Case cases[] = {{-1.0f, 0.0f},  {0.0f, 0.0f},
                        {0.25f, 0.25f}, {1.0f, 1.0f},
                        {2.0f, 1.0f},   {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  // Both are made without an engine or an object, since the clamping depends only on the value
  // passed in.
  Slider slider;
  Image image;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    slider.setValue(c.in);
    image.setFill(c.in);
    EXPECT_EQ(slider.value(), c.out);
    EXPECT_EQ(image.fill(), c.out);
  }
}

TEST(WidgetTest, RectanglesScaleWithTheScreenAndLabelsTakeTheirButtonsRectangle) {
  Engine engine;
  Object& play = engine.createObject("Play");
  Button& button = play.add<Button>();
  // Centre at 3/4 across and 1/4 up, moved 10 reference pixels right and 20 up.
  button.setRect({{0.75f, 0.25f}, {10.0f, 20.0f}, {200.0f, 80.0f}});
  // The label gets no rectangle of its own, so the one it reports must be its parent button's.
  Object& label = engine.createObject("Label", &play);
  Text& text = label.add<Text>("Play");

  // The anchor counts up from the bottom while screen pixels count down from the top. At 1280 by
  // 720 the centre is 0.75 * 1280 + 10 = 970 across and 0.75 * 720 - 20 = 520 down; taking off
  // half of 200 by 80 gives the corner (870, 480). At 800 by 360 the scale comes from the height,
  // 0.5, so the centre is 600 + 5 across and 270 - 10 down.
  struct Case {
    Vec2 screen;
    PixelRect expected;
  };
  const Case cases[] = {
      // Reference height: reference pixels are pixels. Centre (970, 520).
      {{1280.0f, 720.0f}, {870.0f, 480.0f, 200.0f, 80.0f}},
      // Half the height: everything in reference pixels halves. Centre (605, 260).
      {{800.0f, 360.0f}, {555.0f, 240.0f, 100.0f, 40.0f}},
  };
  for (const Case& c : cases) {
    engine.setScreenSize(c.screen);
    EXPECT_EQ(button.screenRect(), c.expected);
    EXPECT_EQ(text.screenRect(), c.expected);
  }
  EXPECT_TRUE(button.screenRect().contains(button.screenRect().centre()));
}

// ---- Showing and hiding (engine.md item 10) ----

TEST(ShowHideTest, HidingRunsDisableAndStopsFrameStepsShowingRunsEnableNotStart) {
  Engine engine;
  auto journal = test::makeJournal();
  Object& panel = engine.createObject("Panel");
  Object& child = engine.createObject("Child", &panel);
  auto& own = panel.add<test::Recorder>(journal, "panel");
  auto& nested = child.add<test::Recorder>(journal, "child");
  panel.add<Text>("shown");
  // One frame before the journal is cleared gets the first start over with, so a start appearing
  // later would be a wrong second one.
  engine.frame(0.1);
  ASSERT_EQ(own.frames, 1);
  journal->clear();

  panel.setActive(false);
  // Hiding the parent reaches the child too, the parent's components first, although the child
  // itself was never switched off.
  EXPECT_EQ(*journal, (std::vector<std::string>{"panel.disable", "child.disable"}));
  for (int i = 0; i < 3; ++i) engine.frame(0.1);
  EXPECT_EQ(own.frames, 1);
  EXPECT_EQ(nested.frames, 1);
  // find() passes over hidden objects, so code that needs a hidden panel has to keep its own
  // reference.
  EXPECT_EQ(engine.find("Panel"), nullptr);

  journal->clear();
  panel.setActive(true);
  EXPECT_EQ(*journal, (std::vector<std::string>{"panel.enable", "child.enable"}));
  EXPECT_EQ(engine.find("Panel"), &panel);
  engine.frame(0.1);
  EXPECT_EQ(own.frames, 2);
  EXPECT_EQ(nested.frames, 2);
  // The journal has not grown over the frame: a component shown again goes on without a second
  // start.
  EXPECT_EQ(*journal, (std::vector<std::string>{"panel.enable", "child.enable"}));  // no start
}

TEST(ShowHideTest, AWidgetFirstShownLateGetsItsCreateAndEnableAtOnce) {
  Engine engine;
  auto journal = test::makeJournal();
  Object& screen = engine.createObject("Screen");
  // Hidden before the component is added, so that neither adding it nor the frame that follows may
  // write to the journal.
  screen.setActive(false);
  screen.add<test::Recorder>(journal, "screen");
  engine.frame(0.1);
  EXPECT_TRUE(journal->empty());
  screen.setActive(true);
  EXPECT_EQ(*journal, (std::vector<std::string>{"screen.create", "screen.enable"}));
  engine.frame(0.1);
  // Create and enable ran inside setActive, but start waits for the next frame.
  EXPECT_EQ(journal->back(), "screen.start");
}

// ---- Camera ----

TEST(CameraTest, WorldAndViewportRoundTripOnTwoScreenSizes) {
  Engine engine;
  Object& eye = engine.createObject("Main Camera");
  eye.setPosition({3.0f, -2.0f, -10.0f});
  Camera& camera = eye.add<Camera>();
  // The size is half the height seen, in world units: with the camera at y = -2 the view reaches
  // from -7 to 3, which the corner points below rely on.
  ASSERT_EQ(camera.size(), 5.0f);
  ASSERT_EQ(Camera::main(engine), &camera);

  for (const Vec2 screen : {Vec2{1280.0f, 720.0f}, Vec2{600.0f, 800.0f}}) {
    SCOPED_TRACE(screen.x);
    engine.setScreenSize(screen);
    // The width follows the screen's shape while the height stays: about 8.89 for 1280 by 720 and
    // 3.75 for 600 by 800.
    const float halfWidth = 5.0f * screen.x / screen.y;
    EXPECT_FLOAT_EQ(camera.halfWidth(), halfWidth);

    const Vec3 centre = camera.worldToViewport({3.0f, -2.0f, 0.0f});
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, 0.5f);
    EXPECT_FLOAT_EQ(centre.z, 10.0f);  // depth in front of the camera
    const Vec3 topRight = camera.worldToViewport({3.0f + halfWidth, 3.0f, 0.0f});
    EXPECT_FLOAT_EQ(topRight.x, 1.0f);
    EXPECT_FLOAT_EQ(topRight.y, 1.0f);
    const Vec3 bottomLeft = camera.worldToViewport({3.0f - halfWidth, -7.0f, 2.0f});
    // A fixed tolerance, because EXPECT_FLOAT_EQ allows only a few rounding steps of the compared
    // values, which is next to nothing around zero.
    EXPECT_NEAR(bottomLeft.x, 0.0f, 1e-6f);
    EXPECT_NEAR(bottomLeft.y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(bottomLeft.z, 12.0f);

    for (const Vec3 world :
         {Vec3{0.0f, 0.0f, 0.0f}, Vec3{-7.5f, 4.25f, 1.0f}, Vec3{12.0f, -9.0f, -3.0f}}) {
      // The depth kept in z is what lets the way back restore the point's own z, even for one
      // nearer to the camera such as z = -3.
      const Vec3 back = camera.viewportToWorld(camera.worldToViewport(world));
      EXPECT_NEAR(back.x, world.x, 1e-4f);
      EXPECT_NEAR(back.y, world.y, 1e-4f);
      EXPECT_NEAR(back.z, world.z, 1e-4f);
      const Vec3 again = camera.screenToWorld(camera.worldToScreen(world));
      EXPECT_NEAR(again.x, world.x, 1e-4f);
      EXPECT_NEAR(again.y, world.y, 1e-4f);
    }
    const Vec3 middle = camera.worldToScreen({3.0f, -2.0f, 0.0f});
    EXPECT_FLOAT_EQ(middle.x, screen.x * 0.5f);
    EXPECT_FLOAT_EQ(middle.y, screen.y * 0.5f);
    const Vec3 top = camera.worldToScreen({3.0f, 3.0f, 0.0f});
    EXPECT_NEAR(top.y, 0.0f, 1e-3f);  // screen y runs downward
  }
}

TEST(CameraTest, MainIsTheFirstEnabledCameraOnAnActiveObject) {
  Engine engine;
  EXPECT_EQ(Camera::main(engine), nullptr);
  // The two unusable cameras are created first, so returning simply the first camera found would
  // fail.
  Object& hidden = engine.createObject("Hidden");
  hidden.add<Camera>();
  hidden.setActive(false);
  Object& off = engine.createObject("Off");
  off.add<Camera>().setEnabled(false);
  Object& used = engine.createObject("Used");
  Camera& camera = used.add<Camera>(7.0f);
  EXPECT_EQ(Camera::main(engine), &camera);
  EXPECT_EQ(camera.size(), 7.0f);
}

// ---- Smoothing ----

TEST(SmoothDampTest, ConvergesOnTheTargetWithoutPassingItForAnyStepLength) {
  struct Case {
    float dt;
    Vec3 startVelocity;
  };
  const Case cases[] = {
      {0.02f, {0.0f, 0.0f, 0.0f}},      {1.0f / 60.0f, {0.0f, 0.0f, 0.0f}},
      {0.5f, {0.0f, 0.0f, 0.0f}},        // steps much longer than the smooth time stay stable
      {0.02f, {400.0f, -300.0f, 0.0f}},  // a fast start toward the target would pass it
      {0.02f, {-50.0f, 50.0f, 20.0f}},   // a start away from the target comes back
  };
  const Vec3 target{10.0f, -4.0f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    Vec3 position{0.0f, 6.0f, 0.0f};
    Vec3 velocity = c.startVelocity;
    // Three seconds are 20 smooth times of 0.15, ample for every case to settle within the
    // tolerance below.
    for (float t = 0.0f; t < 3.0f; t += c.dt) {
      // Each step is judged from where it began, not from the first position, so a start away from
      // the target is allowed as long as no single step crosses it.
      const Vec3 before = position;
      position = smoothDamp(position, target, velocity, 0.15f, c.dt);
      // Never past the target on any axis: on the start's side of it, or on it.
      for (auto [from, now, goal] : {std::tuple{before.x, position.x, target.x},
                                     std::tuple{before.y, position.y, target.y}}) {
        // With from equal to goal both checks apply, so an axis that has reached the target must
        // stay exactly on it.
        if (from <= goal) {
          EXPECT_LE(now, goal);
        }
        if (from >= goal) {
          EXPECT_GE(now, goal);
        }
      }
    }
    EXPECT_NEAR(position.x, target.x, 1e-3f);
    EXPECT_NEAR(position.y, target.y, 1e-3f);
    EXPECT_NEAR(position.z, target.z, 1e-3f);
  }
}

TEST(SmoothDampTest, ApproachesGraduallyAndSettlesInAboutTheSmoothTime) {
  Vec3 position{0.0f, 0.0f, 0.0f};
  Vec3 velocity;
  position = smoothDamp(position, {1.0f, 0.0f, 0.0f}, velocity, 0.15f, 0.02f);
  EXPECT_GT(position.x, 0.0f);
  EXPECT_LT(position.x, 0.1f);  // a spring from rest: no jump
  EXPECT_GT(velocity.x, 0.0f);
  // Counts from 1 because the first step was taken above: 25 steps of 0.02 in all.
  for (int i = 1; i < 25; ++i)  // 0.5 s, over three smooth times
    position = smoothDamp(position, {1.0f, 0.0f, 0.0f}, velocity, 0.15f, 0.02f);
  EXPECT_GT(position.x, 0.95f);
}

TEST(SmoothDampTest, ZeroStepLengthMovesNothingAndKeepsTheVelocity) {
  // With no time passed, working out a speed as distance over time would divide by zero; position
  // and velocity must come back exactly as they went in, in the vector and the single-number form.
  Vec3 velocity{2.0f, -1.0f, 0.5f};
  const Vec3 at = smoothDamp({1.0f, 2.0f, 3.0f}, {9.0f, 9.0f, 9.0f}, velocity, 0.15f, 0.0f);
  EXPECT_EQ(at, (Vec3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(velocity, (Vec3{2.0f, -1.0f, 0.5f}));
  float v = 3.0f;
  EXPECT_EQ(smoothDamp(1.0f, 5.0f, v, 0.15f, 0.0f), 1.0f);
  EXPECT_EQ(v, 3.0f);
}

TEST(SmoothDampTest, MaxSpeedLimitsEveryStep) {
  Vec3 position;
  Vec3 velocity;
  // The single-number form runs beside the vector one with its own position and velocity.
  float x = 0.0f;
  float vx = 0.0f;
  const float dt = 0.02f;
  for (int i = 0; i < 100; ++i) {
    const Vec3 next = smoothDamp(position, {100.0f, 0.0f, 0.0f}, velocity, 0.3f, dt, 2.0f);
    // At most 2 * 0.02 = 0.04 units per step; the factor 1.001 leaves room for rounding.
    EXPECT_LE((next - position).length(), 2.0f * dt * 1.001f);
    position = next;
    const float nx = smoothDamp(x, 100.0f, vx, 0.3f, dt, 2.0f);
    EXPECT_LE(nx - x, 2.0f * dt * 1.001f);
    x = nx;
  }
  // The limit allows 4 units in 100 steps, so more than 2 shows that the speed cap does not hold
  // the movement back too far.
  EXPECT_GT(position.x, 2.0f);  // but it does move
  // The vector moves along x alone, so limiting its length must give the same path as limiting the
  // single number.
  EXPECT_NEAR(x, position.x, 1e-4f);
}

}  // namespace
}  // namespace mir

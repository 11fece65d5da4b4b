/*
 * Checks the engine's ways of running and drawing, from injected input up to the finished program.
 * The headless tests queue clicks and keys on a backend and then call run, since the queued input
 * takes effect only inside a frame. The drawing tests inspect the draw list first and then real
 * pixels and PNG bytes, using one small camera-and-box scene for both. The last tests start the
 * play command as a child process and judge its exit code and error output. Tests that lack a
 * renderer, a font or the program skip themselves.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/draw_list.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/input.h"
#include "platform/backend/sdl/sdl_backend.h"
#include "platform/engine/engine.h"
#include "platform/media/sprite.h"
#include "platform/ui/button.h"
#include "platform/ui/camera.h"
#include "platform/ui/text.h"

namespace mir {
namespace {

namespace fs = std::filesystem;

// Empties the folder before handing it out, so files from an earlier run cannot satisfy a check.
// Two tests must not share a name, or one would delete the other's files.
fs::path scratchFolder(const std::string& name) {
  const fs::path folder = fs::path(MIR_TEST_BINARY_DIR) / "backend_test" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// Writes what each step sees into a shared journal.
class StepLog : public Component {
  MIR_COMPONENT(StepLog)
 public:
  // Leaves the journal null, and both steps write through it unchecked, so a component that will
  // run needs the other constructor. The vector must outlive the engine's last frame.
  StepLog() = default;
  explicit StepLog(std::vector<std::string>* journal) : journal_(journal) {}
  void onPhysicsStep() override { journal_->push_back("step"); }
  void onFrame() override { journal_->push_back("frame"); }

 private:
  std::vector<std::string>* journal_ = nullptr;
};

// Moves with the keys and wanders by the engine's random source, so a run's state depends on
// the seed, the inputs and the frame lengths.
class Wanderer : public Component {
  MIR_COMPONENT(Wanderer)
 public:
  // Draws one random number per physics step, so the height depends on the seed and on how many
  // steps have run.
  void onPhysicsStep() override {
    Vec3 p = object().position();
    p.y += static_cast<float>(engine().random().range(-5, 6)) * 0.01f;
    object().setPosition(p);
  }
  void onFrame() override {
    // The result is used unchecked, so an Input service must be present before the first frame
    // with this component.
    const Input* input = engine().service<Input>();
    Vec3 p = object().position();
    // The speed is 3 units per second scaled by the frame length, so the distance does not depend
    // on the frame rate. With both keys held the two moves cancel out.
    if (input->held(Key::Left)) p.x -= 3.0f * deltaTime();
    if (input->held(Key::Right)) p.x += 3.0f * deltaTime();
    object().setPosition(p);
    // Counts the frame in which the key goes down, so a key held for many frames adds one jump.
    if (input->pressedThisFrame(Key::Jump)) ++jumps;
  }
  int jumps = 0;
};

// The camera shows 10 units of height, 5 each way, on blue. The red box is centred on (1, 1) and 2
// units wide, so it spans 0 to 2 on both axes, and its edges fall on easily computed pixels.
void buildCameraAndSprite(Engine& engine) {
  Object& eye = engine.createObject("Main Camera");
  eye.setPosition({0.0f, 0.0f, -10.0f});
  eye.add<Camera>(5.0f).setBackground({0.0f, 0.0f, 1.0f});
  Object& box = engine.createObject("Box");
  box.setPosition({1.0f, 1.0f, 0.0f});
  box.add<Sprite>(Colour{1.0f, 0.0f, 0.0f}, Vec2{2.0f, 2.0f});
}

// ---- Headless backend ----

std::string headlessRun(std::uint64_t seed) {
  EngineConfig config;
  config.seed = seed;
  Engine engine(config);
  HeadlessBackend backend(engine);
  Object& walker = engine.createObject("Walker");
  walker.add<Wanderer>();
  Object& ok = engine.createObject("OK");
  // Renaming the object makes the click visible in the state text. The captured reference stays
  // valid because the engine owns the object and outlives the run.
  ok.add<Button>().onClick().add([&ok] { ok.setName("OK clicked"); });
  // The pair is a frame limit and a limit in real seconds; a negative value switches that limit
  // off. The three runs add up to 30 + 20 + 25 = 75 frames.
  backend.run({30, -1.0});
  backend.pressKey("right");
  backend.pressKey("jump");
  backend.run({20, -1.0});
  backend.releaseKey("right");
  backend.clickButton("OK");
  backend.run({25, -1.0});
  return backend.stateText();
}

TEST(HeadlessBackendTest, TheSameRunTwiceGivesTheSameState) {
  const std::string first = headlessRun(7);
  EXPECT_EQ(first, headlessRun(7));
  EXPECT_NE(first, headlessRun(8));  // the text does capture the state
  EXPECT_NE(first.find("OK clicked"), std::string::npos);
  // The space after 75 belongs to the search, so a longer number such as 750 would not match.
  EXPECT_NE(first.find("frame 75 "), std::string::npos);
}

TEST(HeadlessBackendTest, RunStopsAtTheFrameOrRealTimeLimit) {
  Engine engine;
  HeadlessBackend backend(engine, 0.25);
  // The frame limit applies to this call, not to the total so far.
  EXPECT_EQ(backend.run({10, -1.0}), 10);
  EXPECT_EQ(engine.clock().frameCount(), 10u);
  // No frame limit here: one second at 0.25 seconds per frame gives 4 frames.
  EXPECT_EQ(backend.run({-1, 1.0}), 4);
  // The total covers both runs: 14 frames of 0.25 seconds.
  EXPECT_DOUBLE_EQ(backend.realSecondsRun(), 3.5);
  // With both limits given, the one reached first ends the run.
  EXPECT_EQ(backend.run({2, 100.0}), 2);
  engine.quit();
  // After quit, run returns at once without a frame.
  EXPECT_EQ(backend.run({5, -1.0}), 0);
}

TEST(HeadlessBackendTest, AnInjectedClickRunsInTheInputPhaseOfTheNextFrame) {
  Engine engine;
  HeadlessBackend backend(engine, 0.02);  // one physics step per frame
  std::vector<std::string> journal;
  Object& object = engine.createObject("Continue");
  object.add<StepLog>(&journal);
  Button& button = object.add<Button>();
  button.onClick().add([&journal] { journal.push_back("click"); });
  button.onPress().add([&journal] { journal.push_back("press"); });
  button.onRelease().add([&journal] { journal.push_back("release"); });
  // A first frame gets start-up out of the way; its entries are then cleared, so the journal holds
  // just what follows the click.
  backend.run({1, -1.0});
  journal.clear();

  ASSERT_TRUE(backend.clickButton("Continue"));
  EXPECT_TRUE(journal.empty());  // nothing happens until the frame runs
  backend.run({1, -1.0});
  // The order shows the phases of a frame: physics, then input, then the frame step. An injected
  // click calls the click listeners without a press or release entry.
  EXPECT_EQ(journal, (std::vector<std::string>{"step", "click", "frame"}));

  journal.clear();
  ASSERT_TRUE(backend.pressButton("Continue"));
  backend.run({1, -1.0});
  // A press lasts beyond its frame and ends only with the matching release, unlike a click, which
  // is complete in itself.
  EXPECT_TRUE(button.held());
  ASSERT_TRUE(backend.releaseButton("Continue"));
  backend.run({1, -1.0});
  EXPECT_FALSE(button.held());
  EXPECT_EQ(journal,
            (std::vector<std::string>{"step", "press", "frame", "step", "release", "frame"}));

  // Clicks go on at time scale 0.
  journal.clear();
  // At time scale 0 no physics step runs, so "step" drops out of the journal while input and frame
  // steps go on.
  engine.clock().setTimeScale(0.0f);
  backend.clickButton("Continue");
  backend.run({1, -1.0});
  EXPECT_EQ(journal, (std::vector<std::string>{"click", "frame"}));
}

TEST(HeadlessBackendTest, InjectionFindsOnlyActiveButtonsAndRechecksAtTheInputPhase) {
  Engine engine;
  HeadlessBackend backend(engine);
  int clicks = 0;
  Object& plain = engine.createObject("Same");  // first of the name, but no button
  (void)plain;
  Object& object = engine.createObject("Same");
  object.add<Button>().onClick().add([&clicks] { ++clicks; });
  EXPECT_FALSE(backend.clickButton("Missing"));

  // The search goes past the first object called "Same" because it has no button, and reaches the
  // second.
  ASSERT_TRUE(backend.clickButton("Same"));
  backend.run({1, -1.0});
  EXPECT_EQ(clicks, 1);

  ASSERT_TRUE(backend.clickButton("Same"));
  object.setActive(false);  // hidden before the click's frame runs: ignored
  backend.run({1, -1.0});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(backend.clickButton("Same"));  // a hidden button cannot be found

  object.setActive(true);
  ASSERT_TRUE(backend.clickButton("Same"));
  // The object is removed while its click is still queued, so the input phase has to notice that
  // the target is gone instead of using it.
  engine.remove(object);
  backend.run({1, -1.0});
  EXPECT_EQ(clicks, 1);
}

TEST(HeadlessBackendTest, InjectedKeysReachTheInputServiceInTheNextFrame) {
  Engine engine;
  HeadlessBackend backend(engine);
  const Input& input = *engine.service<Input>();
  // An unknown key name is refused through the return value and queues nothing.
  EXPECT_FALSE(backend.pressKey("sideways"));

  ASSERT_TRUE(backend.pressKey("left"));
  // The key is only queued so far; the service changes when the next frame runs.
  EXPECT_FALSE(input.held(Key::Left));
  backend.run({1, -1.0});
  EXPECT_TRUE(input.held(Key::Left));
  EXPECT_TRUE(input.pressedThisFrame(Key::Left));
  backend.run({1, -1.0});
  EXPECT_TRUE(input.held(Key::Left));
  // Pressed is true for a single frame, while held stays true until the release arrives.
  EXPECT_FALSE(input.pressedThisFrame(Key::Left));

  ASSERT_TRUE(backend.releaseKey("left"));
  backend.run({1, -1.0});
  EXPECT_FALSE(input.held(Key::Left));
  EXPECT_TRUE(input.releasedThisFrame(Key::Left));

  // Each name is turned into a key and back, so the two lookups must agree on all five.
  for (const char* name : {"left", "right", "jump", "attack", "pause"}) {
    const auto key = keyFromName(name);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(keyName(*key), name);
  }
}

// ---- The drawn frame ----

void expectRect(const PixelRect& actual, const PixelRect& expected) {
  // Positions come from floating-point arithmetic, so a thousandth of a pixel of difference is
  // allowed.
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.w, expected.w, 1e-3f);
  EXPECT_NEAR(actual.h, expected.h, 1e-3f);
}

TEST(DrawListTest, SpritesGoThroughTheMainCameraAndWidgetsFollowInOrder) {
  Engine engine;
  engine.setScreenSize({720.0f, 360.0f});
  buildCameraAndSprite(engine);  // 36 pixels per unit, 10 units either side of x = 0
  Object& back = engine.createObject("Back");
  // Created after the red box but given a lower sorting order, so it must come first in the list
  // in spite of its age.
  back.add<Sprite>(Colour{0.0f, 1.0f, 0.0f}, Vec2{1.0f, 1.0f}).setSortingOrder(-1);
  Object& off = engine.createObject("Off");
  // A disabled sprite and a sprite on an inactive object both have to stay out, which leaves four
  // items out of six.
  off.add<Sprite>().setEnabled(false);
  Object& hidden = engine.createObject("Hidden");
  hidden.add<Sprite>();
  hidden.setActive(false);
  Object& play = engine.createObject("Play");
  play.add<Text>("Play");  // added first, drawn after the button
  play.add<Button>().setRect({{0.5f, 0.5f}, {0.0f, 0.0f}, {200.0f, 100.0f}});

  const DrawList list = buildDrawList(engine);
  EXPECT_EQ(list.background, (Colour{0.0f, 0.0f, 1.0f}));
  ASSERT_EQ(list.items.size(), 4u);
  EXPECT_EQ(list.items[0].colour, (Colour{0.0f, 1.0f, 0.0f}));  // lower sorting order first
  // World (0, 0) is the screen centre (360, 180). One unit is 36 pixels, so the corner lies 18 to
  // the left and 18 up, at (342, 162).
  expectRect(list.items[0].rect, {342.0f, 162.0f, 36.0f, 36.0f});
  // Screen y grows downwards, so one unit up in the world subtracts 36: the centre is at y 144 and
  // the top edge at 108.
  expectRect(list.items[1].rect, {360.0f, 108.0f, 72.0f, 72.0f});  // centre (396, 144)
  EXPECT_EQ(list.items[1].kind, DrawItem::Kind::Fill);             // no picture: a rectangle
  EXPECT_EQ(list.items[2].kind, DrawItem::Kind::Button);
  EXPECT_EQ(list.items[2].look, ButtonLook::Normal);
  EXPECT_EQ(list.items[3].kind, DrawItem::Kind::Text);
  EXPECT_EQ(list.items[3].text, "Play");
  // Half the reference height: the button is 100 x 50 pixels, and its label shares its place.
  expectRect(list.items[2].rect, {310.0f, 155.0f, 100.0f, 50.0f});
  // The caption takes the button's face: centred on it, inside its rim.
  const PixelRect face = list.items[3].rect;
  const PixelRect button = list.items[2].rect;
  EXPECT_NEAR(face.centre().x, button.centre().x, 1e-3f);
  EXPECT_NEAR(face.centre().y, button.centre().y, 1e-3f);
  EXPECT_GT(face.x, button.x);
  EXPECT_GT(face.y, button.y);
  EXPECT_LT(face.x + face.w, button.x + button.w);
  EXPECT_LT(face.y + face.h, button.y + button.h);

  // The hit test reports the button under the point, and hiding its object below makes the same
  // point miss.
  EXPECT_EQ(interactiveWidgetAt(engine, {360.0f, 180.0f}), play.get<Button>());
  EXPECT_EQ(interactiveWidgetAt(engine, {10.0f, 10.0f}), nullptr);
  play.setActive(false);
  EXPECT_EQ(interactiveWidgetAt(engine, {360.0f, 180.0f}), nullptr);
}

// ---- Offscreen pictures, no display needed ----

class NoDisplay {
 public:
  // Removes both display variables for the lifetime of the object, so drawing cannot lean on a
  // display that happens to exist; the destructor puts them back.
  NoDisplay() {
    save("DISPLAY", display_);
    save("WAYLAND_DISPLAY", wayland_);
  }
  ~NoDisplay() {
    restore("DISPLAY", display_);
    restore("WAYLAND_DISPLAY", wayland_);
  }
  // A copy would restore the variables a second time, and possibly too early.
  NoDisplay(const NoDisplay&) = delete;
  NoDisplay& operator=(const NoDisplay&) = delete;

 private:
  static void save(const char* name, std::string& into) {
    const char* v = std::getenv(name);
    // The leading "=" separates a variable that is set but empty, saved as "=", from one that is
    // not set, saved as "". The value is copied before unsetenv, which may invalidate the pointer.
    into = v != nullptr ? std::string("=") + v : "";
    unsetenv(name);
  }
  static void restore(const char* name, const std::string& value) {
    // Skips the "=" marker when restoring; a variable that was not set before stays unset.
    if (!value.empty()) setenv(name, value.c_str() + 1, 1);
  }
  std::string display_;
  std::string wayland_;
};

TEST(OffscreenTest, DrawsTheFrameWithoutADisplay) {
  // Declared before the engine and therefore destroyed after it, so the variables stay away for
  // the engine's whole life.
  NoDisplay noDisplay;
  Engine engine;
  engine.setScreenSize({200.0f, 100.0f});
  buildCameraAndSprite(engine);  // 10 pixels per unit: the box covers x 100..119, y 30..49
  Picture picture;
  std::string error;
  if (!renderOffscreen(engine, picture, error)) GTEST_SKIP() << "no software renderer: " << error;
  ASSERT_EQ(picture.width, 200);
  ASSERT_EQ(picture.height, 100);
  const Colour red{1.0f, 0.0f, 0.0f};
  const Colour blue{0.0f, 0.0f, 1.0f};
  // The samples keep one pixel or more inside the edges, and the blue ones next to the box lie
  // four pixels outside, so rounding at the border does not matter.
  for (auto [x, y] : {std::pair{101, 31}, std::pair{110, 40}, std::pair{118, 48}})
    EXPECT_EQ(picture.pixel(x, y), red) << x << "," << y;
  for (auto [x, y] : {std::pair{5, 95}, std::pair{96, 40}, std::pair{123, 40}, std::pair{110, 26}})
    EXPECT_EQ(picture.pixel(x, y), blue) << x << "," << y;
}

TEST(OffscreenTest, WritesAPngOfTheEnginesScreenSize) {
  NoDisplay noDisplay;
  Engine engine;
  engine.setScreenSize({320.0f, 180.0f});
  buildCameraAndSprite(engine);
  Object& title = engine.createObject("Title");
  title.add<Text>("Mirendal").setRect({{0.5f, 0.8f}, {0.0f, 0.0f}, {600.0f, 100.0f}});
  const fs::path png = scratchFolder("png") / "frame.png";
  std::string error;
  Picture probe;
  // This trial rendering separates the two failures: without a renderer the test skips, but once
  // it works a failing saveScreenshot counts as an error.
  if (!renderOffscreen(engine, probe, error)) GTEST_SKIP() << "no software renderer: " << error;
  ASSERT_TRUE(saveScreenshot(engine, png, error)) << error;

  std::ifstream in(png, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of type, 4 of
  // width and 4 of height.
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // PNG stores numbers with the high byte first, so 320 is 00 00 01 40. The cast to unsigned
    // char keeps a byte above 127 from being sign-extended and spoiling the upper bits.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(16), 320u);
  EXPECT_EQ(be32(20), 180u);

  // The folder "missing" does not exist, and saving must fail with a message instead of creating
  // it.
  EXPECT_FALSE(saveScreenshot(engine, png.parent_path() / "missing" / "frame.png", error));
  EXPECT_FALSE(error.empty());
}

TEST(OffscreenTest, LineBreaksInATextStartNewLines) {
  NoDisplay noDisplay;
  if (!std::filesystem::exists(kDefaultFontPath)) GTEST_SKIP() << "no font";
  // The bands of rows that carry letters, drawn white on black.
  const auto lineBands = [](const std::string& text, std::string& error) {
    Engine engine;  // no camera: a black screen behind the text
    engine.setScreenSize({400.0f, 300.0f});
    Text& label = engine.createObject("Label").add<Text>(text);
    label.setRect({{0.5f, 0.5f}, {0.0f, 0.0f}, {700.0f, 500.0f}});
    label.setFontSize(60);
    Picture picture;
    // The value -1 cannot be a count of bands, so the caller can tell a missing renderer from a
    // picture without letters.
    if (!renderOffscreen(engine, picture, error)) return -1;
    int bands = 0;
    bool inked = false;
    for (int y = 0; y < picture.height; ++y) {
      bool row = false;
      for (int x = 0; x < picture.width && !row; ++x) row = picture.pixel(x, y).g > 0.5f;
      // Counts a band at the change from a dark row to an inked one, so the dark gap between two
      // lines of text is what makes them two.
      if (row && !inked) ++bands;
      inked = row;
    }
    return bands;
  };
  std::string error;
  // The letter H has upright strokes over its full height, so one line of text cannot break up
  // into several bands.
  const int one = lineBands("HH", error);
  if (one < 0) GTEST_SKIP() << "no software renderer: " << error;
  EXPECT_EQ(one, 1);
  EXPECT_EQ(lineBands("HH\nHH", error), 2);
  // The space before the first break must not cost or add a line.
  EXPECT_EQ(lineBands("HH \nHH\nHH", error), 3);
}

// ---- The command ----

struct CommandResult {
  int exitCode = -1;
  std::string err;
};

CommandResult runCommand(const std::string& arguments, const fs::path& folder) {
  const fs::path errFile = folder / "stderr.txt";
  // The env call takes the display variables from the child alone. MIRENDAL_BIN must be set,
  // because a string cannot be built from a null pointer; the callers check that first.
  const std::string line = "env -u DISPLAY -u WAYLAND_DISPLAY '" +
                           std::string(std::getenv("MIRENDAL_BIN")) + "' " + arguments +
                           " >/dev/null 2>'" + errFile.string() + "'";
  const int status = std::system(line.c_str());
  CommandResult result;
  // The value from system is a wait status, not an exit code, so it has to be unpacked; a child
  // that did not exit normally gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile);
  std::stringstream text;
  text << in.rdbuf();
  result.err = text.str();
  return result;
}

TEST(PlayCommandTest, RunsHeadlessAndRejectsBadNumbers) {
  if (std::getenv("MIRENDAL_BIN") == nullptr) GTEST_SKIP() << "MIRENDAL_BIN is not set";
  const fs::path folder = scratchFolder("command");
  // Keeps the program's saved data inside the scratch folder, apart from that of a real player.
  const std::string data = " --data-dir '" + (folder / "data").string() + "'";
  struct Case {
    std::string arguments;
    int exitCode;
    const char* inMessage;
  };
  // Half a second gives 30 frames, so the headless run steps at 1/60 second. Without --headless
  // and without a display the command falls back to the headless demo, and rejected arguments end
  // with code 2 and name the option at fault.
  const Case cases[] = {
      {"play --headless --frames 10" + data, 0, "ran 10 frames"},
      {"play --headless --seconds 0.5 --seed 3" + data, 0, "ran 30 frames"},
      {"play --frames 3" + data, 0, "no display: running the headless demo"},
      {"play --help", 0, ""},
      {"play --headless --frames ten", 2, "--frames"},
      {"play --headless --frames -1", 2, "--frames"},
      {"play --headless --frames", 2, "needs a value"},
      {"play --headless --seconds 0", 2, "--seconds"},
      {"play --headless --seed x", 2, "--seed"},
      {"play --windowed", 2, "--windowed"},
      {"play --geometry 10x10", 2, "--geometry"},
      {"play --geometry wide", 2, "--geometry"},
      {"play --fullscreen --window", 2, "--window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandResult r = runCommand(c.arguments, folder);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.inMessage), std::string::npos) << r.err;
  }
}

TEST(PlayCommandTest, ScreenshotWritesAPngWithoutADisplay) {
  if (std::getenv("MIRENDAL_BIN") == nullptr) GTEST_SKIP() << "MIRENDAL_BIN is not set";
  const fs::path folder = scratchFolder("screenshot");
  const fs::path png = folder / "first.png";
  const CommandResult r = runCommand("play --screenshot '" + png.string() + "'", folder);
  // Only a failure whose message mentions the renderer leads to a skip; other failures reach the
  // checks below.
  if (r.exitCode != 0 && r.err.find("renderer") != std::string::npos)
    GTEST_SKIP() << "no software renderer: " << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(png));
  EXPECT_GT(fs::file_size(png), 1000u);
}

}  // namespace
}  // namespace mir

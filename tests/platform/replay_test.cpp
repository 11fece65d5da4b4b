// Replays: a recorded headless run, written out and read back, plays back to the same state;
// the reader refuses what is not a replay it can play.

#include <gtest/gtest.h>

#include <string>

#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/input.h"
#include "platform/backend/replay.h"
#include "platform/backend/settings.h"
#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/text_input.h"

namespace mir {
namespace {

// Moves with the keys and wanders by the engine's random source: its position depends on the
// seed, the inputs and every frame's length.
class Drifter : public Component {
  MIR_COMPONENT(Drifter)
 public:
  void onFrame() override {
    const Input* input = engine().service<Input>();
    Vec3 p = object().position();
    p.y += static_cast<float>(engine().random().range(-5, 6)) * 0.01f;
    if (input->held(Key::Right)) p.x += 3.0f * deltaTime();
    p.z = engine().screenSize().x;
    object().setPosition(p);
  }
};

// A scene of a drifter, a button under a panel that counts its clicks and a text input.
void buildScene(Engine& engine) {
  engine.createObject("Drifter").add<Drifter>();
  Object& panel = engine.createObject("Panel");
  Object& ok = engine.createObject("OK", &panel);
  ok.add<Button>().onClick().add([&ok] { ok.setName(ok.name() + "+"); });
  engine.createObject("Name", &panel).add<TextInput>();
}

TEST(ReplayTest, ARecordedRunPlaysBackToTheSameState) {
  Replay written;
  std::string recordedState;
  {
    EngineConfig config;
    config.seed = 42;
    Engine engine(config);
    HeadlessBackend backend(engine);
    ReplayRecorder recorder(engine, 3, false, std::string("save\0bytes\xff", 11));
    backend.record(&recorder);
    buildScene(engine);
    backend.run({5, -1.0});
    backend.pressKey("right");
    backend.clickButton("OK");
    recorder.level(3);
    backend.setFrameSeconds(0.02);
    backend.run({7, -1.0});
    recorder.markAttemptStart();
    backend.setScreenSize({800.0f, 600.0f});
    backend.releaseKey("right");
    backend.pressButton("OK+");  // named as it is by then
    backend.releaseButton("OK+");
    backend.clickButton("OK+");
    backend.run({3, -1.0});
    // What a window posts for typing, a backspace and a lost keyboard, written down as it does.
    Object& name = *engine.find("Name");
    auto* field = name.get<TextInput>();
    recorder.text(name, "Isis");
    engine.postInput([field] { field->setText(field->text() + "Isis"); });
    recorder.erase(name);
    engine.postInput([field] {
      std::string text = field->text();
      eraseLastCharacter(text);
      field->setText(text);
    });
    recorder.focusLost();
    Input* input = &Input::of(engine);
    engine.postInput([input] { input->loseFocus(); });
    backend.setFrameSeconds(1.0 / 60.0);
    backend.run({4, -1.0});
    written = recorder.replay();
    recordedState = backend.stateText();
  }
  EXPECT_EQ(written.frameCount(), 19u);
  EXPECT_EQ(written.frameSeconds.size(), 3u) << "runs of equal frame lengths";
  EXPECT_EQ(written.version, programVersion());

  Replay read;
  std::string error;
  ASSERT_TRUE(decodeReplay(encodeReplay(written), read, error)) << error;
  EXPECT_EQ(read, written) << "everything survives the file";

  EngineConfig config;
  config.seed = read.seed;
  Engine engine(config);
  HeadlessBackend backend(engine);
  std::vector<int> levels;
  ReplayPlayer player(backend, read, [&levels](int level) { levels.push_back(level); });
  player.prepare();
  buildScene(engine);
  EXPECT_EQ(player.run(false), 19);
  EXPECT_TRUE(player.finished());
  EXPECT_EQ(player.attemptFrames(), 7);
  EXPECT_EQ(levels, std::vector<int>{3});
  EXPECT_EQ(backend.stateText(), recordedState);
  EXPECT_NE(recordedState.find("OK++"), std::string::npos) << "both clicks reached the button";
  EXPECT_NE(recordedState.find("text=\"Isi\""), std::string::npos) << recordedState;
}

// Arms a catcher for the next key at frame 2, as the options screen does when a slot is
// clicked; the caught key names the object.
class Catcher : public Component {
  MIR_COMPONENT(Catcher)
 public:
  void onFrame() override {
    if (armed_ || engine().clock().frameCount() < 2) return;
    armed_ = true;
    Object* self = &object();
    Settings::of(engine()).catchNext(
        [self](Device, const std::string& name) { self->setName("caught " + name); });
  }

 private:
  bool armed_ = false;
};

// The run's controls and options go into the replay, and a key caught for a binding is an event:
// the playback, started with the default controls, takes the run's and catches the same key.
TEST(ReplayTest, TheRunsControlsAndACaughtKeyPlayBack) {
  Bindings mine = Bindings::defaults();
  mine.bind(Action::Jump, Device::Keyboard, 0, "K");
  PlayerSettings options;
  options.musicVolume = 30;
  Replay written;
  std::string recordedState;
  {
    Engine engine;
    HeadlessBackend backend(engine);
    Settings::of(engine).adopt(options, mine);
    ReplayRecorder recorder(engine, -1, false, std::nullopt);
    backend.record(&recorder);
    engine.createObject("Catcher").add<Catcher>();
    backend.run({3, -1.0});
    EXPECT_TRUE(Settings::of(engine).catching());
    EXPECT_TRUE(backend.pressPhysical(Device::Keyboard, "L"));
    backend.run({1, -1.0});
    EXPECT_TRUE(backend.pressPhysical(Device::Keyboard, "K"));
    backend.run({1, -1.0});
    EXPECT_TRUE(Input::of(engine).held(Key::Jump));
    written = recorder.replay();
    recordedState = backend.stateText();
  }
  ASSERT_TRUE(written.controls);
  EXPECT_EQ(*written.controls, mine);
  ASSERT_TRUE(written.options);
  EXPECT_EQ(written.options->musicVolume, 30);
  Replay read;
  std::string error;
  ASSERT_TRUE(decodeReplay(encodeReplay(written), read, error)) << error;
  EXPECT_EQ(read, written);

  Engine engine;
  HeadlessBackend backend(engine);
  ReplayPlayer player(backend, read, {});
  player.prepare();
  engine.createObject("Catcher").add<Catcher>();
  EXPECT_EQ(player.run(false), 5);
  EXPECT_EQ(backend.stateText(), recordedState);
  EXPECT_NE(recordedState.find("caught L"), std::string::npos) << recordedState;
  EXPECT_EQ(Settings::of(engine).bindings(), mine);
  EXPECT_TRUE(Input::of(engine).held(Key::Jump)) << "the jump, whatever the playback's keys";
}

TEST(ReplayTest, TheReaderRefusesWhatIsNotAReplayItCanPlay) {
  const std::string head =
      R"({"format":"mirendal replay","version":"1","seed":1,"level":1,"window":false,)"
      R"("screen":[640,480],"record":null,"attemptStart":-1,)";
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "not a Mirendal replay"},
      {"[[[[", "not a Mirendal replay"},
      {R"({"format":"something else"})", "not a Mirendal replay"},
      {head + R"("frames":[[2,0.5]],"events":[[2,"key","left",true]]})", "event 1"},
      {head + R"("frames":[[2,0.5]],"events":[[1,"key","up",true]]})", "'key' event"},
      {head + R"("frames":[[2,0.5]],"events":[[1,"fly","x"]]})", "unknown kind"},
      {head + R"("frames":[[2,0.5]],"events":[[1,"click",""]]})", "'click' event"},
      {head + R"("frames":[[2,0.5]],"events":[[1,"level",1],[0,"level",2]]})", "go back"},
      {head + R"("frames":[[2,-1]],"events":[]})", "frame's length"},
      {head + R"("frames":[[0,0.5]],"events":[]})", "[count, seconds]"},
      {head + R"("frames":[[99999999999,0.5]],"events":[]})", "[count, seconds]"},
      {head + R"("frames":[[2,0.5]],"events":[[1,"screen",1e9,5]]})", "'screen' event"},
      {head + R"("frames":[[2,0.5]],"events":[[1,"level",1e99]]})", "'level' event"},
      {head + R"("frames":[[2,0.5]],"events":[[1,"caught","mouse","K"]]})", "'caught' event"},
      {head + R"("controls":{"keys":{"jump":"K"}},"frames":[[2,0.5]],"events":[]})", "controls"},
      {head + R"("options":[1],"frames":[[2,0.5]],"events":[]})", "\"options\""},
      {R"({"format":"mirendal replay","version":"1","seed":-4})", "seed"},
      {R"({"format":"mirendal replay","version":"1","seed":1,"level":1,"window":false,)"
       R"("screen":[1,1],"record":"abc"})",
       "hexadecimal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Replay read;
    std::string error;
    EXPECT_FALSE(decodeReplay(c.text, read, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_TRUE(read.events.empty() && read.frameSeconds.empty()) << "nothing half read";
  }
  Replay other;
  other.version = "0.0.0+elsewhere";
  std::string error;
  EXPECT_FALSE(checkReplayVersion(other, error));
  EXPECT_NE(error.find("0.0.0+elsewhere"), std::string::npos) << error;
}

}  // namespace
}  // namespace mir

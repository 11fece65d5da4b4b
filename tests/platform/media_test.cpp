/*
 * Checks the three media components: an animator's named parameters and triggers, a sprite's look
 * and an audio source's play position. The first animator cases use the component alone; the
 * others need an engine, which makes templates, copies them and runs frames. In the sound cases
 * the position moves only when a frame runs, so each expected time is a number of frames times one
 * fixed length. Copies are checked both for what they take over and for what starts afresh, such
 * as triggers and playing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/media/sprite.h"

namespace mir {
namespace {

// ---- Animator ----

TEST(AnimatorTest, ParametersReadBackWhatWasSetAndDefaultWhenNeverSet) {
  // Stands alone without an object or an engine, which is enough for storing parameters.
  Animator animator;
  // Asking for a name that was never set is no error and gives false or 0.
  EXPECT_FALSE(animator.getBool("isGrounded"));
  EXPECT_EQ(animator.getInteger("state"), 0);
  EXPECT_FALSE(animator.isTriggerSet("attack"));

  animator.setBool("isGrounded", true);
  animator.setInteger("state", 3);
  animator.setInteger("state", -2);
  EXPECT_TRUE(animator.getBool("isGrounded"));
  EXPECT_EQ(animator.getInteger("state"), -2);
  animator.setBool("isGrounded", false);
  EXPECT_FALSE(animator.getBool("isGrounded"));
  // The name was set twice but has one entry, so a new value replaces the old one.
  EXPECT_EQ(animator.bools().size(), 1u);
}

TEST(AnimatorTest, TriggersStaySetUntilResetOrConsumedAndTheRecordKeepsEveryName) {
  Animator animator;
  animator.setTrigger("attack");
  animator.setTrigger("w1x");
  animator.setTrigger("attack");
  EXPECT_TRUE(animator.isTriggerSet("attack"));
  EXPECT_TRUE(animator.isTriggerSet("w1x"));
  // The trigger itself is only set or not set, but the record notes every call in order, so the
  // second "attack" is listed although the first was still pending.
  EXPECT_EQ(animator.triggerRecord(), (std::vector<std::string>{"attack", "w1x", "attack"}));

  animator.resetTrigger("attack");
  EXPECT_FALSE(animator.isTriggerSet("attack"));
  // Consuming reports whether the trigger was set and clears it in the same call, so the second
  // call returns false.
  EXPECT_TRUE(animator.consumeTrigger("w1x"));
  EXPECT_FALSE(animator.consumeTrigger("w1x"));
  EXPECT_FALSE(animator.isTriggerSet("w1x"));
  EXPECT_EQ(animator.triggerRecord().size(), 3u);  // resetting does not rewrite history
  animator.clearTriggerRecord();
  EXPECT_TRUE(animator.triggerRecord().empty());
}

TEST(AnimatorTest, ACopyKeepsBoolsAndIntegersButNoTriggers) {
  Engine engine;
  Object& source = engine.createTemplate("Heroine");
  Animator& authored = source.add<Animator>();
  authored.setBool("isGrounded", true);
  authored.setInteger("state", 4);
  authored.setTrigger("attack");
  // Given a component, instantiate returns the matching component of the new copy, so the checks
  // below read the copy and not the template.
  Animator& copy = engine.instantiate(authored, {});
  EXPECT_TRUE(copy.getBool("isGrounded"));
  EXPECT_EQ(copy.getInteger("state"), 4);
  // A trigger is a pending event and not a setting; carried over, it would start an attack in each
  // new copy.
  EXPECT_FALSE(copy.isTriggerSet("attack"));
  EXPECT_TRUE(copy.triggerRecord().empty());
}

// ---- Sprite ----

TEST(SpriteTest, EnabledFlagAndACopyOfTheLook) {
  Engine engine;
  Object& source = engine.createTemplate("Coin");
  Sprite& authored = source.add<Sprite>(Colour{1.0f, 0.8f, 0.0f}, Vec2{0.5f, 0.5f});
  authored.setSortingOrder(3);
  authored.setPicture("coin");
  Sprite& copy = engine.instantiate(authored, {});
  EXPECT_TRUE(copy.enabled());
  EXPECT_EQ(copy.colour(), (Colour{1.0f, 0.8f, 0.0f}));
  EXPECT_EQ(copy.size(), (Vec2{0.5f, 0.5f}));
  EXPECT_EQ(copy.sortingOrder(), 3);
  EXPECT_EQ(copy.picture(), "coin");
  // The switch belongs to the copy alone, as the template's flag below shows.
  copy.setEnabled(false);
  EXPECT_FALSE(copy.enabled());
  EXPECT_TRUE(authored.enabled());
}

// ---- Audio source ----

class AudioTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 0.125;  // exact in binary, so positions compare exactly
  // Must stay above the two references: members are initialised in the order they are declared,
  // and both are made from the engine.
  Engine engine;
  Object& object = engine.createObject("Music");
  AudioSource& music = object.add<AudioSource>("theme");

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
};

TEST_F(AudioTest, PlayAdvancesByRealFrameTimePauseHoldsUnPauseResumes) {
  EXPECT_FALSE(music.isPlaying());
  music.play();
  EXPECT_TRUE(music.isPlaying());
  // Four frames of 0.125 s make 0.5 s.
  frames(4);
  EXPECT_FLOAT_EQ(music.time(), 0.5f);

  music.pause();
  EXPECT_FALSE(music.isPlaying());
  EXPECT_TRUE(music.isPaused());
  frames(3);
  EXPECT_FLOAT_EQ(music.time(), 0.5f);

  music.unPause();
  EXPECT_TRUE(music.isPlaying());
  frames(2);
  EXPECT_FLOAT_EQ(music.time(), 0.75f);  // from the paused point, not from 0

  music.play();  // play starts again from the beginning
  EXPECT_FLOAT_EQ(music.time(), 0.0f);
  frames(1);
  EXPECT_FLOAT_EQ(music.time(), 0.125f);

  music.stop();
  EXPECT_FALSE(music.isPlaying());
  EXPECT_FALSE(music.isPaused());
  EXPECT_FLOAT_EQ(music.time(), 0.0f);
  music.unPause();  // nothing to resume after a stop
  EXPECT_FALSE(music.isPlaying());
}

TEST_F(AudioTest, PlayThenPauseLeavesItPausedAtZeroAndResumingStartsThere) {
  music.play();
  // No frame runs between play and pause, so the source is paused at 0, which must still count as
  // paused and not as stopped.
  music.pause();
  frames(5);
  EXPECT_TRUE(music.isPaused());
  EXPECT_FLOAT_EQ(music.time(), 0.0f);
  music.unPause();
  frames(2);
  EXPECT_FLOAT_EQ(music.time(), 0.25f);
}

TEST_F(AudioTest, SoundIgnoresTheTimeScaleButNotHiding) {
  music.play();
  engine.clock().setTimeScale(0.0f);
  frames(2);
  EXPECT_FLOAT_EQ(music.time(), 0.25f);  // the game is paused, the music plays on
  engine.clock().setTimeScale(1.0f);
  object.setActive(false);
  // These three frames are left out: two before hiding and one after showing make 3 x 0.125 =
  // 0.375 s.
  frames(3);
  object.setActive(true);
  frames(1);
  EXPECT_FLOAT_EQ(music.time(), 0.375f);  // hidden frames do not count
}

TEST_F(AudioTest, AClipOfKnownLengthEndsOrLoops) {
  struct Case {
    bool loop;
    bool playingAfter;
    float timeAfter;
  };
  // Without looping the clip ends and its position returns to 0. With looping 1.25 s wraps round
  // to 0.25 s. Both cases share one source, and play() puts it back to the start.
  for (const Case c : {Case{false, false, 0.0f}, Case{true, true, 0.25f}}) {
    SCOPED_TRACE(c.loop);
    music.setClipLength(1.0f);
    music.setLoop(c.loop);
    music.play();
    frames(10);  // 1.25 s of a 1 s clip
    EXPECT_EQ(music.isPlaying(), c.playingAfter);
    EXPECT_FLOAT_EQ(music.time(), c.timeAfter);
  }
}

TEST_F(AudioTest, PlayOnCreateWaitsForTheObjectToBeShownAndCopiesStartStopped) {
  Object& later = engine.createObject("Later");
  // Hidden before the source is added, so the sound has no chance to start before the object is
  // shown.
  later.setActive(false);
  AudioSource& sound = later.add<AudioSource>("coin");
  sound.setPlayOnCreate(true);
  // Above the range on purpose: the volume reads back as 1 below.
  sound.setVolume(3.0f);
  frames(1);
  EXPECT_FALSE(sound.isPlaying());
  later.setActive(true);
  // No frame has run since the object was shown, so the sound starts within setActive itself.
  EXPECT_TRUE(sound.isPlaying());
  EXPECT_FLOAT_EQ(sound.volume(), 1.0f);

  music.setLoop(true);
  music.setMute(true);
  music.play();
  // The original is playing at 0.25 s when it is copied, so the stopped copy at 0 shows that
  // playing and position are not taken over, while clip, loop and mute are.
  frames(2);
  Object& copy = engine.instantiate(object, {});
  const AudioSource& copied = *copy.get<AudioSource>();
  EXPECT_EQ(copied.clip(), "theme");
  EXPECT_TRUE(copied.loop());
  EXPECT_TRUE(copied.mute());
  EXPECT_FALSE(copied.isPlaying());
  EXPECT_FLOAT_EQ(copied.time(), 0.0f);
}

}  // namespace
}  // namespace mir

// The game's sound with SDL's dummy audio driver: a coin pickup starts the coin sound and the
// level's music, and the player's switches and the run's --disable-sound / --disable-music
// silence them (the switches in the record stay as they were for the run's options).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "content/game_scenes.h"
#include "content/play_session.h"
#include "platform/backend/headless/headless_backend.h"
#include "platform/backend/sdl/sdl_sound.h"
#include "platform/engine/engine.h"
#include "progress/save_data.h"
#include "sound/audio_manager.h"
#include "support/game_instances.h"

namespace {

struct Case {
  const char* name;
  bool effects;  // the run's options
  bool music;
  bool recordSound;  // the player's switches
  bool recordMusic;
  bool coinSounds;  // what is heard
  bool musicPlays;
};

int count(const std::vector<std::string>& started, const std::string& clip) {
  return static_cast<int>(std::count(started.begin(), started.end(), clip));
}

class DesktopSound : public ::testing::TestWithParam<Case> {};

TEST_P(DesktopSound, ACoinPickupStartsTheCoinSoundUnlessASwitchSilencesIt) {
  const Case& c = GetParam();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::resetGameInstances();
  const auto folder = test::makeTempFolder("mirendal-sound");
  auto engine = test::makeQuietEngine(folder);
  content::registerGameScenes(*engine);
  mir::HeadlessBackend backend(*engine);
  content::PlaySession session(*engine, backend);
  ASSERT_TRUE(session.reachMenu());
  ASSERT_TRUE(saveData::Instance);
  saveData::Instance->mData.sound = c.recordSound;
  saveData::Instance->mData.music = c.recordMusic;
  ASSERT_TRUE(session.enterLevel(1));

  mir::SoundSwitches switches;
  switches.effects = c.effects;
  switches.music = c.music;
  switches.effectsOn = [] { return saveData::Instance && saveData::Instance->mData.sound; };
  std::string error;
  std::unique_ptr<mir::SdlSound> sound = mir::SdlSound::open(switches, error);
  ASSERT_TRUE(sound) << "the dummy audio driver did not open: " << error;
  EXPECT_GT(sound->length("sounds/coin"), 0.1f);

  // The level's first coins lie just right of where she starts.
  auto walkUntilACoin = [&] {
    const int coins = saveData::Instance->mData.totalCollectedCoins;
    for (int i = 0; i < 120 && saveData::Instance->mData.totalCollectedCoins == coins; ++i) {
      ASSERT_TRUE(session.step());
      sound->update(*engine);
    }
    ASSERT_GT(saveData::Instance->mData.totalCollectedCoins, coins) << "she collected no coin";
    ASSERT_TRUE(session.step());
    sound->update(*engine);
  };
  backend.pressKey("right");
  walkUntilACoin();
  EXPECT_EQ(count(sound->started(), "sounds/coin") > 0, c.coinSounds);
  EXPECT_EQ(sound->playing("music/level"), c.musicPlays);
  // The run's options leave the record's switches alone.
  EXPECT_EQ(saveData::Instance->mData.sound, c.recordSound);
  EXPECT_EQ(saveData::Instance->mData.music, c.recordMusic);

  // Switching sound off in the game silences the next coins; switching music on starts it.
  if (c.recordSound && c.effects) {
    ASSERT_TRUE(audioManager::Instance);
    audioManager::Instance->UpdateSoundSetting(false);
    const int before = count(sound->started(), "sounds/coin");
    walkUntilACoin();
    EXPECT_EQ(count(sound->started(), "sounds/coin"), before);
  }
  if (!c.recordMusic && c.music) {
    audioManager::Instance->UpdateMusicSetting(true);
    ASSERT_TRUE(session.step());
    sound->update(*engine);
    EXPECT_TRUE(sound->playing("music/level"));
  }
  engine->quit();
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DesktopSound,
    ::testing::Values(Case{"AllOn", true, true, true, true, true, true},
                      Case{"SoundSwitchOff", true, true, false, true, false, true},
                      Case{"MusicSwitchOff", true, true, true, false, true, false},
                      Case{"DisableSound", false, true, true, true, false, true},
                      Case{"DisableMusic", true, false, true, true, true, false}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace

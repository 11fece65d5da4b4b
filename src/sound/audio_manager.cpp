/*
 * Plays a scene's music and coin sound and keeps the two switches in step across the player
 * record, the local copies and the on/off controls. `onStart` reads the record, and the update
 * methods write to it.
 */
#include "sound/audio_manager.h"

#include "platform/ui/widget.h"
#include "progress/save_data.h"

void audioManager::onCreate() {
  Instance = this;
}

void audioManager::onStart() {
  if (saveData::Instance) {
    musicEnabled = saveData::Instance->mData.music;
    soundEnabled = saveData::Instance->mData.sound;
  } else {
    // Without a record both switches keep their default, false, so the scene starts silent.
    log("NULL ERROR HANDELED CHECK IT OUT");
  }
  mir::AudioSource* music = musicAudio.get();
  // Started even when music is off and then paused, so that `UpdateMusicSetting` has a paused
  // playback to resume.
  if (music != nullptr) music->play();
  if (!musicEnabled && music != nullptr) music->pause();
  showMusicSwitch();
  showSoundSwitch();
}

void audioManager::UpdateSoundSetting(bool sound) {
  if (saveData::Instance) saveData::Instance->mData.sound = sound;
  soundEnabled = sound;
  showSoundSwitch();
}

void audioManager::UpdateMusicSetting(bool music) {
  if (saveData::Instance) saveData::Instance->mData.music = music;
  musicEnabled = music;
  if (mir::AudioSource* source = musicAudio.get()) {
    if (music)
      source->unPause();
    else
      source->pause();
  }
  showMusicSwitch();
}

void audioManager::playCoinSound() {
  if (!soundEnabled) return;
  if (mir::AudioSource* coin = coinSoundAudio.get()) coin->play();
}

void audioManager::showSoundSwitch() const {
  mir::setActive(soundOnButton, soundEnabled);
  mir::setActive(soundOffButton, !soundEnabled);
}

void audioManager::showMusicSwitch() const {
  mir::setActive(musicOnButton, musicEnabled);
  mir::setActive(musicOffButton, !musicEnabled);
}

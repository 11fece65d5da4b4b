#pragma once
// The sound of a scene: its music, the coin sound and the two switches (music, sound effects)
// that live in the player record.

#include "platform/engine/engine.h"
#include "platform/media/audio_source.h"

/// One per scene with music or coin sounds; it publishes itself in `Instance` at creation (the
/// newest copy wins), and a coin pickup asks that copy for the coin sound. The switches are
/// written to the record only; they reach the save file with the next save.
class audioManager : public mir::Component {
  MIR_COMPONENT(audioManager)
 public:
  /// The audio manager of the current scene (the newest copy wins).
  static inline mir::Ref<audioManager> Instance;

  /// The scene's music.
  mir::Ref<mir::AudioSource> musicAudio;
  /// The coin sound.
  mir::Ref<mir::AudioSource> coinSoundAudio;
  /// Copy of the record's music switch.
  bool musicEnabled = false;
  /// Copy of the record's sound switch.
  bool soundEnabled = false;
  /// The sound switch: the "on" control is shown while sound is on, the "off" one while off.
  mir::Ref<mir::Object> soundOnButton;
  mir::Ref<mir::Object> soundOffButton;
  /// The music switch, shown the same way.
  mir::Ref<mir::Object> musicOnButton;
  mir::Ref<mir::Object> musicOffButton;

  /// Publishes this copy.
  void onCreate() override;
  /// Takes the switches from the record, starts the music (paused at once while music is
  /// off) and shows the switches.
  void onStart() override;

  /// The sound switch's controls.
  void UpdateSoundSetting(bool sound);
  /// The music switch's controls: pauses the music, or resumes it from where it was paused.
  void UpdateMusicSetting(bool music);
  /// Plays the coin sound from its start when sound is on. Virtual so that tests can watch the
  /// call.
  virtual void playCoinSound();

 private:
  void showSoundSwitch() const;
  void showMusicSwitch() const;
};

// What the application window needs of the sound system, the CD player and
// movie playback: the session pause walks the sounds, fades them out and
// restarts the looping ones, and remembers and replays the CD track; the
// movie requests set playback up and release it on the main thread. The
// audio library installs its implementation at start-up; until then there
// is nothing to pause (AppSoundNone).
//
// Every call takes the sound lock itself for as long as it needs it, so the
// caller never holds it; the fade starts return at once and FadesWait waits
// once for all of them, without the lock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/messages.h"

struct AppSoundState {
  bool playing = false;
  bool looping = false;
};

class AppSoundSystem {
 public:
  virtual ~AppSoundSystem() = default;
  // The numbers of the sounds that exist now.
  virtual std::vector<int32_t> SoundNumbers() = 0;
  // False when the sound is gone by now.
  virtual bool SoundStateGet(int32_t number, AppSoundState& state) = 0;
  // Puts the volume aside and fades to silence over ms; the playing flag stays.
  virtual void FadeOutHoldStart(int32_t number, uint32_t ms) = 0;
  // Fades to silence over ms and stops.
  virtual void StopToFadeStart(int32_t number, uint32_t ms) = 0;
  // Waits until the fades of these sounds have ended (bounded).
  virtual void FadesWait(const std::vector<int32_t>& numbers) = 0;
  // Gives the sound back the volume FadeOutHoldStart put aside.
  virtual void HeldVolumeRestore(int32_t number) = 0;
  virtual void PlayLooped(int32_t number) = 0;
  virtual void PlayingClear(int32_t number) = 0;

  // The CD player: the track playing now (0 none), stop, and play a track
  // again with the play mode it has.
  virtual uint32_t CdCurrentTrack() = 0;
  virtual void CdStop() = 0;
  virtual void CdPlay(uint32_t track) = 0;

  // Movie playback: set-up with the application window as owner, release.
  virtual void MovieInit(WindowHandle owner) = 0;
  virtual void MovieRelease() = 0;
};

// The installed implementation (AppSoundNone while none is installed).
AppSoundSystem& AppSoundSystemCurrent();
AppSoundSystem* AppSoundSystemSet(AppSoundSystem* system);

// Before the sound system is installed: there are no sounds, no CD track,
// and the movie calls do nothing.
class AppSoundNone : public AppSoundSystem {
 public:
  std::vector<int32_t> SoundNumbers() override { return {}; }
  bool SoundStateGet(int32_t, AppSoundState&) override { return false; }
  void FadeOutHoldStart(int32_t, uint32_t) override {}
  void StopToFadeStart(int32_t, uint32_t) override {}
  void FadesWait(const std::vector<int32_t>&) override {}
  void HeldVolumeRestore(int32_t) override {}
  void PlayLooped(int32_t) override {}
  void PlayingClear(int32_t) override {}
  uint32_t CdCurrentTrack() override { return 0; }
  void CdStop() override {}
  void CdPlay(uint32_t) override {}
  void MovieInit(WindowHandle) override {}
  void MovieRelease() override {}
};

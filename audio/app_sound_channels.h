// What the application window's session pause and resume do to the sounds of
// one channel table (the script engine's): every call looks the sound up by
// number under the sound lock, so sounds the game thread deletes meanwhile
// are simply gone; the one wait for the fades runs without the lock.
#pragma once

#include <map>

#include "audio/sound_channel_table.h"
#include "shell/app_sound_hooks.h"

class AppSoundChannels : public AppSoundSystem {
 public:
  explicit AppSoundChannels(SoundChannelTable& table) : table_(table) {}

  std::vector<int32_t> SoundNumbers() override;
  bool SoundStateGet(int32_t number, AppSoundState& state) override;
  void FadeOutHoldStart(int32_t number, uint32_t ms) override;
  void StopToFadeStart(int32_t number, uint32_t ms) override;
  void FadesWait(const std::vector<int32_t>& numbers) override;
  void HeldVolumeRestore(int32_t number) override;
  void PlayLooped(int32_t number) override;
  void PlayingClear(int32_t number) override;

  uint32_t CdCurrentTrack() override;
  void CdStop() override;
  void CdPlay(uint32_t track) override;
  void MovieInit(WindowHandle owner) override;
  void MovieRelease() override;

 private:
  struct Fading {
    bool hold = false;        // FadeOutHold: the playing flag is given back
    bool wasPlaying = false;
    uint32_t ms = 0;
  };
  void FadeStart(int32_t number, uint32_t ms, bool hold);

  SoundChannelTable& table_;
  std::map<int32_t, Fading> fading_;  // the fades started and not yet waited for
};

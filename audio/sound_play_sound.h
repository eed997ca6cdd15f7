// The PlaySound backend, for when the mixer backend cannot start: only sound
// number 0 loads and plays, through the one PlaySound voice of the sound
// output (silent without an output); every other number keeps its name and
// flags and plays nothing. No volumes, fades or status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/sound_object.h"

// Plays a RIFF WAVE image, replacing what the voice plays; false when it is
// not PCM the mixer can play or there is no output.
bool PlaySoundMemory(const uint8_t* image, size_t size, bool loop);
void PlaySoundPurge();
// Drops the voice (the sound output is about to change).
void PlaySoundReset();
bool PlaySoundPlaying();

class SoundObjectPlaySound : public SoundObject {
 public:
  SoundObjectPlaySound() = default;
  ~SoundObjectPlaySound() override;

  void Close() override;
  bool Load(std::string_view name) override;
  bool Play(bool loop) override;
  bool Stop() override;
  bool StopToFade(int32_t ms) override;
  bool FadeOutHold() override;
  bool Pause() override;
  int32_t GetStatus() override;
  bool SetVolume(int32_t volume) override;
};

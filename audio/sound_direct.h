// The DirectSound backend on the mixer of the sound output: a sound loaded
// whole (RIFF WAVE or Ogg Vorbis; several files joined by TAB bytes are
// played one after the other) is one buffer; a sound opened as a stream is
// an Ogg Vorbis stream in a 640000-byte looping buffer that the stream thread
// refills half by half, going through the TAB-separated files of its name as
// segments and back to its loop segment.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/ogg_memory.h"
#include "audio/sound_object.h"
#include "audio/wave_format.h"
#include "platform/audio/audio_mixer.h"

constexpr uint32_t kStreamBufferBytes = 640000;
constexpr uint32_t kStreamHalfBytes = 320000;

// The device: the sound output's mixer; none while the backend is not in use.
extern std::atomic<AudioMixer*> gDirectSound;

// Takes the sound output (opening it when none is there) and starts the
// stream thread; false without an output.
bool DirectSoundInit();
// Stops the stream thread and closes the output. False.
bool DirectSoundShutdown();

// The buffer attenuation (hundredths of a decibel) of an effective volume,
// logarithmic when "SoundVolumeType" is set, else linear in decibels.
int32_t SoundVolumeAttenuation(int32_t effective);

class SoundObjectDirectSound : public SoundObject {
 public:
  SoundObjectDirectSound() = default;
  ~SoundObjectDirectSound() override;

  void Close() override;
  bool Load(std::string_view name) override;
  bool SetName(std::string_view name) override;
  bool Play(bool loop) override;
  bool Stop() override;
  bool StopToFade(int32_t ms) override;
  bool FadeOutHold() override;
  bool Pause() override;
  int32_t GetStatus() override;
  bool SetVolume(int32_t volume) override;
  bool StreamRefill() override;
  bool OpenStream(std::string_view name, int32_t loopSegment) override;

  // Decodes the name into one buffer (nothing without a device or with a buffer).
  void LoadData();
  // The first half of StopToFade: the fade to silence is set going; false
  // when there is nothing to wait for (then it has been stopped already).
  bool StopToFadeStart(int32_t ms);
  // The second half, once the fade is over or the wait gave up.
  void StopToFadeFinish();
  bool BufferWrite(uint32_t offset, const uint8_t* bytes, uint32_t count);

  int32_t loopSegment = 0;
  bool registered = false;  // with the stream thread
  std::unique_ptr<PcmBuffer> buffer;
  std::unique_ptr<PcmBuffer> previousBuffer;
  bool isOgg = false;
  OggMemoryStream ogg;
  uint32_t writePosition = 0;
  uint32_t lastWrittenStart = 0;
  bool refillBusy = false;
  int32_t currentSegment = 0;
  int32_t silentHalves = 0;
  WaveFormat format;

 private:
  // Opens the decoder of TAB field index; false when it cannot be read or is not Ogg.
  bool SegmentOpen(int32_t index);
};

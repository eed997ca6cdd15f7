// Stands in for the system's PlaySound from memory: one voice of the mixer
// that plays one sound at a time. A new Play replaces what plays; Purge
// stops it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/audio/audio_mixer.h"

class PlaySoundVoice {
 public:
  explicit PlaySoundVoice(AudioMixer& mixer) : mixer_(mixer) {}

  // False (and silence) for PCM the mixer cannot play.
  bool Play(const PcmFormat& format, std::span<const uint8_t> pcm, bool loop);
  void Purge();
  bool Playing() const;

 private:
  AudioMixer& mixer_;
  mutable std::mutex lock_;
  std::unique_ptr<PcmBuffer> buffer_;
};

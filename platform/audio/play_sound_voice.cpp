/*
 * Keeps at most one mixer buffer under a mutex; Play drops the old one before trying the new, so a
 * failed Play leaves silence.
 */
#include "platform/audio/play_sound_voice.h"

bool PlaySoundVoice::Play(const PcmFormat& format, std::span<const uint8_t> pcm, bool loop) {
  std::lock_guard<std::mutex> hold(lock_);
  buffer_.reset();
  // The mixer takes 32-bit sizes; the cast below would cut a longer span short.
  if (pcm.size() > UINT32_MAX) return false;
  buffer_ = mixer_.BufferCreate(format, static_cast<uint32_t>(pcm.size()));
  if (!buffer_) return false;
  buffer_->Write(0, pcm.data(), static_cast<uint32_t>(pcm.size()));
  return buffer_->Play(loop);
}

void PlaySoundVoice::Purge() {
  std::lock_guard<std::mutex> hold(lock_);
  buffer_.reset();
}

bool PlaySoundVoice::Playing() const {
  std::lock_guard<std::mutex> hold(lock_);
  return buffer_ && buffer_->Status().playing;
}

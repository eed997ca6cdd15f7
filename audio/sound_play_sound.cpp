/*
 * Plays whole sounds through a single shared voice. Load leaves a WAVE image in data, and Play
 * hands it to PlaySoundMemory, which parses it and replaces whatever the voice was playing. The
 * voice is made on first use and stays tied to that mixer until PlaySoundReset. Object state is
 * under gSoundLock and the voice under gVoiceLock, which is taken second when both are held.
 */
#include "audio/sound_play_sound.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "audio/ogg_memory.h"
#include "audio/sound_output.h"
#include "audio/sound_system.h"
#include "audio/wave_format.h"
#include "platform/audio/play_sound_voice.h"
#include "shell/file_load.h"

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

std::mutex gVoiceLock;
std::unique_ptr<PlaySoundVoice> gVoice;  // on gSoundOutput's mixer

}  // namespace

bool PlaySoundMemory(const uint8_t* image, size_t size, bool loop) {
  WaveFormat format;
  std::vector<uint8_t> pcm;
  WaveParseMemory(image, size, format, pcm);
  std::lock_guard<std::mutex> hold(gVoiceLock);
  if (!gVoice) {
    if (!gSoundOutput) return false;
    gVoice = std::make_unique<PlaySoundVoice>(gSoundOutput->mixer);
  }
  // An empty pcm is the only sign that the image was unusable; the earlier sound is stopped all
  // the same.
  if (pcm.empty()) {
    gVoice->Purge();
    return false;
  }
  return gVoice->Play(WaveFormatToPcm(format), pcm, loop);
}

void PlaySoundPurge() {
  std::lock_guard<std::mutex> hold(gVoiceLock);
  if (gVoice) gVoice->Purge();
}

void PlaySoundReset() {
  std::lock_guard<std::mutex> hold(gVoiceLock);
  gVoice.reset();
}

bool PlaySoundPlaying() {
  std::lock_guard<std::mutex> hold(gVoiceLock);
  return gVoice && gVoice->Playing();
}

SoundObjectPlaySound::~SoundObjectPlaySound() { Close(); }

void SoundObjectPlaySound::Close() {
  Hold hold(gSoundLock);
  CloseBase();
}

bool SoundObjectPlaySound::Load(std::string_view newName) {
  Hold hold(gSoundLock);
  Close();
  name.assign(newName);
  if (id != 0) return false;
  std::unique_ptr<uint8_t[]> file;
  uint32_t size = 0;
  // An unreadable file still counts as loaded: data stays empty, and a later Play only silences
  // the voice.
  if (!ArchiveOrFileLoad(name, file, size)) return true;
  const bool riff = size >= 4 && std::memcmp(file.get(), "RIFF", 4) == 0;
  if (!riff && size >= 3 && std::memcmp(file.get(), "Ogg", 3) == 0) {
    std::vector<uint8_t> wave;
    if (OggDecodeToWave(file.get(), size, wave) > 0) data = std::move(wave);
  } else {
    data.assign(file.get(), file.get() + size);
  }
  return true;
}

bool SoundObjectPlaySound::Play(bool looping) {
  Hold hold(gSoundLock);
  loop = looping;
  playing = true;
  if (id != 0) return false;
  PlaySoundMemory(data.data(), data.size(), loop);
  return true;
}

bool SoundObjectPlaySound::Stop() {
  Hold hold(gSoundLock);
  playing = false;
  if (id != 0) return false;
  // The voice is shared, so this also silences a sound that another object of number 0 started.
  PlaySoundPurge();
  return true;
}

bool SoundObjectPlaySound::StopToFade(int32_t) { return Stop(); }

bool SoundObjectPlaySound::FadeOutHold() { return true; }

bool SoundObjectPlaySound::Pause() { return true; }

int32_t SoundObjectPlaySound::GetStatus() { return kSoundNotPlaying; }

bool SoundObjectPlaySound::SetVolume(int32_t v) {
  Hold hold(gSoundLock);
  volume = v;
  return false;
}

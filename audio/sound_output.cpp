/*
 * Owns the one output and publishes it as a plain pointer; opening, replacing and closing all go
 * through SoundOutputSet.
 */
#include "audio/sound_output.h"

#include <cstdio>

#include "audio/sound_play_sound.h"

AudioOutput* gSoundOutput = nullptr;

namespace {
std::unique_ptr<AudioOutput> gOwnedOutput;
}  // namespace

void SoundOutputSet(std::unique_ptr<AudioOutput> output) {
  // The voice sits on the old output's mixer, so it has to go before that output is destroyed.
  PlaySoundReset();
  gSoundOutput = nullptr;
  gOwnedOutput = std::move(output);
  gSoundOutput = gOwnedOutput.get();
}

bool SoundOutputOpen() {
  std::string error;
  std::unique_ptr<AudioOutput> output = AudioOutputOpenFromEnvironment(&error);
  if (!output) std::fprintf(stderr, "Fernmoor: no sound output: %s\n", error.c_str());
  SoundOutputSet(std::move(output));
  return gSoundOutput != nullptr;
}

void SoundOutputClose() { SoundOutputSet(nullptr); }

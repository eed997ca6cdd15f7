// The program's one sound output: the mixer every sound plays through and
// the sink behind it (the sound device, or the WAV file named by
// FERNMOOR_AUDIO_WAV). Opened at start-up and closed at the end, on the main
// thread; none while closed.
#pragma once

#include "platform/audio/audio_output.h"

extern AudioOutput* gSoundOutput;

// False (and no output) when neither the device nor the file can be opened.
bool SoundOutputOpen();
void SoundOutputClose();
// Installs an output made elsewhere (a manual sink in tests); null closes.
void SoundOutputSet(std::unique_ptr<AudioOutput> output);

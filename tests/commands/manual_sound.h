// Sound for the command tests: the mixer backend on the manual sink, which
// renders only when a test asks, and fade waits whose sleeps run the fade
// ticks of the time slept on the virtual clock.
#pragma once

#include <cstdint>
#include <string>

#include "audio/sound_channel_table.h"
#include "audio/sound_direct.h"
#include "audio/sound_output.h"
#include "audio/sound_system.h"
#include "audio/sound_tick_thread.h"
#include "platform/system/clock.h"
#include "script/script_engine.h"
#include "tests/audio/wave_build.h"

// A sleep of the virtual clock that also runs the fade ticks of the time slept.
inline void TickingSleep(uint32_t ms) {
  for (uint32_t t = 0; t < ms; t += kSoundTickPeriodMs) {
    ClockAdvance(kSoundTickPeriodMs);
    SoundTickRegistryTick(kSoundTickPeriodMs);
  }
}

// A WAVE of a constant level, 44100 Hz mono, ms long.
inline std::string LevelWave(int16_t level, uint32_t ms) {
  std::string data;
  for (uint32_t i = 0; i < 44100 * ms / 1000; ++i) data += Le16(static_cast<uint16_t>(level));
  return Riff(Fmt(1, 1, 44100, 16) + Chunk("data", data));
}

inline void ManualSoundStart() {
  SoundOutputSet(AudioOutputOpenManual());
  gDirectSound = &gSoundOutput->mixer;
  gSoundMode = kSoundModeDirectSound;
  gSoundWaitSleep = TickingSleep;
}

// Deletes the engine's sounds and puts the sound system back as it was.
inline void ManualSoundStop(ScriptEngine& engine) {
  SoundChannelTableRelease(engine.soundChannels);
  SoundOneShotRingClear();
  gSoundWaitSleep = ClockSleep;
  gDirectSound = nullptr;
  gSoundMode = kSoundModePlaySound;
  SoundOutputSet(nullptr);
}

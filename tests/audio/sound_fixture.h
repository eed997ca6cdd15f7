// Sounds on the manual sink and the virtual clock: the mixer backend on a
// mixer that renders only when the test asks, fade ticks run by the test or
// by the fade waits' sleeps, stream refills run by the test, and the sound
// files in a fresh working folder.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/sound_channel_table.h"
#include "audio/sound_direct.h"
#include "audio/sound_output.h"
#include "audio/sound_play_sound.h"
#include "audio/sound_stream_thread.h"
#include "audio/sound_system.h"
#include "audio/sound_tick_thread.h"
#include "platform/system/clock.h"
#include "shell/app_settings.h"
#include "tests/audio/ogg_encode.h"
#include "tests/audio/wave_build.h"
#include "tests/support/temp_dir.h"

// A sleep of the virtual clock that also runs the fade ticks of the time slept.
inline void TickingSleep(uint32_t ms) {
  for (uint32_t t = 0; t < ms; t += kSoundTickPeriodMs) {
    ClockAdvance(kSoundTickPeriodMs);
    SoundTickRegistryTick(kSoundTickPeriodMs);
  }
}

inline std::string Pcm16(const std::vector<int16_t>& samples) {
  std::string bytes;
  for (int16_t s : samples) bytes += Le16(static_cast<uint16_t>(s));
  return bytes;
}

// A WAVE file of 16-bit samples.
inline std::string Wave16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
  return Riff(Fmt(1, channels, rate, 16) + Chunk("data", Pcm16(samples)));
}

inline std::vector<int16_t> Constant(int16_t value, size_t count) { return std::vector<int16_t>(count, value); }

inline std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// RMS of the left channel over output frames [from, to).
inline double LeftRms(const std::vector<int16_t>& stereo, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

class SoundTest : public testing::Test {
 protected:
  void SetUp() override {
    ClockUseVirtual(1000);
    SoundOutputSet(AudioOutputOpenManual());
    gDirectSound = &gSoundOutput->mixer;
    gSoundMode = kSoundModeDirectSound;
    gSoundVolumeLog = 0;
    gSoundWaitSleep = TickingSleep;
  }
  void TearDown() override {
    SoundChannelTableRelease(table);
    SoundOneShotRingClear();
    gSoundWaitSleep = ClockSleep;
    gDirectSound = nullptr;
    SoundOutputSet(nullptr);
    gSoundMode = kSoundModePlaySound;
    gSoundVolumeLog = 0;
    ClockUseReal();
  }

  std::vector<int16_t> Render(uint32_t frames) { return gSoundOutput->Manual()->Render(frames); }
  // Renders in steps of 100 ms of sound with a stream pass after each.
  std::vector<int16_t> RenderStreaming(uint32_t frames) {
    std::vector<int16_t> out;
    for (uint32_t done = 0; done < frames;) {
      const uint32_t n = std::min<uint32_t>(4410, frames - done);
      const std::vector<int16_t> part = Render(n);
      out.insert(out.end(), part.begin(), part.end());
      SoundStreamPass();
      done += n;
    }
    return out;
  }
  void Tick(uint32_t ms) { TickingSleep(ms); }

  SoundObject* Loaded(int32_t id, const std::string& name) {
    SoundObject* s = SoundChannelTableCreate(table, id);
    s->Load(name);
    return s;
  }

  TempDir dir;
  SoundChannelTable table;
};

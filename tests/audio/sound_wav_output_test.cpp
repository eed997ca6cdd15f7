// The whole sound path on the real clock: the channel table, the mixer
// backend with its stream thread and the fade tick, the mixer and the WAV
// file sink. What the file holds is where and how loud the sounds were.
#include <cstdlib>
#include <thread>

#include "tests/audio/sound_fixture.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kToleranceFrames = kRate / 20;  // 50 ms

int16_t S16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// The left channel of a 44-byte-header stereo file.
std::vector<int16_t> LeftOf(const std::string& wav) {
  std::vector<int16_t> left;
  for (size_t at = 44; at + 4 <= wav.size(); at += 4) left.push_back(S16(wav, at));
  return left;
}

size_t FirstLoud(const std::vector<int16_t>& s, size_t from) {
  for (size_t i = from; i < s.size(); ++i)
    if (std::abs(s[i]) > 500) return i;
  return s.size();
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(count));
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(SoundWavOutput, WaveAndStreamLandAtTheirTimesAndLevels) {
  TempDir dir;
  dir.WriteFile("voice.wav", Wave16(SineTone(441, kRate, 1, kRate / 2, 12000), 1, kRate));
  // Longer than one half of the stream's ring, so the stream thread must refill.
  dir.WriteFile("music.ogg", Bytes(OggEncode(SineTone(441, kRate, 2, kRate * 5 / 2, 8000), 2, kRate, 0.6f)));
  setenv(kAudioWavVariable, (dir.path() + "/out.wav").c_str(), 1);
  gSoundVolumeLog = 1;
  uint32_t voiceAt = 0, musicAt = 0;
  const uint32_t before = ClockMs();
  ASSERT_TRUE(SoundSystemInit(kSoundModeDirectSound));
  const uint32_t after = ClockMs();
  ASSERT_TRUE(SoundTickThreadInit());
  {
    SoundChannelTable table;
    SoundGroupSet(table, 0, 1, 1);
    SoundGroupVolumeSet(table, 0, 500);  // -1003: a gain of 0.315
    SleepMs(300);
    SoundObject* voice = SoundChannelTableCreate(table, 1);
    voice->Load("voice.wav");
    voiceAt = ClockMs();
    voice->Play(false);
    SleepMs(700);
    SoundObject* music = SoundChannelTableCreate(table, 2);
    ASSERT_TRUE(music->OpenStream("music.ogg", 0));
    musicAt = ClockMs();
    music->Play(false);
    SleepMs(3000);
  }
  SoundSystemShutdown();
  SoundTickThreadDestroy();
  unsetenv(kAudioWavVariable);
  gSoundMode = kSoundModePlaySound;
  gSoundVolumeLog = 0;

  const std::vector<int16_t> left = LeftOf(dir.ReadFile("out.wav"));
  ASSERT_GT(left.size(), static_cast<size_t>(kRate) * 4);
  const auto frameOf = [&](uint32_t at, uint32_t start) { return static_cast<size_t>(at - start) * kRate / 1000; };

  const size_t voiceStart = FirstLoud(left, 0);
  EXPECT_GE(voiceStart + kToleranceFrames, frameOf(voiceAt, after));
  EXPECT_LE(voiceStart, frameOf(voiceAt, before) + kToleranceFrames);
  EXPECT_NEAR(Rms(left, voiceStart + 1000, 20000), 12000 / std::sqrt(2.0) * 0.3151, 150);
  EXPECT_LT(Rms(left, voiceStart + kRate / 2 + 1000, 4000), 50);  // played once

  const size_t musicStart = FirstLoud(left, voiceStart + kRate / 2 + 1000);
  EXPECT_GE(musicStart + kToleranceFrames, frameOf(musicAt, after));
  EXPECT_LE(musicStart, frameOf(musicAt, before) + kToleranceFrames);
  // Steady over its whole length, across the refilled half at 1.81 s.
  for (double second : {0.2, 1.0, 1.7, 1.9, 2.3})
    EXPECT_NEAR(Rms(left, musicStart + static_cast<size_t>(second * kRate), 4410), 8000 / std::sqrt(2.0), 400)
        << second;
  EXPECT_LT(Rms(left, musicStart + kRate * 5 / 2 + 2000, 4410), 50);
}

}  // namespace

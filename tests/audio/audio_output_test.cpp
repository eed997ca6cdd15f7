// The sinks behind the mixer: the WAV file paced by the program's clock, the
// sound device (SDL's dummy driver), the choice by environment, and the
// PlaySound voice.
#include "platform/audio/audio_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <atomic>
#include <thread>

#include "platform/audio/play_sound_voice.h"
#include "platform/system/clock.h"
#include "tests/support/temp_dir.h"

namespace {

// Little-endian. Each byte passes through uint8_t because a plain char may be negative and would
// smear its sign over the higher bytes; the top one is widened to unsigned before the shift so
// that it can't overflow an int.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

int16_t S16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Polls for about two seconds at most. The condition is evaluated once more for the result, so it
// should be one that stays true once reached.
template <typename Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// 100 mono frames of one value; played looped, they give a constant level without end.
std::unique_ptr<PcmBuffer> Dc(AudioMixer& mixer, int16_t value) {
  auto buffer = mixer.BufferCreate({1, 44100, 16, 2}, 200);
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8)};
  for (uint32_t at = 0; at < 200; at += 2) buffer->Write(at, bytes, 2);
  return buffer;
}

TEST(AudioOutput, WavFileFollowsTheClockAndIsCompleteWhenClosed) {
  TempDir dir(false);
  const std::string path = dir.path() + "/out.wav";
  // Set before the sink opens, so that only ClockAdvance lets it write.
  ClockUseVirtual(5000);
  {
    // The inner scope closes the sink, which puts the file in place, while the clock is still
    // virtual. The checks after it then find a complete file of just the frames that the clock
    // allowed.
    AudioOutput output;
    std::string error;
    output.sink = WavFileSinkOpen(output.mixer, path, &error);
    ASSERT_TRUE(output.sink) << error;
    auto dc = Dc(output.mixer, 1234);
    dc->Play(true);
    // 100 ms at 44100 Hz are 4410 frames.
    ClockAdvance(100);
    EXPECT_TRUE(WaitFor([&] { return WavFileSinkFrames(*output.sink) >= 4410; }));
    // Nothing beyond what the clock allows, and nothing in place before the end.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(WavFileSinkFrames(*output.sink), 4410u);
    EXPECT_FALSE(dir.Exists("out.wav"));
  }
  ClockUseReal();
  const std::string wav = dir.ReadFile("out.wav");
  ASSERT_EQ(wav.size(), 44u + 4 * 4410);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size leaves out its own 8-byte header: the 44 header bytes count as 36.
  EXPECT_EQ(U32(wav, 4), 36u + 4 * 4410);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32(wav, 16), 16u);
  // Two neighbouring 16-bit fields are read as one number, the first in the low half. The block
  // align and the bits per sample are checked the same way below.
  EXPECT_EQ(U32(wav, 20), 1u | 2u << 16);  // PCM, stereo
  EXPECT_EQ(U32(wav, 24), 44100u);
  // 44100 frames of 4 bytes a second.
  EXPECT_EQ(U32(wav, 28), 176400u);
  EXPECT_EQ(U32(wav, 32), 4u | 16u << 16);
  EXPECT_EQ(wav.substr(36, 4), "data");
  EXPECT_EQ(U32(wav, 40), 4u * 4410);
  EXPECT_EQ(S16(wav, 44), 1234);
  EXPECT_EQ(S16(wav, wav.size() - 2), 1234);
}

TEST(AudioOutput, WavFileInAFolderThatIsNotThereFails) {
  AudioMixer mixer;
  std::string error;
  EXPECT_FALSE(WavFileSinkOpen(mixer, "/nonexistent-folder/out.wav", &error));
  EXPECT_NE(error.find("/nonexistent-folder/out.wav"), std::string::npos);
}

TEST(AudioOutput, EnvironmentChoosesTheFileElseTheDevice) {
  // The last argument 0 keeps a driver that the caller's environment has already chosen.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  TempDir dir(false);
  setenv(kAudioWavVariable, (dir.path() + "/env.wav").c_str(), 1);
  std::string error;
  std::unique_ptr<AudioOutput> output = AudioOutputOpenFromEnvironment(&error);
  // Cleared right after the open, so that the second open below finds no file name and takes the
  // device.
  unsetenv(kAudioWavVariable);
  ASSERT_TRUE(output) << error;
  EXPECT_FALSE(output->Manual());
  // The file only appears under its name once the output is gone.
  output.reset();
  EXPECT_TRUE(dir.Exists("env.wav"));

  // The device pulls sound from the mixer on its own thread.
  output = AudioOutputOpenFromEnvironment(&error);
  ASSERT_TRUE(output) << error;
  auto buffer = output->mixer.BufferCreate({2, 44100, 16, 4}, 4 * 44100);
  buffer->Play(true);
  EXPECT_TRUE(WaitFor([&] {
    uint32_t play = 0, write = 0;
    buffer->PositionsGet(play, write);
    return play > 0;
  }));
}

// Buffers made, written, played, stopped and released on two threads while
// the device's thread mixes them, and a buffer outliving its output.
TEST(AudioOutput, BuffersChangeWhileTheDeviceMixes) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string error;
  std::unique_ptr<AudioOutput> output = AudioOutputOpenFromEnvironment(&error);
  ASSERT_TRUE(output) << error;
  // The count is atomic because Mix runs on the device's thread while the test reads it. Nothing
  // is added to the mix.
  struct Counting : AudioSource {
    std::atomic<uint32_t> frames{0};
    void Mix(float*, uint32_t count) override { frames += count; }
  } source;
  output->mixer.SourceAdd(&source);
  // Run by two threads on one mixer. Odd rounds make stereo buffers and even ones mono, with the
  // block align to match, and the seed sets the rate: 23050 or 24050 Hz.
  auto work = [&](int seed) {
    std::vector<uint8_t> pcm(8192, static_cast<uint8_t>(seed));
    for (int i = 0; i < 200; ++i) {
      auto buffer = output->mixer.BufferCreate({static_cast<uint16_t>(1 + i % 2), 22050u + 1000u * seed, 16,
                                                static_cast<uint16_t>(2 + 2 * (i % 2))},
                                               8192);
      // Later offsets pass the end of the ring: in round 50 the write starts at 5000 and its last
      // 904 bytes wrap to the start.
      buffer->Write(static_cast<uint32_t>(i * 100 % 8192), pcm.data(), 4096);
      buffer->Play(i % 3 == 0);
      buffer->VolumeSet(-(i * 37 % 10000));
      uint32_t play = 0, write = 0;
      buffer->PositionsGet(play, write);
      EXPECT_LT(play, 8192u);
      // Only every fourth buffer is stopped; others may be released while they still play, with
      // the device's thread in the middle of mixing.
      if (i % 4 == 0) buffer->Stop();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  std::thread a(work, 1), b(work, 2);
  // Both threads reach the mixer through output, so they have to end before it is reset.
  a.join();
  b.join();
  EXPECT_TRUE(WaitFor([&] { return source.frames.load() > 0; }));
  output->mixer.SourceRemove(&source);
  auto left = output->mixer.BufferCreate({2, 44100, 16, 4}, 400);
  left->Play(true);
  output.reset();
  // The buffer still takes writes and a stop after its mixer is gone. Four bytes are one 16-bit
  // stereo frame.
  EXPECT_TRUE(left->Write(0, "abcd", 4));
  EXPECT_TRUE(left->Stop());
}

TEST(AudioOutput, PlaySoundVoiceReplacesAndPurges) {
  std::unique_ptr<AudioOutput> output = AudioOutputOpenManual();
  ASSERT_TRUE(output->Manual());
  PlaySoundVoice voice(output->mixer);
  const std::vector<uint8_t> a = {0x10, 0, 0x10, 0, 0x10, 0, 0x10, 0};
  const std::vector<uint8_t> b = {0x20, 0, 0x20, 0};
  ASSERT_TRUE(voice.Play({1, 44100, 16, 2}, a, true));
  EXPECT_EQ(output->Manual()->Render(1)[0], 0x10);
  // The voice holds one sound at a time: the looped 0x10 is cut off, so the output is 0x20 and not
  // the sum 0x30. The new sound has two frames and is played once, which leaves the third silent.
  ASSERT_TRUE(voice.Play({1, 44100, 16, 2}, b, false));
  std::vector<int16_t> out = output->Manual()->Render(3);
  EXPECT_EQ(out[0], 0x20);
  EXPECT_EQ(out[2], 0x20);
  EXPECT_EQ(out[4], 0);
  EXPECT_FALSE(voice.Playing());
  ASSERT_TRUE(voice.Play({1, 44100, 16, 2}, a, true));
  // A looped sound never ends by itself, so the silence below is the purge's doing.
  voice.Purge();
  EXPECT_EQ(output->Manual()->Render(1)[0], 0);
  EXPECT_FALSE(voice.Play({1, 44100, 24, 3}, a, true));
}

}  // namespace

// The mixer rendered on demand through the manual sink: levels, pan, sums,
// stop and resume, loops, cursors, formats and resampling.
#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/audio/audio_output.h"
#include "tests/audio/ogg_encode.h"

namespace {

// The block align is derived from the other fields, so 2 channels of 16 bits give 4 bytes a frame.
// A mismatched one has to be spelled out by hand, as FormatsAndRefusals does.
PcmFormat Format(uint16_t channels, uint32_t rate, uint16_t bits) {
  return {channels, rate, bits, static_cast<uint16_t>(channels * bits / 8)};
}

// Low byte first, as the mixer's 16-bit buffers hold their samples: -3000 is 0xF448 and becomes
// 0x48, 0xF4.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(samples[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  return bytes;
}

// Frames 0, 1, 2, ... holding their own index (mono 16-bit at the output rate).
std::vector<int16_t> Ramp(int n) {
  std::vector<int16_t> s(n);
  for (int i = 0; i < n; ++i) s[i] = static_cast<int16_t>(i);
  return s;
}

class MixerTest : public testing::Test {
 protected:
  // The buffer is exactly as long as the bytes, so a looped one wraps right after the last sample
  // given. A refused format fails the test here and comes back null; tests that expect a refusal
  // call mixer_.BufferCreate themselves.
  std::unique_ptr<PcmBuffer> Buffer(const PcmFormat& format, const std::vector<uint8_t>& bytes) {
    auto buffer = mixer_.BufferCreate(format, static_cast<uint32_t>(bytes.size()));
    EXPECT_TRUE(buffer);
    if (buffer) {
      EXPECT_TRUE(buffer->Write(0, bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    return buffer;
  }
  std::unique_ptr<PcmBuffer> Mono(const std::vector<int16_t>& samples, uint32_t rate = 44100) {
    return Buffer(Format(1, rate, 16), Bytes16(samples));
  }
  std::vector<int16_t> Render(uint32_t frames) { return sink_.Render(frames); }

  // Declared before sink_, which is built on a reference to it and is destroyed first.
  AudioMixer mixer_;
  ManualSink sink_{mixer_};
};

// Channel 0 is the left side and 1 the right of the interleaved output.
int16_t Peak(const std::vector<int16_t>& out, int channel) {
  int16_t peak = 0;
  for (size_t i = channel; i < out.size(); i += 2) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(out[i])));
  return peak;
}

TEST_F(MixerTest, ToneAtMinus600RendersAtHalfAmplitudeInBothChannels) {
  auto tone = Mono(SineTone(1000, 44100, 1, 44100, 16000));
  ASSERT_TRUE(tone->VolumeSet(-600));
  tone->Play(false);
  const std::vector<int16_t> out = Render(4410);
  // Volumes are hundredths of a decibel, so 2000 units are a factor of ten in amplitude: 10^-0.3
  // is 0.5012.
  const double expected = 16000 * std::pow(10.0, -600 / 2000.0);  // 8018.9
  EXPECT_NEAR(Peak(out, 0), expected, 2);
  EXPECT_NEAR(Peak(out, 1), expected, 2);
  // Sample for sample: gain applied, nothing else.
  const std::vector<int16_t> source = SineTone(1000, 44100, 1, 4410, 16000);
  for (size_t i = 0; i < source.size(); ++i) ASSERT_NEAR(out[2 * i], source[i] * expected / 16000, 1.0) << i;
}

TEST_F(MixerTest, VolumeAndPanLimits) {
  auto dc = Mono(std::vector<int16_t>(1000, 10000));
  dc->Play(true);
  // Pan only lowers the far side: +600 takes the left to 5012 and leaves the right at 10000.
  // Volume and pan add up, so in the last row the right gets -1200, a gain of 0.2512, while the
  // left gets the volume's -600 alone.
  struct Case {
    int32_t volume, pan;
    int16_t left, right;
  } cases[] = {
      {0, 0, 10000, 10000},       {-10000, 0, 0, 0},         {0, 10000, 0, 10000},
      {0, -10000, 10000, 0},      {0, 600, 5012, 10000},     {0, -600, 10000, 5012},
      {-600, -600, 5012, 2512},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(dc->VolumeSet(c.volume));
    ASSERT_TRUE(dc->PanSet(c.pan));
    const std::vector<int16_t> out = Render(8);
    EXPECT_NEAR(out[6], c.left, 1) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[7], c.right, 1) << c.volume << " " << c.pan;
  }
  // Outside the ranges: refused, the old value kept.
  EXPECT_FALSE(dc->VolumeSet(1));
  EXPECT_FALSE(dc->VolumeSet(-10001));
  EXPECT_FALSE(dc->PanSet(10001));
  // Both values are those of the table's last row.
  EXPECT_EQ(dc->Volume(), -600);
  EXPECT_EQ(dc->Pan(), -600);
}

TEST_F(MixerTest, VoicesAndSourcesSumAndClip) {
  auto a = Mono(std::vector<int16_t>(100, 1000));
  auto b = Buffer(Format(2, 44100, 16), Bytes16(std::vector<int16_t>(200, -3000)));
  a->Play(true);
  b->Play(true);
  // The mono voice goes to both sides and the stereo one is added to it: 1000 - 3000.
  EXPECT_EQ(Render(4)[0], -2000);

  // A source is handed 2 * frames interleaved floats and adds to what they hold. Full scale is
  // 1.0, so 0.25 comes out as 8192 on top of the voices.
  struct Quarter : AudioSource {
    void Mix(float* stereo, uint32_t frames) override {
      for (uint32_t i = 0; i < 2 * frames; ++i) stereo[i] += 0.25f;
    }
  } quarter;
  mixer_.SourceAdd(&quarter);
  EXPECT_EQ(Render(4)[1], -2000 + 8192);
  // The mixer was given a pointer to a local object, so the source has to be taken out before the
  // test's scope ends.
  mixer_.SourceRemove(&quarter);
  EXPECT_EQ(Render(4)[1], -2000);

  auto loud = Mono(std::vector<int16_t>(100, 30000));
  auto louder = Mono(std::vector<int16_t>(100, 30000));
  // With the first two voices silent the sum is 60000, which must stay at the top of the range; a
  // wrapped 16-bit value would be -5536.
  b->Stop();
  a->Stop();
  loud->Play(true);
  louder->Play(true);
  EXPECT_EQ(Render(4)[0], 32767);
}

TEST_F(MixerTest, StoppedBufferResumesWhereItStopped) {
  auto ramp = Mono(Ramp(1000));
  ramp->Play(false);
  std::vector<int16_t> out = Render(100);
  EXPECT_EQ(out[2 * 99], 99);
  ramp->Stop();
  // Rendering on while the buffer is stopped must not move its cursor: the 100 frames played
  // before are still byte 200 below, and the next Play starts with frame 100.
  out = Render(50);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
  uint32_t play = 0, write = 0;
  ramp->PositionsGet(play, write);
  EXPECT_EQ(play, 200u);
  // A stopped buffer has no write lead; a playing one is ahead by the mixer's step, see
  // CursorsAdvanceByTheRenderedFrames.
  EXPECT_EQ(write, play);
  ramp->Play(false);
  out = Render(3);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[4], 102);
}

TEST_F(MixerTest, LoopWrapsSeamlesslyAndAOnceBufferStopsAtZero) {
  auto loop = Mono(Ramp(300));
  loop->Play(true);
  std::vector<int16_t> out = Render(700);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(out[2 * i], i % 300) << i;
  EXPECT_TRUE(loop->Status().looping);

  loop->Play(false);  // goes on, and now ends at the end
  // 700 frames of a 300-frame loop leave the cursor at frame 100, so 200 frames remain: output
  // frame 199 holds the last one, 299, and frame 200 is silent.
  out = Render(300);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[2 * 199], 299);
  EXPECT_EQ(out[2 * 200], 0);
  EXPECT_FALSE(loop->Status().playing);
  // Started at 1 so that the zeros below can only come from PositionsGet.
  uint32_t play = 1, write = 1;
  loop->PositionsGet(play, write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);
}

TEST_F(MixerTest, CursorsAdvanceByTheRenderedFrames) {
  auto same = Buffer(Format(2, 44100, 16), std::vector<uint8_t>(640000));
  auto half = Buffer(Format(2, 22050, 16), std::vector<uint8_t>(640000));
  same->Play(true);
  half->Play(true);
  Render(1000);
  uint32_t play = 0, write = 0;
  same->PositionsGet(play, write);
  EXPECT_EQ(play, 4000u);
  EXPECT_EQ(write, 4000u + 4 * AudioMixer::kStepFrames);
  // Cursors count bytes of the source. At half the output rate 1000 output frames use up 500
  // source frames of 4 bytes, and the write lead is halved likewise.
  half->PositionsGet(play, write);
  EXPECT_EQ(play, 2000u);
  EXPECT_EQ(write, 2000u + 4 * AudioMixer::kStepFrames / 2);
  // Around the end of the ring both cursors wrap, the write cursor first.
  ASSERT_TRUE(same->PositionSet(640000 - 400));
  same->PositionsGet(play, write);
  EXPECT_EQ(play, 640000u - 400);
  EXPECT_EQ(write, 4 * AudioMixer::kStepFrames - 400);
  // 150 frames are 600 bytes: 400 up to the end of the ring and 200 from its start.
  Render(150);
  same->PositionsGet(play, write);
  EXPECT_EQ(play, 200u);
  // The size itself is one past the last valid position.
  EXPECT_FALSE(same->PositionSet(640000));
}

// Counts sign changes on the left channel, with zero taken as positive. A sine gives two in each
// period, so the count measures the frequency whatever the level.
int ZeroCrossings(const std::vector<int16_t>& out) {
  int crossings = 0;
  for (size_t i = 2; i < out.size(); i += 2)
    if ((out[i - 2] < 0) != (out[i] < 0)) ++crossings;
  return crossings;
}

TEST_F(MixerTest, ResamplingKeepsFrequencyAndLength) {
  // One second of a 1 kHz tone at 22050 Hz, played once: 44100 output frames
  // with 2000 zero crossings, then silence.
  auto tone = Mono(SineTone(1000, 22050, 1, 22050, 12000), 22050);
  tone->Play(false);
  // One frame short of the full length: the source position is then 22049.5 of 22050, so the tone
  // still counts as playing. The next Render takes it over the end.
  std::vector<int16_t> out = Render(44099);
  EXPECT_NEAR(ZeroCrossings(out), 2000, 2);
  EXPECT_NEAR(Peak(out, 0), 12000, 150);
  EXPECT_TRUE(tone->Status().playing);
  out = Render(10);
  EXPECT_FALSE(tone->Status().playing);
  // The first frame is skipped because it still belongs to the tone, half a source frame before
  // its end.
  EXPECT_EQ(Peak({out.begin() + 2, out.end()}, 0), 0);

  // Linear interpolation between the frames of a slow ramp.
  auto ramp = Buffer(Format(1, 22050, 16), Bytes16({0, 100, 200, 300}));
  ramp->Play(true);
  out = Render(8);
  // Each output frame moves half a source frame. The last value lies between 300 and the 0 the
  // loop starts with again, so interpolation has to look across the wrap.
  const int16_t expected[] = {0, 50, 100, 150, 200, 250, 300, 150};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
}

TEST_F(MixerTest, FormatsAndRefusals) {
  // 8-bit is unsigned around 128; stereo keeps its sides.
  auto eight = Buffer(Format(1, 44100, 8), {192, 192, 192, 192});
  auto eightStereo = Buffer(Format(2, 44100, 8), {128, 64, 128, 64});
  eight->Play(true);
  std::vector<int16_t> out = Render(2);
  // 192 is 64 above the middle, and 64 * 256 is 16384; the 64 in the stereo buffer is as far below
  // it.
  EXPECT_EQ(out[0], 16384);
  EXPECT_EQ(out[1], 16384);
  eight->Stop();
  eightStereo->Play(true);
  out = Render(2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], -16384);
  // A new 8-bit buffer is silent, not full scale.
  auto blank = mixer_.BufferCreate(Format(1, 8000, 8), 100);
  ASSERT_TRUE(blank);
  eightStereo->Stop();
  blank->Play(true);
  EXPECT_EQ(Peak(Render(10), 0), 0);

  EXPECT_FALSE(mixer_.BufferCreate(Format(3, 44100, 16), 600));
  EXPECT_FALSE(mixer_.BufferCreate(Format(2, 44100, 24), 600));
  EXPECT_FALSE(mixer_.BufferCreate(Format(1, 99, 16), 600));
  EXPECT_FALSE(mixer_.BufferCreate(Format(1, 200001, 16), 600));
  // Everything fits but the block align, which is 2 where 16-bit stereo has 4.
  EXPECT_FALSE(mixer_.BufferCreate({2, 44100, 16, 2}, 600));
  // Two bytes are a single mono frame, too short for a buffer.
  EXPECT_FALSE(mixer_.BufferCreate(Format(1, 44100, 16), 2));
}

TEST_F(MixerTest, WriteWrapsAroundTheEnd) {
  auto ring = mixer_.BufferCreate(Format(1, 44100, 16), 8);
  const uint8_t bytes[4] = {1, 0, 2, 0};
  // Six bytes in, only one sample fits before the end: the 1 lands in frame 3 and the 2 goes round
  // to frame 0.
  ASSERT_TRUE(ring->Write(6, bytes, 4));
  ring->Play(true);
  std::vector<int16_t> out = Render(4);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[6], 1);
  // An offset equal to the size is refused even for one byte, and so is a length greater than the
  // whole ring, although wrapping as such is allowed.
  EXPECT_FALSE(ring->Write(8, bytes, 1));
  EXPECT_FALSE(ring->Write(0, bytes, 9));
}

}  // namespace

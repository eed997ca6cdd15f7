// The mixer backend: static sounds, Ogg Vorbis streams with their segments
// and loop segment, the stop of a stream that has nothing more to give, the
// blocking fade-out, sound 0, and the PlaySound backend.
#include "audio/sound_direct.h"

#include "tests/audio/sound_fixture.h"

namespace {

constexpr int16_t kLevelA = 2000, kLevelB = 6000, kLevelC = 12000;

// A tone of the given amplitude, mono 44100 Hz, frames long.
std::vector<uint8_t> ToneOgg(int16_t amplitude, uint32_t frames) {
  return OggEncode(SineTone(441, 44100, 1, frames, amplitude), 1, 44100, 0.6f);
}

// The RMS level of a sine of amplitude a.
double SineRms(int16_t a) { return a / std::sqrt(2.0); }

class StreamTest : public SoundTest {
 protected:
  static void SetUpTestSuite() {
    a_ = new std::vector<uint8_t>(ToneOgg(kLevelA, 30000));
    b_ = new std::vector<uint8_t>(ToneOgg(kLevelB, 20000));
    c_ = new std::vector<uint8_t>(ToneOgg(kLevelC, 25000));
    empty_ = new std::vector<uint8_t>(OggEncode({}, 1, 44100));
  }
  static void TearDownTestSuite() {
    for (auto* file : {a_, b_, c_, empty_}) delete file;
  }
  void SetUp() override {
    SoundTest::SetUp();
    dir.WriteFile("a.ogg", Bytes(*a_));
    dir.WriteFile("b.ogg", Bytes(*b_));
    dir.WriteFile("c.ogg", Bytes(*c_));
    dir.WriteFile("empty.ogg", Bytes(*empty_));
  }

  // The segment heard in each window of the output, by its level, against
  // where the segments should be: windows of 256 frames away from the joins.
  static void ExpectSegments(const std::vector<int16_t>& out, const std::vector<std::pair<uint32_t, int16_t>>& plan,
                             uint32_t until) {
    uint32_t at = 0;
    for (size_t i = 0; at < until; i = (i + 1) % plan.size()) {
      const auto [frames, level] = plan[i];
      for (uint32_t w = at + 512; w + 768 < at + frames && w + 256 < until; w += 2048)
        ASSERT_NEAR(LeftRms(out, w, w + 256), SineRms(level), SineRms(level) * 0.15) << "frame " << w;
      // Just before and just after each join.
      if (at > 0 && at + 300 < until) {
        ASSERT_NEAR(LeftRms(out, at + 40, at + 296), SineRms(level), SineRms(level) * 0.2) << "join at " << at;
      }
      at += frames;
    }
  }

  static std::vector<uint8_t>*a_, *b_, *c_, *empty_;
};

std::vector<uint8_t>*StreamTest::a_, *StreamTest::b_, *StreamTest::c_, *StreamTest::empty_;

TEST_F(StreamTest, LoopingStreamGoesBackToItsLoopSegment) {
  SoundObject* s = SoundChannelTableCreate(table, 5);
  ASSERT_TRUE(s->OpenStream("a.ogg\tb.ogg\tc.ogg", 1));
  ASSERT_TRUE(s->Play(true));
  EXPECT_EQ(s->GetStatus(), kSoundPlayingLooped);
  // Far past the first half of the ring: A once, then B and C for ever.
  const uint32_t frames = 400000;
  const std::vector<int16_t> out = RenderStreaming(frames);
  ExpectSegments(out, {{30000, kLevelA}, {20000, kLevelB}, {25000, kLevelC}}, 30000);
  std::vector<int16_t> rest(out.begin() + 2 * 30000, out.end());
  ExpectSegments(rest, {{20000, kLevelB}, {25000, kLevelC}}, frames - 30000);
}

TEST_F(StreamTest, LoopSegmentZeroRepeatsTheWholeList) {
  SoundObject* s = SoundChannelTableCreate(table, 5);
  ASSERT_TRUE(s->OpenStream("a.ogg\tb.ogg", 0));
  s->Play(true);
  const std::vector<int16_t> out = RenderStreaming(360000);
  ExpectSegments(out, {{30000, kLevelA}, {20000, kLevelB}}, 360000);
}

TEST_F(StreamTest, OnceStreamEndsAndPlaysWholeAgain) {
  SoundObject* s = SoundChannelTableCreate(table, 5);
  ASSERT_TRUE(s->OpenStream("a.ogg", 0));
  s->Play(false);
  EXPECT_EQ(s->GetStatus(), kSoundPlayingOnce);
  std::vector<int16_t> out = RenderStreaming(30000);
  ExpectSegments(out, {{30000, kLevelA}}, 30000);
  // The rest of its half and the next half are silence; the stream stops
  // soon after play has entered the silent half.
  out = RenderStreaming(kStreamHalfBytes / 2 - 30000);
  EXPECT_LT(LeftRms(out, 100, out.size() / 2), 2);
  EXPECT_EQ(s->GetStatus(), kSoundPlayingOnce);
  RenderStreaming(4410 * 2);
  EXPECT_EQ(s->GetStatus(), kSoundNotPlaying);
  EXPECT_FALSE(s->playing);  // the stream stopped itself

  // Played again it is heard to its end.
  s->Play(false);
  out = RenderStreaming(30000);
  ExpectSegments(out, {{30000, kLevelA}}, 30000);
  EXPECT_NEAR(LeftRms(out, 28000, 29500), SineRms(kLevelA), SineRms(kLevelA) * 0.15);
}

TEST_F(StreamTest, LoopingStreamWithoutDataStops) {
  for (const char* name : {"a.ogg\tmissing.ogg", "a.ogg\tempty.ogg", "empty.ogg"}) {
    SCOPED_TRACE(name);
    SoundObject* s = SoundChannelTableCreate(table, 6);
    ASSERT_TRUE(s->OpenStream(name, 1));
    ASSERT_TRUE(s->Play(true));  // returns: the refill does not spin
    RenderStreaming(kStreamBufferBytes / 2 + 20000);
    EXPECT_EQ(s->GetStatus(), kSoundNotPlaying);
    SoundChannelTableDelete(table, 6);
  }
  // A name whose first file is not Ogg is no stream.
  dir.WriteFile("x.wav", Wave16(Constant(1, 100), 1, 44100));
  SoundObject* s = SoundChannelTableCreate(table, 7);
  EXPECT_FALSE(s->OpenStream("x.wav", 0));
  EXPECT_FALSE(s->OpenStream("missing.ogg", 0));
}

TEST_F(StreamTest, StopDoesNotRewindAndTheStreamThreadStaysOut) {
  SoundObject* s = SoundChannelTableCreate(table, 5);
  ASSERT_TRUE(s->OpenStream("a.ogg\tb.ogg", 0));
  s->Play(true);
  RenderStreaming(10000);
  s->Stop();
  EXPECT_EQ(s->GetStatus(), kSoundNotPlaying);
  EXPECT_FALSE(s->playing);
  EXPECT_EQ(LeftRms(RenderStreaming(4410), 0, 4410), 0);
  {
    std::lock_guard<std::recursive_mutex> hold(gSoundStreamThread.lock);
    EXPECT_TRUE(gSoundStreamThread.active.empty() && gSoundStreamThread.pending.empty());
  }
  // A deleted stream leaves no entry behind either.
  s->Play(true);
  SoundChannelTableDelete(table, 5);
  SoundStreamPass();
  std::lock_guard<std::recursive_mutex> hold(gSoundStreamThread.lock);
  EXPECT_TRUE(gSoundStreamThread.active.empty() && gSoundStreamThread.pending.empty());
}

TEST_F(StreamTest, StaticSoundFromSeveralFilesIsOneBufferInTheLastFormat) {
  dir.WriteFile("x.wav", Wave16(Constant(3000, 1001), 1, 22050));
  dir.WriteFile("notes.txt", "neither");
  SoundObject* s = SoundChannelTableCreate(table, 3);
  s->Load("x.wav\tnotes.txt\ta.ogg");
  auto* direct = static_cast<SoundObjectDirectSound*>(s);
  ASSERT_TRUE(direct->buffer);
  EXPECT_EQ(direct->data.size(), 2002u + 60000u);
  EXPECT_EQ(direct->format.samplesPerSecond, 44100u);
  EXPECT_EQ(direct->buffer->Size(), 62002u);
  // Heard as one sound: the WAVE's samples at the Ogg's rate, then the tone.
  s->Play(false);
  const std::vector<int16_t> out = Render(32000);
  EXPECT_EQ(out[2 * 500], 3000);
  EXPECT_NEAR(LeftRms(out, 2000, 30000), SineRms(kLevelA), SineRms(kLevelA) * 0.15);
  EXPECT_EQ(s->GetStatus(), kSoundNotPlaying);
}

TEST_F(StreamTest, StaticSoundStatusStopAndResume) {
  dir.WriteFile("ramp.wav", Wave16([] {
                  std::vector<int16_t> v(1000);
                  for (int i = 0; i < 1000; ++i) v[i] = static_cast<int16_t>(i);
                  return v;
                }(),
                                   1, 44100));
  SoundObject* s = SoundChannelTableCreate(table, 3);
  s->Load("ramp.wav");
  EXPECT_EQ(s->GetStatus(), kSoundNotPlaying);
  s->Play(true);
  EXPECT_EQ(s->GetStatus(), kSoundPlayingLooped);
  EXPECT_EQ(Render(300)[2 * 299], 299);
  s->Stop();
  EXPECT_EQ(s->GetStatus(), kSoundNotPlaying);
  s->Play(false);
  EXPECT_EQ(s->GetStatus(), kSoundPlayingOnce);
  EXPECT_EQ(Render(1)[0], 300);  // goes on where it stopped
  Render(700);
  EXPECT_EQ(s->GetStatus(), kSoundNotPlaying);
  EXPECT_TRUE(s->playing);
  s->Play(false);
  EXPECT_EQ(Render(1)[0], 0);  // a finished sound starts again
  // A file that is not there plays nothing, and says so to nobody.
  SoundObject* missing = SoundChannelTableCreate(table, 4);
  missing->Load("missing.wav");
  EXPECT_TRUE(missing->Play(false));
  EXPECT_EQ(missing->GetStatus(), kSoundNotPlaying);
}

TEST_F(StreamTest, StopToFadeWaitsForTheFadeTickThenStops) {
  dir.WriteFile("dc.wav", Wave16(Constant(10000, 44100), 1, 44100));
  SoundObject* s = SoundChannelTableCreate(table, 3);
  s->Load("dc.wav");
  s->Play(true);
  const uint32_t start = ClockMs();
  EXPECT_TRUE(s->StopToFade(300));
  const uint32_t took = ClockMs() - start;
  EXPECT_GE(took, 300u);
  EXPECT_LE(took, 400u);
  EXPECT_FALSE(s->playing);
  EXPECT_EQ(s->volume, 0);
  EXPECT_EQ(Render(1)[0], 0);

  // Without a fade tick the wait gives up after the fade and a second more.
  s->volume = 1000;
  s->Play(true);
  gSoundWaitSleep = ClockSleep;
  const uint32_t again = ClockMs();
  EXPECT_TRUE(s->StopToFade(300));
  EXPECT_EQ(ClockMs() - again, 1300u);
  EXPECT_FALSE(s->playing);
  EXPECT_EQ(Render(1)[0], 0);
  EXPECT_EQ(s->fadeStep, 0);

  // FadeOutHold keeps the playing flag and puts the volume aside.
  gSoundWaitSleep = TickingSleep;
  s->volume = 800;
  s->Play(true);
  EXPECT_TRUE(s->FadeOutHold());
  EXPECT_TRUE(s->playing);
  EXPECT_EQ(s->volume, 0);
  EXPECT_EQ(s->savedVolume, 800);
  EXPECT_EQ(s->GetStatus(), kSoundNotPlaying);
}

TEST_F(StreamTest, SoundZeroOfTheMixerBackendOnlyStopsPlaySound) {
  dir.WriteFile("dc.wav", Wave16(Constant(10000, 44100), 1, 44100));
  SoundObject* zero = SoundChannelTableCreate(table, 0);
  EXPECT_FALSE(zero->OpenStream("a.ogg", 0));
  EXPECT_TRUE(zero->Load("dc.wav"));
  EXPECT_TRUE(zero->Play(false));
  EXPECT_TRUE(zero->playing);
  EXPECT_TRUE(zero->SetVolume(10));
  EXPECT_EQ(Render(1)[0], 0);
  const std::string file = dir.ReadFile("dc.wav");
  ASSERT_TRUE(PlaySoundMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size(), true));
  EXPECT_EQ(Render(1)[0], 10000);  // another source's sound
  EXPECT_TRUE(zero->Stop());
  EXPECT_FALSE(zero->playing);
  EXPECT_EQ(Render(1)[0], 0);
}

class PlaySoundTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    gSoundMode = kSoundModePlaySound;
    dir.WriteFile("dc.wav", Wave16(Constant(10000, 4410), 1, 44100));
  }
};

TEST_F(PlaySoundTest, OnlySoundZeroPlays) {
  SoundObject* three = SoundChannelTableCreate(table, 3);
  EXPECT_FALSE(three->Load("dc.wav"));
  EXPECT_EQ(three->name, "dc.wav");
  EXPECT_FALSE(three->Play(true));
  EXPECT_TRUE(three->playing);
  EXPECT_EQ(Render(1)[0], 0);

  SoundObject* zero = SoundChannelTableCreate(table, 0);
  EXPECT_TRUE(zero->Load("dc.wav"));
  EXPECT_TRUE(zero->Play(true));
  EXPECT_EQ(zero->GetStatus(), kSoundNotPlaying);  // so a wait for its end returns at once
  EXPECT_FALSE(zero->SetVolume(100));
  EXPECT_EQ(zero->volume, 100);
  const std::vector<int16_t> looped = Render(4410 * 2 + 5);
  EXPECT_EQ(looped[2 * (4410 + 3)], 10000);  // looped, at full volume
  EXPECT_TRUE(zero->Stop());
  EXPECT_FALSE(zero->playing);
  EXPECT_EQ(Render(1)[0], 0);
  EXPECT_FALSE(three->Stop());

  // From an Ogg file through the WAVE image made of it, once.
  EXPECT_TRUE(zero->Load("a.ogg"));
  ASSERT_GE(zero->data.size(), kOggWaveHeaderBytes);
  EXPECT_EQ(Bytes(zero->data).substr(0, 4), "RIFF");
  zero->Play(false);
  const std::vector<int16_t> tone = Render(31000);
  EXPECT_NEAR(LeftRms(tone, 1000, 29000), SineRms(kLevelA), SineRms(kLevelA) * 0.15);
  EXPECT_EQ(LeftRms(tone, 30100, 31000), 0);
  // A fade to silence is a stop here.
  zero->Play(true);
  EXPECT_TRUE(zero->StopToFade(1000));
  EXPECT_EQ(Render(1)[0], 0);
  // Nothing at all without a sound output.
  SoundOutputSet(nullptr);
  gDirectSound = nullptr;
  zero->Load("dc.wav");
  EXPECT_TRUE(zero->Play(false));
  SoundOutputSet(AudioOutputOpenManual());
}

}  // namespace

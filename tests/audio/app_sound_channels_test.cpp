// The session pause and resume of the application window over the channel
// table: every playing sound fades out in one wait, the looping ones come
// back at their volume, the others stay stopped.
#include "audio/app_sound_channels.h"

#include "shell/app_window.h"
#include "tests/audio/sound_fixture.h"

namespace {

class SessionSoundsTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    previous_ = AppSoundSystemSet(&channels_);
    gSessionPaused = 0;
    dir.WriteFile("dc.wav", Wave16(Constant(10000, 44100 * 4), 1, 44100));
  }
  void TearDown() override {
    AppSoundSystemSet(previous_);
    AppSettingsDestroy();
    SoundTest::TearDown();
  }
  SoundObject* Playing(int32_t id, bool looped, int32_t volume) {
    SoundObject* s = Loaded(id, "dc.wav");
    s->volume = volume;
    s->Play(looped);
    return s;
  }

  AppSoundChannels channels_{table};
  AppSoundSystem* previous_ = nullptr;
};

TEST_F(SessionSoundsTest, PauseFadesEverythingOutAndResumeRestoresTheLoops) {
  SoundObject* music = Playing(1, true, 700);
  SoundObject* voice = Playing(2, false, 1000);
  SoundObject* idle = Loaded(3, "dc.wav");
  SoundObject* silenced = Playing(4, true, 1000);
  gAppSettings->gSilencedSoundIds = {-1, 4};
  const int16_t before = Render(1)[0];
  EXPECT_GT(before, 10000);

  const uint32_t start = ClockMs();
  SessionPlaybackPause();
  // One wait of about the fade's second for all of them.
  EXPECT_GE(ClockMs() - start, 1000u);
  EXPECT_LE(ClockMs() - start, 1200u);
  EXPECT_EQ(Render(1)[0], 0);
  EXPECT_TRUE(music->playing);
  EXPECT_EQ(music->volume, 0);
  EXPECT_EQ(music->savedVolume, 700);
  EXPECT_FALSE(voice->playing);
  EXPECT_TRUE(silenced->playing);
  EXPECT_EQ(idle->GetStatus(), kSoundNotPlaying);

  SessionPlaybackResume();
  EXPECT_EQ(music->volume, 700);
  EXPECT_EQ(music->GetStatus(), kSoundPlayingLooped);
  // 700 in the linear mapping is -3000: a gain of 0.0316.
  EXPECT_NEAR(Render(1)[0], 316, 2);
  EXPECT_EQ(voice->GetStatus(), kSoundNotPlaying);
  EXPECT_FALSE(voice->playing);
  EXPECT_TRUE(silenced->playing);
  EXPECT_EQ(silenced->GetStatus(), kSoundNotPlaying);
  EXPECT_FALSE(idle->playing);
}

TEST_F(SessionSoundsTest, SoundsDeletedDuringThePauseAreLeftAlone) {
  Playing(1, true, 1000);
  Playing(2, false, 1000);
  channels_.FadeOutHoldStart(1, 1000);
  channels_.StopToFadeStart(2, 1000);
  SoundChannelTableDelete(table, 2);
  channels_.StopToFadeStart(99, 1000);
  const uint32_t start = ClockMs();
  channels_.FadesWait({1, 2, 99});
  EXPECT_LE(ClockMs() - start, 1100u);
  AppSoundState state;
  EXPECT_FALSE(channels_.SoundStateGet(2, state));
  ASSERT_TRUE(channels_.SoundStateGet(1, state));
  EXPECT_TRUE(state.playing && state.looping);
  EXPECT_EQ(channels_.SoundNumbers(), (std::vector<int32_t>{1}));
}

}  // namespace

// The channel table on the mixer backend: group volumes and mutes through the
// buffers' attenuation, the group fade and mute machine, sound fades with
// their end actions, ducking while a voice plays, the reaper and the
// one-shot ring.
#include "audio/sound_channel_table.h"

#include "tests/audio/sound_fixture.h"

namespace {

// One second of a constant level, mono 44100 Hz.
const std::string kDc = Wave16(Constant(10000, 44100), 1, 44100);

class ChannelTableTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    dir.WriteFile("dc.wav", kDc);
    dir.WriteFile("short.wav", Wave16(Constant(10000, 4410), 1, 44100));
  }
  int16_t Level() { return Render(1)[0]; }
};

TEST_F(ChannelTableTest, GroupVolumesAndMutesMultiply) {
  SoundGroupSet(table, 0, 99, 1);  // either order
  SoundGroupSet(table, 1, 50, 60);
  SoundGroupVolumeSet(table, 0, 500);
  SoundGroupVolumeSet(table, 1, 500);
  SoundGroupSet(table, 2, 300, 300);
  SoundGroupVolumeSet(table, 2, -200);
  struct Case {
    int32_t id;
    int32_t own;
    int32_t effective;
  };
  for (const Case& c : {Case{55, 1000, 250}, Case{10, 1000, 500}, Case{100, 1000, 1000}, Case{55, 400, 100},
                        Case{0, 1000, 1000}, Case{300, 1000, -200}, Case{100, -5, -5}}) {
    SoundObject* s = SoundChannelTableCreate(table, c.id);
    EXPECT_EQ(SoundEffectiveVolume(*s, c.own), c.effective) << c.id << " at " << c.own;
    SoundChannelTableDelete(table, c.id);
  }
  // A group (0, 0) holds nothing, not even sound 0.
  EXPECT_FALSE(SoundGroupContains(table, 0, 5));

  // Through the buffer: 250 in the logarithmic mapping is -2006, a gain of 0.0993.
  gSoundVolumeLog = 1;
  SoundObject* s = Loaded(55, "dc.wav");
  s->Play(true);
  EXPECT_NEAR(Level(), 993, 2);
  SoundGroupSilentSet(table, 1, 1);
  SoundChannelTableApplyVolumes(table);
  EXPECT_EQ(Level(), 0);
  SoundGroupSilentSet(table, 1, 0);
  SoundGroupVolumeSet(table, 0, 1000);
  SoundChannelTableApplyVolumes(table);
  EXPECT_NEAR(Level(), 3151, 3);  // 500: -1003
  // A negative volume is silence.
  s->SetVolume(-20);
  EXPECT_EQ(Level(), 0);
}

TEST_F(ChannelTableTest, AttenuationOfEffectiveVolumes) {
  struct Case {
    int32_t effective;
    int32_t logarithmic;
    int32_t linear;
  };
  for (const Case& c : {Case{1000, 0, 0}, Case{999, -1, -10}, Case{500, -1003, -5000}, Case{100, -3333, -9000},
                        Case{1, -10000, -9990}, Case{0, -10000, -10000}, Case{-7, -10000, -10000}}) {
    gSoundVolumeLog = 1;
    EXPECT_EQ(SoundVolumeAttenuation(c.effective), c.logarithmic) << c.effective;
    gSoundVolumeLog = 0;
    EXPECT_EQ(SoundVolumeAttenuation(c.effective), c.linear) << c.effective;
  }
  // Above full volume the buffer refuses and keeps what it had.
  SoundObject* s = Loaded(1, "dc.wav");
  s->Play(true);
  s->SetVolume(500);
  const int16_t half = Level();
  s->SetVolume(1200);
  EXPECT_EQ(Level(), half);
}

TEST_F(ChannelTableTest, GroupFadesAndMutes) {
  const int g = 3;
  // Muting at once during a fade toward 800 keeps 800 for the unmute.
  SoundGroupVolumeSet(table, g, 200);
  SoundGroupVolumeSetToFade(table, g, 800, 1000);
  SoundChannelTableCreate(table, 1);  // registers the table with the tick
  Tick(300);
  EXPECT_GT(SoundGroupVolumeGet(table, g), 200);
  SoundGroupSilentSet(table, g, 1);
  EXPECT_EQ(SoundGroupSilentGet(table, g), 1);
  EXPECT_EQ(SoundGroupVolumeGet(table, g), 800);
  SoundGroupSilentSet(table, g, 0);
  EXPECT_EQ(SoundGroupVolumeGet(table, g), 800);

  // Mute over 1000 ms, then unmute over 500 ms: from silence up again.
  SoundGroupVolumeSet(table, g, 1000);
  EXPECT_EQ(SoundGroupSilentSetToFade(table, g, 1, 1000), 1);
  Tick(500);
  EXPECT_NEAR(SoundGroupVolumeGet(table, g), 500, 10);
  EXPECT_EQ(SoundGroupSilentGet(table, g), 0);
  Tick(520);
  EXPECT_EQ(SoundGroupSilentGet(table, g), 1);
  EXPECT_EQ(SoundGroupVolumeGet(table, g), 1000);
  EXPECT_EQ(SoundGroupSilentSetToFade(table, g, 0, 500), 0);
  EXPECT_EQ(SoundGroupSilentGet(table, g), 0);
  EXPECT_EQ(SoundGroupVolumeGet(table, g), 0);
  Tick(250);
  EXPECT_NEAR(SoundGroupVolumeGet(table, g), 500, 10);
  Tick(270);
  EXPECT_EQ(SoundGroupVolumeGet(table, g), 1000);

  // A volume set during a fade toward mute leaves the group muted.
  SoundGroupSilentSetToFade(table, g, 1, 1000);
  Tick(100);
  SoundGroupVolumeSet(table, g, 600);
  EXPECT_EQ(SoundGroupSilentGet(table, g), 1);
  EXPECT_EQ(SoundGroupVolumeGet(table, g), 600);
  SoundGroupSilentSet(table, g, 0);

  // Durations of 0 or less end at the next tick, at the target.
  for (int32_t ms : {0, -40}) {
    SoundGroupVolumeSet(table, g, 100);
    SoundGroupVolumeSetToFade(table, g, 700, ms);
    SoundTickRegistryTick(0);
    EXPECT_EQ(SoundGroupVolumeGet(table, g), 700) << ms;
    SoundGroupVolumeSetToFade(table, g, 700, ms);  // no change at all
    SoundTickRegistryTick(0);
    EXPECT_EQ(SoundGroupVolumeGet(table, g), 700) << ms;
    EXPECT_EQ(table.groupFadeStep[g], 0);
    SoundGroupSilentSetToFade(table, g, 1, ms);
    SoundTickRegistryTick(0);
    EXPECT_EQ(SoundGroupSilentGet(table, g), 1) << ms;
    EXPECT_EQ(SoundGroupVolumeGet(table, g), 700) << ms;
    SoundGroupSilentSet(table, g, 0);
  }

  // Indices outside 0..33 change nothing.
  EXPECT_FALSE(SoundGroupSet(table, 34, 1, 2));
  EXPECT_EQ(SoundGroupVolumeSet(table, -1, 5), 1000);
  EXPECT_EQ(SoundGroupVolumeGet(table, 34), 1000);
  EXPECT_EQ(SoundGroupSilentSet(table, 34, 1), 0);
  EXPECT_EQ(SoundGroupAutomodeSkipSet(table, 40, 6), 0u);
  EXPECT_EQ(SoundGroupSilentSetToFade(table, 34, 1, 10), 0);
}

TEST_F(ChannelTableTest, GroupFlags) {
  SoundGroupSet(table, 0, 10, 19);
  SoundGroupSet(table, 1, 20, 29);
  SoundGroupSet(table, 2, 30, 39);
  SoundGroupAutomodeSkipSet(table, 0, 1);
  SoundGroupAutomodeSkipSet(table, 1, 3);
  SoundGroupAutomodeSkipSet(table, 2, 6);
  EXPECT_TRUE(SoundGroupAutoModeCheck(table, 15) && SoundGroupSkipModeCheck(table, 15));
  EXPECT_TRUE(!SoundGroupAutoModeCheck(table, 25) && SoundGroupSkipModeCheck(table, 25));
  EXPECT_TRUE(SoundGroupAutoModeCheck(table, 35) && SoundGroupSkipModeCheck(table, 35));
  EXPECT_FALSE(SoundGroupAutoModeCheck(table, 45) || SoundGroupSkipModeCheck(table, 45));
}

TEST_F(ChannelTableTest, SoundFadeToSilenceOnTimeThenDeletedAtTheNextCreate) {
  gSoundVolumeLog = 1;
  SoundObject* s = Loaded(7, "dc.wav");
  s->Play(true);
  EXPECT_EQ(Level(), 10000);
  SoundFadeStart(*s, 0, SoundFadeStep(-1000, 500), false, true);
  Tick(250);
  EXPECT_EQ(s->volume, 500);
  EXPECT_NEAR(Level(), 3151, 3);
  Tick(240);
  EXPECT_EQ(s->volume, 20);
  EXPECT_GT(Level(), 0);
  Tick(10);
  EXPECT_EQ(s->volume, 0);
  EXPECT_EQ(Level(), 0);
  Tick(10);
  EXPECT_FALSE(s->playing);
  EXPECT_EQ(s->GetStatus(), kSoundNotPlaying);
  EXPECT_EQ(SoundChannelTableFind(table, 7), s);  // kept until a create reaps
  SoundChannelTableCreate(table, 8);
  EXPECT_EQ(SoundChannelTableFind(table, 7), nullptr);

  // A fade with stop at its end stops, and the sound stays; a fade of 0 ms
  // ends at the next tick.
  s = Loaded(9, "dc.wav");
  s->Play(true);
  SoundFadeStart(*s, 0, SoundFadeStep(-1000, 0), true, false);
  Tick(10);
  EXPECT_EQ(s->volume, 0);
  EXPECT_FALSE(s->playing);
  SoundChannelTableCreate(table, 10);
  EXPECT_EQ(SoundChannelTableFind(table, 9), s);
}

TEST_F(ChannelTableTest, ListIsSortedByNumber) {
  for (int32_t id : {5, 1, 9, 3}) SoundChannelTableCreate(table, id);
  std::vector<int32_t> order;
  for (SoundObject* s = table.head; s; s = s->next) order.push_back(s->id);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 5, 9}));
  EXPECT_EQ(table.tail->id, 9);
  SoundChannelTableDelete(table, 5);
  SoundChannelTableDelete(table, 42);
  order.clear();
  for (SoundObject* s = table.tail; s; s = s->previous) order.push_back(s->id);
  EXPECT_EQ(order, (std::vector<int32_t>{9, 3, 1}));
}

TEST_F(ChannelTableTest, VoicesDuckTheRestrainTargets) {
  SoundGroupSet(table, 0, 100, 199);  // voices
  SoundGroupSet(table, 2, 10, 19);    // music
  const int32_t history[] = {0};
  HistorySoundGroupSet(table, history, 1);
  SoundGroupRestrainTargetSet(table, 300, 2, kSoundGroupNone);
  SoundObject* music = Loaded(10, "dc.wav");
  music->Play(true);
  SoundObject* voice = Loaded(100, "dc.wav");
  voice->Play(false);
  Tick(100);
  EXPECT_NEAR(SoundGroupVolumeGet(table, 2), 650, 40);
  Tick(150);
  EXPECT_EQ(SoundGroupVolumeGet(table, 2), 300);
  // The ducked volume reaches the music's buffer.
  voice->Stop();
  // The voice has stopped: back to 1000 over 500 ms.
  Tick(250);
  EXPECT_NEAR(SoundGroupVolumeGet(table, 2), 650, 40);
  Tick(300);
  EXPECT_EQ(SoundGroupVolumeGet(table, 2), 1000);

  // A looping voice does not duck, nor one that has played to its end.
  voice->Play(true);
  Tick(100);
  EXPECT_EQ(SoundGroupVolumeGet(table, 2), 1000);
  voice->Stop();
  voice->Play(false);
  Render(44100);
  EXPECT_TRUE(voice->playing);
  Tick(100);
  EXPECT_EQ(SoundGroupVolumeGet(table, 2), 1000);

  // A group fade that runs is left to end first.
  SoundGroupVolumeSetToFade(table, 2, 600, 1000);
  voice->Play(false);
  Tick(500);
  EXPECT_NEAR(SoundGroupVolumeGet(table, 2), 800, 20);
  Tick(510);
  EXPECT_EQ(SoundGroupVolumeGet(table, 2), 600);
  Tick(300);
  EXPECT_EQ(SoundGroupVolumeGet(table, 2), 300);
}

TEST_F(ChannelTableTest, ReaperFreesFinishedSounds) {
  SoundObject* done = Loaded(1, "short.wav");
  done->deleteWhenFinished = true;
  done->Play(false);
  SoundObject* going = Loaded(2, "dc.wav");
  going->deleteWhenFinished = true;
  going->Play(false);
  SoundChannelTableCreate(table, 3);
  EXPECT_EQ(SoundChannelTableFind(table, 1), done);  // still playing
  Render(4410 + 10);
  SoundChannelTableCreate(table, 4);
  EXPECT_EQ(SoundChannelTableFind(table, 1), nullptr);
  EXPECT_EQ(SoundChannelTableFind(table, 2), going);
}

TEST_F(ChannelTableTest, OneShotRingOfTenWithTheSourcesGroups) {
  dir.WriteFile("low.wav", Wave16(Constant(100, 44100), 1, 44100));
  SoundObject* first = Loaded(1, "dc.wav");
  SoundObject* other = Loaded(2, "low.wav");
  SoundPlayOneShot(*first);
  for (int i = 0; i < 9; ++i) SoundPlayOneShot(*other);
  EXPECT_EQ(Level(), 10000 + 900);
  // The eleventh takes the first slot and cuts its sound off.
  SoundPlayOneShot(*other);
  EXPECT_EQ(Level(), 1000);
  // The ring sounds at the volume of the source's groups, mute included.
  SoundGroupSet(table, 0, 2, 2);
  SoundGroupSilentSet(table, 0, 1);
  SoundPlayOneShot(*other);
  EXPECT_EQ(Level(), 900);
  SoundChannelTableClear(table);
  EXPECT_EQ(Level(), 0);
}

}  // namespace

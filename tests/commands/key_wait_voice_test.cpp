// The key wait and the voices, on the manual sink and the virtual clock:
// auto mode waits while a voice plays and then the auto speed; a wait that
// ends stops or fades the voices that do not loop, except the sounds of the
// standing controls and unless the key-in stop setting keeps them.
#include <gtest/gtest.h>

#include <string>

#include "tests/commands/key_wait_fixture.h"
#include "tests/commands/manual_sound.h"

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

// Sounds 1 to 9 are voices.
constexpr char kVoices[] = "SoundGroupSet(0, 1, 9)\nSoundGroupAutomodeSkipSet(0, 4)\n";

class KeyWaitVoiceTest : public KeyWaitTest {
 protected:
  void SetUp() override {
    KeyWaitTest::SetUp();
    ManualSoundStart();
    Write("voice.wav", LevelWave(8000, 3000));
  }
  void TearDown() override {
    ManualSoundStop(engine());
    KeyWaitTest::TearDown();
  }

  int32_t Status(int32_t id) {
    Hold hold(gSoundLock);
    SoundObject* s = SoundChannelTableFind(engine().soundChannels, id);
    return s != nullptr ? s->GetStatus() : -1;
  }
};

TEST_F(KeyWaitVoiceTest, AutoModeWaitsForTheVoiceAndThenTheAutoSpeed) {
  uint32_t stopBefore = 0, stopAfter = 0;
  RunSteps(std::string(kVoices) +
               "AutoSpeedSet(1000)\nAutoModeSet()\nSoundPlay(1, \"voice.wav\")\nTimerStart(0)\nKeyWait()\n"
               "Flag[1] = TimerGet(0)\n",
           {{[&] { return Waiting() && ClockMs() - gAppSettings->gTimers[0] > 5000; },
             [&] {
               // Nothing renders the voice: it plays until it is stopped here.
               stopBefore = ClockMs();
               {
                 Hold hold(gSoundLock);
                 SoundChannelTableFind(engine().soundChannels, 1)->Stop();
               }
               stopAfter = ClockMs();
             }}});
  ASSERT_NE(stopBefore, 0u);
  const uint32_t end = gAppSettings->gTimers[0] + static_cast<uint32_t>(Flag(1));
  EXPECT_GE(end, stopBefore + 1000);
  EXPECT_LE(end, stopAfter + 1000 + 100 + 10);
  EXPECT_EQ(Settings().gAutoMode, 1);
}

TEST_F(KeyWaitVoiceTest, TheEndOfTheWaitStopsOrFadesTheVoices) {
  struct Case {
    const char* name;
    std::string setup;
    bool controlHitSound;  // the skip control's hit sound is the voice
    int32_t skipKind;
    bool skipMode;
    int32_t voiceAfter;  // status of sound 1 after the wait
    bool faded;          // the end waited for a fade
  };
  const std::vector<Case> cases = {
      {"a click fades the voice", "", false, 0, false, kSoundNotPlaying, true},
      {"a skipped wait stops it at once", "", false, 1, true, kSoundNotPlaying, false},
      {"the key-in stop setting off keeps it", "DefaultKeyinSoundStopSet(0)\n", false, 0, false, kSoundPlayingOnce,
       false},
      {"the hit sound of a control is kept", "", true, 0, false, kSoundPlayingOnce, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().gSkipMode = c.skipMode ? 1 : 0;
    Settings().gVoicesKeptOnKey = 0;
    engine().fixedAreas[kAreaSkip] = AreaDefinition{};
    if (c.controlHitSound) {
      AreaDefinition& skip = engine().fixedAreas[kAreaSkip];
      skip.enabled = 1;
      skip.layer = 10;
      skip.right = skip.bottom = 5;
      skip.spriteLayer = skip.normalCharacter = skip.focusedCharacter = skip.disabledCharacter = -1;
      skip.focusSound = skip.disabledSound = -1;
      skip.hitSound = 1;
    }
    RunSteps(std::string(kVoices) + c.setup + "SoundPlay(1, \"voice.wav\")\nTimerStart(0)\nKeyWait()\n"
                                            "Flag[1] = TimerGet(0)\n",
             {{[&] { return Waiting(); }, [&] { Click(100, 100); }}}, c.skipKind);
    EXPECT_EQ(Status(1), c.voiceAfter);
    if (c.faded) {
      EXPECT_GE(Flag(1), 100);
    } else if (c.skipMode) {
      EXPECT_EQ(Flag(1), 0);
    }
    SoundChannelTableClear(engine().soundChannels);
  }
  Settings().gSkipMode = 0;
}

}  // namespace

// The sound commands run from scripts on the manual sink and the virtual
// clock: the rules of SoundPlay (voice cut, skipping, silenced numbers, the
// replaced sound's fade, voice names), the stops and how long they block,
// the status values, SoundPlayWait ending on a click, the silenced list and
// the group commands with bad groups.
#include "commands/sound_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/sound_channel_table.h"
#include "audio/sound_direct.h"
#include "audio/sound_output.h"
#include "audio/sound_system.h"
#include "audio/sound_tick_thread.h"
#include "script/interpreter_inputs.h"
#include "script/script_engine.h"
#include "tests/audio/wave_build.h"
#include "tests/commands/commands_fixture.h"
#include "tests/commands/manual_sound.h"

namespace {

// As TickingSleep, with the sound of the time slept rendered, and paced so
// that the window's input reaches the game thread while it sleeps.
void RenderingSleep(uint32_t ms) {
  for (uint32_t t = 0; t < ms; t += kSoundTickPeriodMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gSoundOutput->Manual()->Render(441);
    ClockAdvance(kSoundTickPeriodMs);
    SoundTickRegistryTick(kSoundTickPeriodMs);
  }
}

class SoundCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    ManualSoundStart();
    // Clicks in the game window reach the script's waits.
    ScriptInputRecordSet(&gGameWindow->input);
    gAppSettings->gSilencedSoundIds.clear();
    gAppSettings->gSkipMode = 0;
    gAppSettings->gAlreadySkipMode = 0;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) Write(name, LevelWave(8000, 3000));
    Write("short.wav", LevelWave(8000, 200));
  }
  void TearDown() override {
    ManualSoundStop(engine());
    gAppSettings->gSkipMode = 0;
    CommandsTest::TearDown();
  }

  void Run(const std::string& text, int32_t skipKind = 0) { RunOnGameThread(text, [] {}, skipKind); }

  SoundObject* Sound(int32_t id) {
    std::lock_guard lock(gSoundLock);
    return SoundChannelTableFind(engine().soundChannels, id);
  }
};

TEST_F(SoundCommandsTest, PlayRules) {
  // Group 0 holds 10..19: skipped while skipping, and a voice group of the history.
  struct Case {
    const char* name;
    bool silenced;
    uint8_t skipMode;
    int32_t skipKind;
    bool played;
  } cases[] = {
      {"plain", false, 0, 1, true},
      {"silenced", true, 0, 1, false},
      {"skipping", false, 1, 1, false},
      {"skipping in a frame that does not skip", false, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gAppSettings->gSilencedSoundIds = c.silenced ? std::vector<int32_t>{-1, 12} : std::vector<int32_t>{};
    gAppSettings->gSkipMode = c.skipMode;
    engine().currentVoiceNames.clear();
    engine().historySoundGroups[0] = 0;
    engine().historySoundGroupCount = 1;
    Run("SoundGroupSet(0, 10, 19)\nSoundGroupAutomodeSkipSet(0, 2)\n"
        "SoundPlay(12, \"a.wav\")\nFlag[0] = SoundPlayCheck(12)",
        c.skipKind);
    EXPECT_EQ(Flag(0), c.played ? 1 : 0);
    ASSERT_NE(Sound(12), nullptr);
    EXPECT_EQ(Sound(12)->name, "a.wav");  // named even when not played
    EXPECT_EQ(engine().currentVoiceNames, "a.wav");
    // Once skipping has ended the one-argument form plays it.
    gAppSettings->gSkipMode = 0;
    Run("SoundPlay(12)\nFlag[1] = SoundPlayCheck(12)\nSoundStop(12, 0)", c.skipKind);
    EXPECT_EQ(Flag(1), c.silenced ? 0 : 1);
  }
}

TEST_F(SoundCommandsTest, VoiceCutOnlyAfterAKeyWait) {
  const std::string groups = "SoundGroupSet(1, 100, 199)\nSoundGroupAutomodeSkipSet(1, 4)\n";
  for (uint8_t voiceCut : {0, 1}) {
    SCOPED_TRACE(voiceCut);
    Run(groups + "SoundPlay(100, \"a.wav\")\nSoundPlayLoop(150, \"c.wav\")");
    engine().voiceCut = voiceCut;
    Run("SoundPlay(101, \"b.wav\")");
    // Fades run their course; only the cut voice has stopped.
    TickingSleep(200);
    ASSERT_NE(Sound(100), nullptr);
    EXPECT_EQ(Sound(100)->GetStatus(), voiceCut ? kSoundNotPlaying : kSoundPlayingOnce);
    EXPECT_EQ(Sound(150)->GetStatus(), kSoundPlayingLooped);  // a looping voice goes on
    EXPECT_EQ(Sound(101)->GetStatus(), kSoundPlayingOnce);
    EXPECT_EQ(engine().voiceCut, 0);
  }
}

TEST_F(SoundCommandsTest, StopsAndHowLongTheyTake) {
  struct Case {
    const char* stop;
    uint32_t minMs;
    uint32_t maxMs;
  } cases[] = {
      {"SoundStop(1)", 1000, 1300},
      {"SoundStop(1, 300)", 300, 600},
      {"SoundStop(1, 0)", 0, 20},
      {"SoundStopToFade(1)", 0, 20},  // returns at once, fading on
      {"SoundPlay(1, \"b.wav\")", 100, 400},  // the old sound fades out first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop);
    Run("SoundPlay(1, \"a.wav\")");
    const uint32_t start = ClockMs();
    Run(c.stop);
    const uint32_t took = ClockMs() - start;
    EXPECT_GE(took, c.minMs);
    EXPECT_LE(took, c.maxMs);
    Run("SoundStop(1, 0)");
  }
  // While waits are skipped the stop is at once.
  gAppSettings->gSkipMode = 1;
  Run("SoundPlay(2, \"a.wav\")");
  const uint32_t start = ClockMs();
  Run("SoundStop(2)\nFlag[0] = SoundPlayCheck(2)", 1);
  EXPECT_LE(ClockMs() - start, 20u);
  EXPECT_EQ(Flag(0), 0);
}

TEST_F(SoundCommandsTest, StatusValues) {
  Run("Flag[0] = SoundPlayCheck(7)\n"
      "SoundPlay(7, \"a.wav\")\nFlag[1] = SoundPlayCheck(7)\n"
      "SoundPlayLoop(8, \"a.wav\")\nFlag[2] = SoundPlayCheck(8)\nFlag[3] = SoundLoopGet(8)\n"
      "SoundStop(7, 0)\nFlag[4] = SoundPlayCheck(7)\nFlag[5] = SoundLoopGet(99)");
  EXPECT_EQ(Flag(0), 0);
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Flag(2), 4);
  EXPECT_EQ(Flag(3), 1);
  EXPECT_EQ(Flag(4), 0);
  EXPECT_EQ(Flag(5), 0);
}

TEST_F(SoundCommandsTest, PlayWaitEndsAtTheEndOrOnAClickWhereWaitsSkip) {
  // The sound plays as the mixer renders: the waits render what they sleep.
  gSoundWaitSleep = RenderingSleep;
  const uint32_t start = ClockMs();
  RunOnGameThread("SoundPlay(3, \"short.wav\")\nSoundPlayWait(3)", [] {});
  EXPECT_GE(ClockMs() - start, 200u);
  EXPECT_LE(ClockMs() - start, 400u);
  for (int32_t skipKind : {1, 0}) {
    SCOPED_TRACE(skipKind);
    bool clicked = false;
    const uint32_t clickStart = ClockMs();
    RunOnGameThread("SoundPlay(4, \"a.wav\")\nSoundPlayWait(4)", [&] {
      if (!clicked && ClockMs() - clickStart >= 500) {
        clicked = true;
        WindowPost(GameWindowHandle(), WM_LBUTTONDOWN, 0, MakeLParam(5, 5));
      }
    }, skipKind);
    const uint32_t took = ClockMs() - clickStart;
    if (skipKind) {
      EXPECT_LT(took, 1500u);
    } else {
      EXPECT_GE(took, 3000u);
    }
  }
}

TEST_F(SoundCommandsTest, SilencedListReusesFreeEntries) {
  Run("SoundSilentSet(5, 1)\nSoundSilentSet(6, 1)\nSoundSilentSet(5, 1)\nSoundSilentSet(5, 0)\n"
      "SoundSilentSet(7, 1)\nSoundSilentSet(8)\nFlag[0] = SoundSilentGet(7)\nFlag[1] = SoundSilentGet(5)");
  EXPECT_EQ(gAppSettings->gSilencedSoundIds, (std::vector<int32_t>{7, 6}));
  EXPECT_EQ(Flag(0), 1);
  EXPECT_EQ(Flag(1), 0);
}

TEST_F(SoundCommandsTest, GroupResultsIncludingBadGroups) {
  struct Case {
    const char* call;
    int32_t result;
  } cases[] = {
      {"SoundGroupVolumeSet(2, 400)", 400},   {"SoundGroupVolumeGet(2)", 400},
      {"SoundGroupVolumeSet(2)", 400},        {"SoundGroupVolumeSet(2, 5000)", 1000},
      {"SoundGroupVolumeSet(40, 400)", 1000}, {"SoundGroupVolumeGet(-1)", 1000},
      {"SoundGroupVolumeSetToFade(3, 250, 0)", 250},
      {"SoundGroupSilentSet(2, 1)", 1},       {"SoundGroupSilentGet(2)", 1},
      {"SoundGroupSilentSet(2, 0)", 0},       {"SoundGroupSilentSet(34, 1)", 0},
      {"SoundGroupSilentSetToFade(4, 1, 100)", 1}, {"SoundGroupSilentGet(99)", 0},
      {"SoundGroupAutomodeSkipSet(2, 6)", 6}, {"SoundGroupAutomodeSkipGet(2)", 6},
      {"SoundGroupAutomodeSkipSet(34, 6)", 0}, {"SoundGroupAutomodeSkipGet(34)", 0},
      {"DefaultKeyinSoundStopGet()", 1},      {"DefaultKeyinSoundStopSet(0)", 0},
      {"DefaultKeyinSoundStopSet()", 0},      {"DefaultKeyinSoundStopSet(3)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    engine().Flag[0] = -7;
    Run(std::string("Flag[0] = ") + c.call);
    EXPECT_EQ(Flag(0), c.result);
  }
  // Counts that read nothing do nothing.
  Run("SoundLoad(1)\nSoundGroupSet(1, 2)\nSoundPlayOneOnly()\nSoundLoadStream()\nFlag[0] = 5");
  EXPECT_EQ(Flag(0), 5);
  EXPECT_EQ(Sound(1), nullptr);
}

}  // namespace

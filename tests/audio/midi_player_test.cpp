// MIDI music: a file written here plays through the synthesiser into the
// manual sink, tells the window at its end and plays again; files that cannot
// play leave no device; a notice of a piece already replaced is ignored.
#include "audio/midi_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "audio/sound_output.h"
#include "platform/midi/midi_sequencer.h"
#include "platform/window/window.h"
#include "tests/audio/midi_build.h"
#include "tests/support/temp_dir.h"

namespace {

// Peak of the next ms of sound.
int Peak(uint32_t ms) {
  const std::vector<int16_t> out = gSoundOutput->Manual()->Render(44100 * ms / 1000);
  int peak = 0;
  for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

class MidiPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundOutputSet(AudioOutputOpenManual());
    WindowCreateParams params;
    params.messageOnly = true;
    params.procedure = [this](WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == MM_MCINOTIFY) {
        notices.push_back({wParam, lParam});
        MidiReplayNotified(window, lParam);
        return 0;
      }
      return message == WM_NCCREATE ? 1 : WindowDefaultProc(window, message, wParam, lParam);
    };
    window = WindowCreate(params);
    ASSERT_NE(window, 0u);
    // Half a second of one note.
    dir.WriteFile("Tune.mid", MidiFileBuild({{60, 96}}));
    dir.WriteFile("text.mid", "not a MIDI file");
  }
  void TearDown() override {
    MidiStop();
    WindowDestroy(window);
    SoundOutputSet(nullptr);
  }

  TempDir dir;
  WindowHandle window = 0;
  std::vector<std::pair<WPARAM, LPARAM>> notices;
};

TEST_F(MidiPlayerTest, PlaysToItsEndAndStartsAgain) {
  ASSERT_TRUE(MidiPlay(window, "tune.MID"));  // any case, as the game names it
  const int32_t first = MidiDeviceGet();
  ASSERT_GE(first, 1);
  EXPECT_GT(Peak(300), 200);
  // The note ends at 500 ms; the end of the piece is told once.
  uint32_t rendered = 300;
  for (; rendered < 2000 && notices.empty(); rendered += 50) {
    Peak(50);
    WindowMessagesProcess();
  }
  EXPECT_GE(rendered, 500u);
  EXPECT_LE(rendered, 600u);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].first, 1u);
  EXPECT_EQ(notices[0].second, first);
  // Played again at once, as a new device.
  const int32_t second = MidiDeviceGet();
  EXPECT_NE(second, first);
  EXPECT_GE(second, 1);
  EXPECT_GT(Peak(300), 200);
  EXPECT_TRUE(MidiStop());
  EXPECT_EQ(MidiDeviceGet(), -1);
  Peak(1000);  // the release of the last note
  EXPECT_EQ(Peak(200), 0);
}

TEST_F(MidiPlayerTest, WhatCannotPlayLeavesNoDevice) {
  ASSERT_TRUE(MidiPlay(window, "tune.mid"));
  struct Case {
    const char* file;
    const char* soundFont;
  } cases[] = {{"missing.mid", nullptr}, {"text.mid", nullptr}, {"tune.mid", "/nonexistent/font.sf2"}};
  const std::string defaultFont = MidiSoundFontGet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (c.soundFont) MidiSoundFontSet(c.soundFont);
    EXPECT_FALSE(MidiPlay(window, c.file));
    EXPECT_EQ(MidiDeviceGet(), -1);
    Peak(1000);
    EXPECT_EQ(Peak(100), 0);
    MidiSoundFontSet(defaultFont);
  }
  // Without a remembered name a replay plays nothing.
  EXPECT_TRUE(MidiReplay(window));
  EXPECT_EQ(MidiDeviceGet(), -1);
}

TEST_F(MidiPlayerTest, StaleNoticeIsIgnored) {
  ASSERT_TRUE(MidiPlay(window, "tune.mid"));
  const int32_t first = MidiDeviceGet();
  ASSERT_TRUE(MidiPlay(window, "tune.mid"));
  const int32_t second = MidiDeviceGet();
  ASSERT_NE(first, second);
  Peak(200);
  MidiReplayNotified(window, first);
  EXPECT_EQ(MidiDeviceGet(), second);
  MidiStop();
  MidiReplayNotified(window, second);
  EXPECT_EQ(MidiDeviceGet(), -1);
}

TEST(MidiSoundFont, DefaultIsTheSystemGeneralMidiFont) {
  unsetenv("FERNMOOR_SOUNDFONT");
  EXPECT_EQ(MidiSoundFontGet(), kMidiDefaultSoundFont);
}

}  // namespace

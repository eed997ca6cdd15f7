// The CD, MIDI and movie commands run from scripts: the CD state they
// request, CDWait ending on a click, MIDI through the sound output, movies
// drawn into the game window with their sound in the mixer, skipped by a
// click when the frame allows it, and a damaged movie answered by the box.
#include "commands/media_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "audio/cd_player.h"
#include "audio/midi_player.h"
#include "audio/movie_player.h"
#include "audio/sound_output.h"
#include "platform/window/ui_responder.h"
#include "script/script_engine.h"
#include "shell/app_sound_hooks.h"
#include "tests/audio/midi_build.h"
#include "tests/commands/commands_fixture.h"
#include "tests/commands/movie_fixture.h"

namespace {

// The application window's movie requests reach the movie player.
class MovieRequests : public AppSoundNone {
 public:
  // The leading :: reaches the free functions. Inside this class a bare MovieRelease() would name
  // the member itself and recurse without end.
  void MovieInit(WindowHandle) override { ::MovieInit(); }
  void MovieRelease() override { ::MovieRelease(); }
};

// Reads in binary so the movie's bytes come back unchanged; a file that cannot be opened gives an
// empty string.
std::string FileRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MediaCommandsTest : public CommandsTest {
 protected:
  // Encoding is slow, so both movies are made once for the suite and copied per test. At 30
  // pictures a second, 20 frames last about 0.67 s and 120 frames last 4 s; the time limits in the
  // tests below rest on the 4 s.
  static void SetUpTestSuite() {
    movies_ = new TempDir(false);
    ASSERT_TRUE(MovieFileMake(movies_->path() + "/short.ogv", 20));
    ASSERT_TRUE(MovieFileMake(movies_->path() + "/long.ogv", 120));
  }
  static void TearDownTestSuite() {
    delete movies_;
    movies_ = nullptr;
  }

  void SetUp() override {
    CommandsTest::SetUp();
    SoundOutputSet(AudioOutputOpenManual());
    // The returned previous system is kept so that TearDown can put it back. requests_ is a member
    // of the fixture, so it must not stay registered once the test object is gone.
    previous_ = AppSoundSystemSet(&requests_);
    CDPlayerReset();
    gMoviePlayer.volume = 1000;
  }
  void TearDown() override {
    // MIDI plays through the sound output, so it is stopped before that output is taken away.
    MidiStop();
    AppSoundSystemSet(previous_);
    SoundOutputSet(nullptr);
    CDPlayerReset();
    CommandsTest::TearDown();
  }

  void MovieCopy(const std::string& from, const std::string& to) {
    Write(to, FileRead(movies_->path() + "/" + from));
  }

  // Peak of the sound mixed since the last call.
  int SoundPeak(uint32_t frames) {
    const std::vector<int16_t> out = gSoundOutput->Manual()->Render(frames);
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
  }

  // Whether the game window shows the movie's red picture now.
  bool ShowsRed() {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!WindowPresentBufferCopy(GameWindowHandle(), pixels, width, height) || pixels.empty()) return false;
    // The movie is one solid colour, so a single pixel from halfway through the buffer is enough.
    const uint32_t pixel = pixels[pixels.size() / 2] & 0xFFFFFF;
    // Theora is lossy and the picture is converted between colour spaces, so pure red need not
    // come back as exactly 0xFF0000; the bounds leave room for that.
    return (pixel >> 16 & 0xFF) > 200 && (pixel >> 8 & 0xFF) < 60 && (pixel & 0xFF) < 60;
  }

  static TempDir* movies_;
  MovieRequests requests_;
  AppSoundSystem* previous_ = nullptr;
};

TempDir* MediaCommandsTest::movies_ = nullptr;

TEST_F(MediaCommandsTest, MoviePlaysIntoTheWindowAndTheMixer) {
  MovieCopy("short.ogv", "Movie/Opening.ogv");
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  bool red = false, playingSeen = false, cursorHiddenSeen = false;
  int peak = 0;
  // The script's name differs from the file's in case and in its separator, so the movie is found
  // only if the lookup bridges both.
  RunOnGameThread("MoviePlay(\"movie\\\\opening.OGV\")\nFlag[1] = 1", [&] {
    if (gGameWindow->moviePlaying) playingSeen = true;
    if (gMoviePlaying) {
      red = red || ShowsRed();
      cursorHiddenSeen = cursorHiddenSeen || gGameWindow->cursorHidden == 1;
      // The manual sink renders only on request, so the test has to pull the sound while the movie
      // runs. 441 frames are 10 ms at 44100 Hz.
      peak = std::max(peak, SoundPeak(441));
    }
  });
  EXPECT_EQ(Flag(1), 1);
  EXPECT_TRUE(playingSeen);
  EXPECT_TRUE(red);
  EXPECT_GT(peak, 1000);
  // The cursor was hidden over the movie and is back after it.
  EXPECT_TRUE(cursorHiddenSeen);
  EXPECT_EQ(gGameWindow->cursorHidden, 0);
  // The game's picture is drawn again over the last frame.
  WindowMessagesProcess();
  EXPECT_FALSE(ShowsRed());
  EXPECT_TRUE(responder.Boxes().empty());
  EXPECT_FALSE(MovieGraphExists());
  EXPECT_EQ(gGameWindow->moviePlaying, 0);
}

TEST_F(MediaCommandsTest, ClickSkipsOnlyWhenTheFrameAllows) {
  MovieCopy("long.ogv", "long.ogv");
  for (int32_t skipKind : {1, 0}) {
    SCOPED_TRACE(skipKind);
    // The limits are in real time, not on the virtual clock: the 4 s movie must end before 2.5 s
    // when the click may skip it, and run past 3.8 s when it may not.
    const auto start = std::chrono::steady_clock::now();
    bool clicked = false;
    RunOnGameThread("MoviePlay(\"long.ogv\")", [&] {
      // The click is posted once, and only after the movie is seen playing, so it cannot be used
      // up before there is anything to skip.
      if (!clicked && gMoviePlaying) {
        clicked = true;
        WindowPost(GameWindowHandle(), WM_LBUTTONDOWN, 0, MakeLParam(10, 10));
      }
      SoundPeak(441);
    }, skipKind);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(clicked);
    if (skipKind != 0) {
      EXPECT_LT(seconds, 2.5);
    } else {
      EXPECT_GT(seconds, 3.8);
    }
  }
}

TEST_F(MediaCommandsTest, StopOfTheWindowEndsTheMovie) {
  MovieCopy("long.ogv", "long.ogv");
  const auto start = std::chrono::steady_clock::now();
  bool stopped = false;
  RunOnGameThread("MoviePlay(\"long.ogv\")", [&] {
    if (!stopped && gMoviePlaying) {
      stopped = true;
      WindowPost(GameWindowHandle(), kMessageListenerRemoved, 0, 0);
    }
  });
  EXPECT_TRUE(stopped);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.5);
  // The short running time alone would also fit a skip or a failed start; this flag tells that the
  // stop ended the movie.
  EXPECT_EQ(gMovieEndedByStop, 1);
}

TEST_F(MediaCommandsTest, DamagedMovieShowsTheBoxAndTheGameGoesOn) {
  // The data opens with the Ogg page mark and goes on as filler, so it looks like a movie only by
  // its first bytes. The second name is never written, and both must end in the same box.
  Write("broken.ogv", std::string("OggS") + std::string(4000, '\x5a'));
  for (const char* name : {"broken.ogv", "missing.ogv"}) {
    SCOPED_TRACE(name);
    ScriptedUiResponder responder;
    ScopedUiResponder scope(&responder);
    // Cleared in each round, or the 1 left by the first name would hide a script that halted at
    // the second.
    engine().Flag[1] = 0;
    RunOnGameThread(std::string("MoviePlay(\"") + name + "\")\nFlag[1] = 1", [] {});
    EXPECT_EQ(Flag(1), 1);
    const std::vector<MessageBoxRequest> boxes = responder.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "DirectShow VideoDecoderError");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].owner, gAppSettings->gAppWindow);
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_FALSE(MovieGraphExists());
  }
}

TEST_F(MediaCommandsTest, MovieVolume) {
  // Each call's result lands in a flag. Set without an argument reports the current 250, Get with
  // one argument changes the volume to 600, and Set with two arguments leaves that 600 alone.
  RunOnGameThread(
      "Flag[0] = MovieVolumeGet()\n"
      "Flag[1] = MovieVolumeSet(250)\n"
      "Flag[2] = MovieVolumeSet()\n"
      "Flag[3] = MovieVolumeGet(600)\n"
      "Flag[4] = MovieVolumeSet(1, 2)");
  EXPECT_EQ(Flag(0), 1000);
  EXPECT_EQ(Flag(1), 250);
  EXPECT_EQ(Flag(2), 250);
  EXPECT_EQ(Flag(3), 600);
  EXPECT_EQ(Flag(4), 600);
  // The linear cases follow (volume - 1000) * 10, so 500 gives -5000. The logarithmic ones fit
  // 10000 * (log10(volume) / 3 - 1): 100 gives 10000 * (2/3 - 1), cut to -3333, and 1 gives
  // -10000. Zero and negative volumes have no logarithm and are held at -10000.
  struct Case {
    int32_t volume;
    bool logarithmic;
    int32_t attenuation;
  } cases[] = {{1000, false, 0}, {1000, true, 0}, {500, false, -5000}, {100, true, -3333},
               {0, false, -10000}, {0, true, -10000}, {-5, true, -10000}, {1, true, -10000}};
  for (const Case& c : cases) EXPECT_EQ(MovieVolumeAttenuation(c.volume, c.logarithmic), c.attenuation) << c.volume;
}

TEST_F(MediaCommandsTest, CDRequestsAreKept) {
  RunOnGameThread(
      "CD(3)\nFlag[0] = CDSilentGet()\n"
      "CD(5, 1)\nCDSilentSet(1)\nFlag[1] = CDSilentGet()\nCDSilentSet(0)\n"
      "CDPlayTime()\nCDPlayMode(2)");
  EXPECT_EQ(Flag(0), 0);
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(engine().cdTrack, 5u);
  // CDPlayMode(2) is expected to leave the mode at 0, both here and in what CDPlayModeGet returns.
  EXPECT_EQ(engine().cdPlayMode, 0u);
  EXPECT_EQ(gCDPlayer.track, 5u);  // the looped track stays after the silence
  EXPECT_EQ(CDPlayModeGet(), 0u);
  RunOnGameThread("CD(0)");
  // Track 0 must clear the player's track and the engine's own record of it.
  EXPECT_EQ(gCDPlayer.track, 0u);
  EXPECT_EQ(engine().cdTrack, 0u);
}

TEST_F(MediaCommandsTest, CDWaitEndsAfterItsTimeOrAtAClick) {
  const uint32_t start = ClockMs();
  RunOnGameThread("CDWait(2000)");
  EXPECT_GE(ClockMs() - start, 2000u);
  // The wait may overshoot its 2000 ms, but by less than 100 ms of virtual time.
  EXPECT_LT(ClockMs() - start, 2100u);
  // A click inside the window ends it at once.
  const uint32_t clickStart = ClockMs();
  bool clicked = false;
  RunOnGameThread("CDWait(600000)", [&] {
    // Half a second of virtual time passes first, so the click meets a wait already under way.
    // Without it the wait would last its full ten minutes and fail the last check.
    if (!clicked && ClockMs() - clickStart >= 500) {
      clicked = true;
      WindowPost(GameWindowHandle(), WM_LBUTTONDOWN, 0, MakeLParam(5, 5));
    }
  });
  EXPECT_TRUE(clicked);
  EXPECT_LT(ClockMs() - clickStart, 600000u);
}

TEST_F(MediaCommandsTest, MidiPlaysThroughTheSoundOutput) {
  Write("bgm.mid", MidiFileBuild({{64, 192}}));
  RunOnGameThread("MIDIPlay(\"BGM.mid\")");
  EXPECT_GE(MidiDeviceGet(), 1);
  // The script has already ended here, so the music must go on by itself. 22050 frames are half a
  // second at 44100 Hz.
  EXPECT_GT(SoundPeak(22050), 200);
  RunOnGameThread("MIDIStop()\nMIDIPlay(\"none.mid\")");
  // After the stop, a file that does not exist must leave no device open, which reads as -1.
  EXPECT_EQ(MidiDeviceGet(), -1);
}

}  // namespace

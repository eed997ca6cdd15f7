// The application window on the real window system: its requests served for
// another thread, the destroy message that ends the program, and the pause
// and resume of playback on session changes (with recorded sound objects).
#include "shell/app_window.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdio>
#include <map>
#include <thread>

#include "platform/window/session.h"
#include "shell/already_store.h"
#include "shell/app_settings.h"
#include "shell/app_sound_hooks.h"
#include "shell/system_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Sounds as the session pause sees them; every call is recorded in order.
class RecordedSounds : public AppSoundSystem {
 public:
  // State of one sound; tests fill it by position as playing, looping, volume, so the order of the
  // first three fields matters.
  struct Sound {
    bool playing = false;
    bool looping = false;
    int volume = 100;
    int held = -1;  // put aside by FadeOutHoldStart
  };

  // The map is ordered by key, so numbers come out ascending and the expected call lists can be
  // compared exactly.
  std::vector<int32_t> SoundNumbers() override {
    std::vector<int32_t> numbers;
    for (auto& [number, sound] : sounds) numbers.push_back(number);
    return numbers;
  }
  bool SoundStateGet(int32_t number, AppSoundState& state) override {
    auto it = sounds.find(number);
    if (it == sounds.end()) return false;
    state.playing = it->second.playing;
    state.looping = it->second.looping;
    return true;
  }
  // The volume is saved before it is zeroed, so a later restore can bring it back: 80 becomes held
  // 80 with volume 0, then 80 again.
  void FadeOutHoldStart(int32_t number, uint32_t ms) override {
    Log("hold", number, ms);
    sounds[number].held = sounds[number].volume;
    sounds[number].volume = 0;
  }
  // Unlike the hold, this keeps no copy of the volume, because a sound stopped this way is not
  // restarted afterwards.
  void StopToFadeStart(int32_t number, uint32_t ms) override {
    Log("stop", number, ms);
    sounds[number].volume = 0;
  }
  // Just the count is logged, so "wait 2" shows that two fades were waited for in one call.
  void FadesWait(const std::vector<int32_t>& numbers) override { Log("wait", static_cast<int32_t>(numbers.size())); }
  void HeldVolumeRestore(int32_t number) override {
    Log("restore", number);
    sounds[number].volume = sounds[number].held;
  }
  void PlayLooped(int32_t number) override { Log("play", number); }
  void PlayingClear(int32_t number) override {
    Log("clear", number);
    sounds[number].playing = false;
  }
  uint32_t CdCurrentTrack() override { return cdTrack; }
  void CdStop() override { Log("cdstop", 0); }
  void CdPlay(uint32_t track) override { Log("cdplay", static_cast<int32_t>(track)); }
  // Logs 1 when the owner is the application window, and notes the calling thread so that a test
  // can tell whether the request was really carried over to the main thread.
  void MovieInit(WindowHandle owner) override {
    Log("movieinit", owner == gAppSettings->gAppWindow ? 1 : 0);
    onMainThread = WindowSystemIsMainThread();
  }
  void MovieRelease() override { Log("movierelease", 0); }

  // A time of 0 is left out of the text: a hold of sound 1 over 1000 ms gives "hold 1 1000", while
  // a restore gives "restore 1".
  void Log(const char* what, int32_t number, uint32_t ms = 0) {
    calls.push_back(std::string(what) + " " + std::to_string(number) + (ms ? " " + std::to_string(ms) : ""));
  }

  std::map<int32_t, Sound> sounds;
  uint32_t cdTrack = 0;
  std::vector<std::string> calls;
  bool onMainThread = false;
};

class AppWindowTest : public testing::Test {
 protected:
  // The settings must exist before the window is created and its handle is stored in them. The
  // session variables are global and keep their values between tests, so each test starts from
  // "not paused, console present, no CD track".
  void SetUp() override {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    appWindow_ = AppWindowCreate();
    ASSERT_NE(appWindow_, 0u);
    gAppSettings->gAppWindow = appWindow_;
    previous_ = AppSoundSystemSet(&sounds_);
    gSessionPaused = 0;
    gSessionConsoleAway = 0;
    gSessionCDTrack = 0;
  }
  // The former sound system goes back first, since sounds_ is a member of the fixture and the
  // global pointer must not outlive it.
  void TearDown() override {
    AppSoundSystemSet(previous_);
    gAppSettings->gAppWindow = 0;
    AppSettingsDestroy();
  }

  // The message is sent, not posted, so its effects can be checked as soon as this returns.
  void Session(WPARAM code) { WindowSend(appWindow_, WM_WTSSESSION_CHANGE, code, 0); }

  WindowHandle appWindow_ = 0;
  RecordedSounds sounds_;
  AppSoundSystem* previous_ = nullptr;
};

}  // namespace

// The main thread runs the message loop while a second thread plays the game: it makes the
// requests one after another, stores their results in locals and ends the loop by posting
// WM_DESTROY. The results are checked after the loop has ended and the thread is joined.
TEST_F(AppWindowTest, RequestsFromAnotherThreadRunOnTheMainThreadWithTheirResults) {
  TempDir dir;
  AlreadyStoreInit();
  SystemFileRead(*gAppSettings);  // no file yet: writes are allowed from now on
  gAppSettings->FileWriteFalseContinue = 1;
  EngineWindow object;
  object.clientWidth = 32;
  object.clientHeight = 24;
  WindowHandle created = 0;
  bool destroyedAfter = false, writtenOnRequest = false, writtenAtEnd = false;
  int32_t systemOk = -1, systemFailed = -1, already = -1;
  std::thread game;
  // The zero timer fires once the loop is running, so the game thread starts when there is already
  // someone to serve its requests.
  QTimer::singleShot(0, [&] {
    game = std::thread([&] {
      EngineWindowCreateRequest(object);  // 0x8001
      created = object.window;
      EngineWindowDestroyRequest(object);  // 0x8002
      // The handle was copied to created beforehand because the destroy request clears
      // object.window, and the old value is needed to ask whether the window still exists.
      destroyedAfter = object.window == 0 && !WindowExists(created);
      systemOk = SystemDataWriteRequest();  // 0x800D
      writtenOnRequest = dir.Exists("System.dat");
      // No such directory was made in the temporary directory, so the file cannot be written and
      // the request must report 0.
      gAppSettings->gSaveDataDirectory = "missing\\";
      systemFailed = SystemDataWriteRequest();
      gAppSettings->gSaveDataDirectory.reset();
      already = AlreadyDataWriteRequest();  // 0x800E
      MovieInitRequest();                   // 0x8008
      MovieReleaseRequest();                // 0x8009
      // Removing the file written by the first request means that one found after the loop can
      // only come from the handling of WM_DESTROY.
      std::remove("System.dat");
      // The end of the game main: both stores are written and the loop ends.
      WindowPost(gAppSettings->gAppWindow, WM_DESTROY, 0, 0);
    });
  });
  // If the game thread never ends the loop, it ends here with 9 and the expected 0 fails.
  QTimer::singleShot(5000, [] { WindowQuitPost(9); });  // bounded
  EXPECT_EQ(WindowMessageLoopRun(), 0);
  // The join comes before the locals are read; they are plain variables written by the other
  // thread, and the join is what makes those writes visible here.
  game.join();
  writtenAtEnd = dir.Exists("System.dat");
  EXPECT_NE(created, 0u);
  EXPECT_TRUE(destroyedAfter);
  EXPECT_EQ(systemOk, 1);
  EXPECT_TRUE(writtenOnRequest);
  EXPECT_EQ(systemFailed, 0);
  EXPECT_EQ(already, 1);  // no records: nothing to write, not a failure
  EXPECT_TRUE(writtenAtEnd);
  EXPECT_EQ(gAppSettings->gShutdownRequest.load(), 1);
  EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"movieinit 1", "movierelease 0"}));
  EXPECT_TRUE(sounds_.onMainThread);
  // After the loop a request returns 0 at once.
  int32_t late = -1;
  // The variable starts at -1, so a 0 proves that the request returned a result and did not wait
  // for a loop that no longer runs.
  std::thread([&] { late = SystemDataWriteRequest(); }).join();
  EXPECT_EQ(late, 0);
  AlreadyStoreRelease();
}

TEST_F(AppWindowTest, SystemDataWriteBeforeTheFirstReadWritesNothingAndSucceeds) {
  TempDir dir;
  // The flag is global and an earlier test may have read the system file, so it is cleared to get
  // the state before the first read.
  gSystemFileReadFlag = 0;
  EXPECT_EQ(WindowSend(appWindow_, kRequestSystemDataWrite, 0, 0), 1);
  EXPECT_FALSE(dir.Exists("System.dat"));
  EXPECT_EQ(WindowSend(appWindow_, kRequestAlreadyDataWrite, 0, 0), 1);  // no store yet
}

// The lock holds sound 1, which loops, and stops sound 2, which does not; sound 3 is not playing
// and gets no fade, so the wait covers two sounds.
TEST_F(AppWindowTest, LockThenUnlockFadesEverythingAndRestartsOnlyLoops) {
  sounds_.sounds[1] = {true, true, 80};   // playing loop
  sounds_.sounds[2] = {true, false, 70};  // playing one-shot
  sounds_.sounds[3] = {false, true, 60};  // stopped loop
  sounds_.cdTrack = 4;
  Session(WTS_SESSION_LOCK);
  EXPECT_EQ(gSessionPaused.load(), 1);
  EXPECT_EQ(gSessionCDTrack.load(), 4u);
  // Every fade is started before the single wait; the CD stops last.
  EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"hold 1 1000", "stop 2 1000", "wait 2", "cdstop 0"}));
  sounds_.calls.clear();
  Session(WTS_SESSION_LOCK);  // a second lock changes nothing
  EXPECT_TRUE(sounds_.calls.empty());

  Session(WTS_SESSION_UNLOCK);
  EXPECT_EQ(gSessionPaused.load(), 0);
  // Volume comes back before the loop is started again. Sounds 2 and 3 are not restarted, and both
  // have their playing flag cleared, even though 3 was never playing.
  EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"cdplay 4", "restore 1", "play 1", "clear 2", "clear 3"}));
  EXPECT_EQ(sounds_.sounds[1].volume, 80);
  EXPECT_FALSE(sounds_.sounds[2].playing);
  sounds_.calls.clear();
  Session(WTS_SESSION_UNLOCK);  // not paused: nothing
  EXPECT_TRUE(sounds_.calls.empty());
}

// Two conditions hold the pause here. The unlock removes one, but the console is still away, so
// playback resumes at the reconnect. The lock in between finds the game already paused and starts
// no second fade.
TEST_F(AppWindowTest, DisconnectLockUnlockStaysPausedUntilTheConsoleIsBack) {
  sounds_.sounds[5] = {true, true, 90};
  Session(WTS_CONSOLE_DISCONNECT);
  EXPECT_EQ(gSessionConsoleAway.load(), 1);
  Session(WTS_SESSION_LOCK);
  Session(WTS_SESSION_UNLOCK);
  EXPECT_EQ(gSessionPaused.load(), 1);
  EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"hold 5 1000", "wait 1"}));
  Session(WTS_CONSOLE_CONNECT);
  EXPECT_EQ(gSessionPaused.load(), 0);
  EXPECT_EQ(gSessionConsoleAway.load(), 0);
  EXPECT_EQ(sounds_.calls.back(), "play 5");
}

// The list names sound 7, so the unlock neither restores nor plays nor clears it: the recorded
// calls end with the wait of the lock.
TEST_F(AppWindowTest, SilencedLoopStaysSilentAndKeepsItsPlayingFlag) {
  sounds_.sounds[7] = {true, true, 50};
  gAppSettings->gSilencedSoundIds = {-1, 7};
  Session(WTS_SESSION_LOCK);
  Session(WTS_SESSION_UNLOCK);
  EXPECT_EQ(sounds_.calls, (std::vector<std::string>{"hold 7 1000", "wait 1"}));
  EXPECT_TRUE(sounds_.sounds[7].playing);
  EXPECT_EQ(sounds_.sounds[7].volume, 0);
}

TEST_F(AppWindowTest, NothingPlayingMeansNoWaitAndOtherCodesDoNothing) {
  sounds_.sounds[1] = {false, false, 10};
  Session(3);  // remote connect
  EXPECT_EQ(gSessionPaused.load(), 0);
  Session(WTS_SESSION_LOCK);
  EXPECT_TRUE(sounds_.calls.empty());  // no sound to fade, no CD track
  // The pause is noted even when there was nothing to fade.
  EXPECT_EQ(gSessionPaused.load(), 1);
}

TEST_F(AppWindowTest, SessionRegistrationAlwaysSucceeds) {
  // With or without the login manager on this machine.
  EXPECT_TRUE(SessionNotifyRegister(appWindow_));
  EXPECT_TRUE(SessionNotifyUnregister(appWindow_));
}

// Every sound thread at once on the real clock: the device's thread mixes,
// the fade tick and the stream thread run, a game thread plays, fades,
// streams and deletes sounds, and the main thread pauses and resumes the
// session. Run under the thread sanitizer too.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "audio/app_sound_channels.h"
#include "shell/app_window.h"
#include "tests/audio/sound_fixture.h"

namespace {

// Stresses the sound code's locking by letting a game thread replace and play sounds on eight ids
// while the main thread keeps pausing and resuming the session and the tick, stream and device
// threads run. No sound is checked: the test passes if nothing crashes or hangs and shutdown
// leaves the output and mixer pointers null. The channel table lives in an inner scope, so it is
// gone before the system shuts down.
TEST(SoundThreads, GameThreadTickStreamDeviceAndSessionTogether) {
  // The final 0 keeps a driver already set in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  TempDir dir;
  dir.WriteFile("dc.wav", Wave16(Constant(3000, 8820), 1, 22050));
  dir.WriteFile("tone.ogg", Bytes(OggEncode(SineTone(441, 44100, 2, 20000, 5000), 2, 44100)));
  AppSettingsCreate();
  AppSettingsInit(*gAppSettings, 0);
  ASSERT_TRUE(SoundSystemInit(kSoundModeDirectSound));
  ASSERT_EQ(gSoundMode.load(), kSoundModeDirectSound);
  ASSERT_TRUE(SoundTickThreadInit());
  {
    SoundChannelTable table;
    AppSoundChannels channels(table);
    AppSoundSystem* previous = AppSoundSystemSet(&channels);
    SoundGroupSet(table, 0, 1, 3);
    const int32_t history[] = {0};
    HistorySoundGroupSet(table, history, 1);
    SoundGroupRestrainTargetSet(table, 300, 1, kSoundGroupNone);
    SoundGroupSet(table, 1, 4, 8);

    std::atomic<bool> done{false};
    std::thread game([&] {
      uint32_t seed = 7;
      for (int i = 0; i < 150; ++i) {
        // The fixed seed repeats the same ids and actions on each run; only the interleaving
        // varies. The first pass gives 3429651764, hence id 5 and case 1.
        seed = seed * 1103515245u + 12345u;
        const int32_t id = 1 + static_cast<int32_t>(seed >> 16) % 8;
        SoundObject* s;
        {
          // One hold covers both calls, so no thread taking this lock finds the id missing between
          // them.
          std::lock_guard<std::recursive_mutex> hold(gSoundLock);
          SoundChannelTableDelete(table, id);
          s = SoundChannelTableCreate(table, id);
        }
        switch ((seed >> 8) % 9) {
          case 0:
            s->Load("dc.wav");
            s->Play(false);
            break;
          case 1:
            if (!s->OpenStream("tone.ogg\ttone.ogg", 1)) s->Load("tone.ogg");
            s->Play(true);
            break;
          case 2:
            s->Load("dc.wav");
            s->Play(true);
            {
              std::lock_guard<std::recursive_mutex> hold(gSoundLock);
              // The volume is read under the same lock that starts the fade, so the step fits the
              // level it starts from.
              SoundFadeStart(*s, 0, SoundFadeStep(-s->volume, 40), false, true);
            }
            break;
          case 3:
            s->OpenStream("tone.ogg", 0);
            s->Play(false);
            if (i % 4 == 0) s->StopToFade(30);
            break;
          case 4:
            s->Load("dc.wav");
            s->Play(false);
            SoundPlayOneShot(*s);
            SoundGroupVolumeSetToFade(table, 1, static_cast<int32_t>(seed % 1000), 30);
            break;
          case 5:
            s->Load("dc.wav");
            s->Play(false);
            {
              std::lock_guard<std::recursive_mutex> hold(gSoundLock);
              // Nothing touches s after this in the pass; the next pass creates its own object.
              s->deleteWhenFinished = true;
            }
            break;
          default:
            s->Load("dc.wav");
            s->Play(true);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
      done = true;
    });
    while (!done) {
      SessionPlaybackPause();
      SessionPlaybackResume();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The thread uses the table and the flag by reference, so it must end before they leave scope.
    game.join();
    AppSoundSystemSet(previous);
  }
  SoundSystemShutdown();
  SoundTickThreadDestroy();
  EXPECT_EQ(gSoundOutput, nullptr);
  EXPECT_EQ(gDirectSound.load(), nullptr);
  gSoundMode = kSoundModePlaySound;
  AppSettingsDestroy();
}

}  // namespace

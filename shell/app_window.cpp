/*
 * Runs requests from other threads on the thread that owns the application window, and quiets
 * playback while the user's session is away. The request functions send a message to gAppWindow,
 * AppWindowProc does the work, and the write results travel back as the message result. Session
 * codes go through SessionChange to the pause and resume pair, which share the paused flag and the
 * remembered CD track. gAppSettings must exist and hold the window before a request is sent.
 */
#include "shell/app_window.h"

#include <algorithm>
#include <vector>

#include "platform/window/session.h"
#include "platform/window/window.h"
#include "shell/app_settings.h"
#include "shell/already_store.h"
#include "shell/app_sound_hooks.h"
#include "shell/system_file.h"

std::atomic<uint8_t> gSessionPaused{0};
std::atomic<uint8_t> gSessionConsoleAway{0};
std::atomic<uint32_t> gSessionCDTrack{0};

namespace {

constexpr uint32_t kSessionFadeMs = 1000;

AppSoundNone gSoundNone;
// Null means that gSoundNone answers the calls. The pointer is not owned: replacing it deletes
// nothing, and the previous one is handed back.
std::atomic<AppSoundSystem*> gSoundSystem{nullptr};

bool SystemStoreWrite() { return SystemFileWrite(*gAppSettings); }

// Without a store there is nothing to write.
bool AlreadyStoreWrite() { return gAlreadyStore ? AlreadyFileWrite(*gAlreadyStore) : true; }

bool Silenced(int32_t number) {
  const std::vector<int32_t>& list = gAppSettings->gSilencedSoundIds;
  return std::find(list.begin(), list.end(), number) != list.end();
}

// A disconnect outranks an unlock: after disconnect then unlock playback stays paused, and the
// console connect resumes it. A lock and unlock without a disconnect resume at the unlock.
void SessionChange(WPARAM code) {
  switch (code) {
    case WTS_CONSOLE_DISCONNECT:
      gSessionConsoleAway = 1;
      SessionPlaybackPause();
      break;
    case WTS_SESSION_LOCK:
      SessionPlaybackPause();
      break;
    case WTS_CONSOLE_CONNECT:
      gSessionConsoleAway = 0;
      SessionPlaybackResume();
      break;
    case WTS_SESSION_UNLOCK:
      if (!gSessionConsoleAway) SessionPlaybackResume();
      break;
    default:
      break;
  }
}

}  // namespace

AppSoundSystem& AppSoundSystemCurrent() {
  AppSoundSystem* system = gSoundSystem.load();
  return system ? *system : gSoundNone;
}

AppSoundSystem* AppSoundSystemSet(AppSoundSystem* system) { return gSoundSystem.exchange(system); }

// The flag makes a repeated pause harmless. When a lock follows a disconnect, a second pass would
// ask for the CD track after CdStop and could lose the remembered one.
void SessionPlaybackPause() {
  if (gSessionPaused) return;
  gSessionPaused = 1;
  AppSoundSystem& sound = AppSoundSystemCurrent();
  gSessionCDTrack = sound.CdCurrentTrack();
  // Every fade starts first; the one wait follows, without the sound lock.
  std::vector<int32_t> fading;
  for (int32_t number : sound.SoundNumbers()) {
    AppSoundState state;
    if (!sound.SoundStateGet(number, state) || !state.playing) continue;
    // Looping sounds keep their playing flag, by which the resume finds them again; the others are
    // stopped for good.
    if (state.looping)
      sound.FadeOutHoldStart(number, kSessionFadeMs);
    else
      sound.StopToFadeStart(number, kSessionFadeMs);
    fading.push_back(number);
  }
  // The fades overlap, so five sounds take about 1000 ms together, not 5000.
  if (!fading.empty()) sound.FadesWait(fading);
  if (gSessionCDTrack) sound.CdStop();
}

void SessionPlaybackResume() {
  if (!gSessionPaused) return;
  gSessionPaused = 0;
  AppSoundSystem& sound = AppSoundSystemCurrent();
  if (const uint32_t track = gSessionCDTrack.load()) sound.CdPlay(track);
  for (int32_t number : sound.SoundNumbers()) {
    AppSoundState state;
    if (!sound.SoundStateGet(number, state)) continue;
    // Needs both flags: a sound that does not loop is not replayed, only its playing mark is
    // cleared.
    if (state.looping && state.playing) {
      if (Silenced(number)) continue;  // stays silent, still marked playing
      // The volume comes back before playback starts, or the loop would begin at the silence it
      // was faded to.
      sound.HeldVolumeRestore(number);
      sound.PlayLooped(number);
    } else {
      sound.PlayingClear(number);
    }
  }
}

LRESULT AppWindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kRequestWindowCreate:
      // The pointer is used while the message is handled, so the object must outlive the send.
      if (auto* object = reinterpret_cast<EngineWindow*>(lParam)) object->Create();
      return 0;
    case kRequestWindowDestroy:
      if (auto* object = reinterpret_cast<EngineWindow*>(lParam)) object->DestroyWindow();
      return 0;
    case kRequestMovieInit:
      AppSoundSystemCurrent().MovieInit(window);
      break;
    case kRequestMovieRelease:
      AppSoundSystemCurrent().MovieRelease();
      break;
    case kRequestSystemDataWrite:
      return SystemStoreWrite() ? 1 : 0;
    case kRequestAlreadyDataWrite:
      return AlreadyStoreWrite() ? 1 : 0;
    case WM_DESTROY:
      // Both files are written before the quit is posted, and their results are ignored, so a
      // failed write does not stop the shutdown.
      SystemStoreWrite();
      AlreadyStoreWrite();
      gAppSettings->gShutdownRequest = 1;
      WindowQuitPost(0);
      return 0;
    case WM_WTSSESSION_CHANGE:
      SessionChange(wParam);
      break;
    default:
      break;
  }
  return WindowDefaultProc(window, message, wParam, lParam);
}

WindowHandle AppWindowCreate() {
  WindowCreateParams params;
  params.className = kAppWindowClassName;
  params.style = WS_POPUP;
  params.messageOnly = true;
  params.procedure = AppWindowProc;
  return WindowCreate(params);
}

bool SessionNotifyRegister(WindowHandle window) {
  SessionNotificationsRegister(window);
  return true;
}

bool SessionNotifyUnregister(WindowHandle window) {
  SessionNotificationsUnregister(window);
  return true;
}

// The send returns after the handler has finished, so the value is the outcome of this very write.
int32_t SystemDataWriteRequest() {
  return static_cast<int32_t>(WindowSend(gAppSettings->gAppWindow, kRequestSystemDataWrite, 0, 0));
}

int32_t AlreadyDataWriteRequest() {
  return static_cast<int32_t>(WindowSend(gAppSettings->gAppWindow, kRequestAlreadyDataWrite, 0, 0));
}

void MovieInitRequest() { WindowSend(gAppSettings->gAppWindow, kRequestMovieInit, 0, 0); }

void MovieReleaseRequest() { WindowSend(gAppSettings->gAppWindow, kRequestMovieRelease, 0, 0); }

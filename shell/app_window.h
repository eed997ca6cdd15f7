// The application window: a hidden, message-only window of the main thread.
// The game thread sends it requests so that window creation and destruction,
// movie set-up and the writes of "System.dat" and "Already.dat" run on the
// main thread; its destroy message ends the program; session changes pause
// and resume the sounds and the CD.
//
// The private message codes of the program (to the application window and to
// the game window) are all listed here or in engine_window.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window/messages.h"
#include "shell/engine_window.h"

// To the application window (0x8001 and 0x8002 are in engine_window.h).
constexpr uint32_t kRequestMovieInit = 0x8008;
constexpr uint32_t kRequestMovieRelease = 0x8009;
constexpr uint32_t kRequestSystemDataWrite = 0x800D;
constexpr uint32_t kRequestAlreadyDataWrite = 0x800E;
// To the game window (0x8007, 0x800A-0x800C, 0x800F, 0x8010 and 0x8011 are in
// engine_window.h).
constexpr uint32_t kMessageSavePopMenu = 0x8003;
constexpr uint32_t kMessageLoadPopMenu = 0x8004;
constexpr uint32_t kMessageFontPopMenu = 0x8005;
constexpr uint32_t kMessageTextWindowHide = 0x8064;

constexpr char kAppWindowClassName[] = "QuezApplicationWindowClass";

// Session state of the pause for a session change.
extern std::atomic<uint8_t> gSessionPaused;
extern std::atomic<uint8_t> gSessionConsoleAway;
extern std::atomic<uint32_t> gSessionCDTrack;

// Creates the window (main thread); 0 when it cannot be made.
WindowHandle AppWindowCreate();
LRESULT AppWindowProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Session notifications for the window; both always true (without a session
// source nothing arrives).
bool SessionNotifyRegister(WindowHandle window);
bool SessionNotifyUnregister(WindowHandle window);

// The pause and resume themselves (main thread), as the session codes run them.
void SessionPlaybackPause();
void SessionPlaybackResume();

// Senders of the requests (any thread; they wait for the main thread).
// "SystemDataWrite": 1 when written or not yet read, 0 when the write failed.
int32_t SystemDataWriteRequest();
int32_t AlreadyDataWriteRequest();
void MovieInitRequest();
// Sent, not posted, so that a second movie's set-up cannot be undone by the
// first one's release arriving late.
void MovieReleaseRequest();

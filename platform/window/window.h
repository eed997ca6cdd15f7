// Stands in for the system's windows and their message queue: windows with a
// window procedure each, sending and posting messages between threads, the
// main message loop with its quit message, timers, and the painting of a
// window from a picture buffer. Backed by the toolkit's event loop on the
// main thread (the thread that called WindowSystemInit).
//
// What the engine may rely on:
// - Every window is created and destroyed on the main thread; its procedure is
//   always called on the main thread.
// - WindowSend on the main thread calls the procedure directly (re-entrant).
//   From another thread it queues the message to the main thread and blocks
//   until the procedure has returned, and returns its result. The main thread
//   serves these in the main loop and inside every nested modal loop (boxes,
//   menus, dialogs). A send to a destroyed window, or after the main loop has
//   ended, returns 0 at once and never blocks.
// - WindowPost queues the message (first in, first out, with the sends of the
//   same thread) and returns; it is dropped when the window is gone by then.
// - Input arrives as the system's key and mouse messages (see messages.h):
//   key codes from the unshifted key, auto-repeat marked in lParam bit 30 with
//   the toolkit's auto-repeat releases dropped, WM_SETCURSOR before every
//   WM_MOUSEMOVE, wheel deltas of 120 per notch with screen coordinates.
// - Painting: the platform keeps a present buffer per window; WindowPresent
//   copies into it from any thread and asks for a repaint, and every expose is
//   painted from it. WM_PAINT is sent first, so that the procedure may present.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/messages.h"

// The window procedure of one window.
using WindowProcedure = std::function<LRESULT(WindowHandle, uint32_t message, WPARAM, LPARAM)>;

// Creates the toolkit application unless one exists; the calling thread
// becomes the main thread. Returns false when no display can be opened.
bool WindowSystemInit(int& argc, char** argv);
bool WindowSystemIsMainThread();

// Parameters of WindowCreate. Texts are CP932.
struct WindowCreateParams {
  std::string className;
  std::string caption;
  uint32_t style = WS_POPUP;
  uint32_t exStyle = 0;
  int32_t x = 0;  // screen position of the client area
  int32_t y = 0;
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  WindowHandle parent = 0;
  uintptr_t menuOrId = 0;
  bool messageOnly = false;  // a window that only receives messages (no screen window)
  WindowProcedure procedure;
  void* createParam = nullptr;  // handed to WM_NCCREATE and WM_CREATE
};

// lParam of WM_NCCREATE and WM_CREATE points to this.
struct WindowCreateInfo {
  void* createParam = nullptr;
  const WindowCreateParams* params = nullptr;
};

// Main thread only. Sends WM_NCCREATE and WM_CREATE; a procedure returning
// FALSE from WM_NCCREATE or -1 from WM_CREATE fails the creation (0 returned).
WindowHandle WindowCreate(const WindowCreateParams& params);
// Main thread only. Sends WM_DESTROY and WM_NCDESTROY, then the handle is gone.
bool WindowDestroy(WindowHandle window);
bool WindowExists(WindowHandle window);

// Any thread.
LRESULT WindowSend(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
bool WindowPost(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Runs a function on the main thread like a send: directly on the main thread,
// else queued and waited for (letting go of the caller's blocking-wait lock,
// platform/system/blocking_wait.h). Returns 0 without running it after the
// loop ended.
intptr_t WindowMainThreadCall(const std::function<intptr_t()>& function);

// Runs the main message loop until the quit message; returns its exit code.
int WindowMessageLoopRun();
// Posts the quit message (any thread): the main loop ends with exitCode once
// the nested loops running now have ended.
void WindowQuitPost(int exitCode);
bool WindowMessageLoopEnded();
// Serves everything queued for the main thread now, without waiting (main thread).
void WindowMessagesProcess();
// Removes the first queued mouse message of a window; false when there is none.
bool WindowPendingMouseMessageRemove(WindowHandle window);
// Whether a key (virtual-key code) is down, as seen by the key messages so far.
bool WindowKeyIsDown(uint32_t virtualKey);

// The default window procedure: WM_CLOSE destroys the window; WM_RBUTTONUP,
// the menu key and Shift+F10 send WM_CONTEXTMENU (lParam -1 from the
// keyboard); Alt+F4 sends WM_CLOSE; WM_SETCURSOR in the client area sets the
// class cursor. Everything else gives 0.
LRESULT WindowDefaultProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Timers (main thread): WM_TIMER with wParam = id every interval ms, until killed.
bool WindowTimerSet(WindowHandle window, uintptr_t id, uint32_t intervalMs);
bool WindowTimerKill(WindowHandle window, uintptr_t id);

// Showing and placing (main thread).
enum class WindowShowMode { kHide, kShow, kShowActivate };
bool WindowShow(WindowHandle window, WindowShowMode mode);
bool WindowIsVisible(WindowHandle window);
// Places the client area at (x, y) in screen coordinates with the given size.
bool WindowPlace(WindowHandle window, int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight);
bool WindowClientRectGet(WindowHandle window, WindowRect& rect);  // screen coordinates
bool WindowStyleSet(WindowHandle window, uint32_t style, uint32_t exStyle);
uint32_t WindowStyleGet(WindowHandle window);  // WS_VISIBLE reflects the window
uint32_t WindowExStyleGet(WindowHandle window);
bool WindowCaptionSet(WindowHandle window, const std::string& captionCp932);
std::string WindowCaptionGet(WindowHandle window);  // CP932
void WindowUserDataSet(WindowHandle window, uintptr_t data);
uintptr_t WindowUserDataGet(WindowHandle window);
// Client coordinates to screen coordinates and back (in game pixels in full screen).
bool WindowClientToScreen(WindowHandle window, int32_t& x, int32_t& y);
bool WindowScreenToClient(WindowHandle window, int32_t& x, int32_t& y);
// Asks for a repaint of the client area (any thread).
void WindowInvalidate(WindowHandle window);
// The window that has the keyboard focus, 0 for none.
WindowHandle WindowActiveGet();
bool WindowActivate(WindowHandle window);

// Copies a rectangle (none: everything) of a 32-bit picture with bottom-up
// rows into the window's present buffer at the same place and asks for a
// repaint. Any thread; takes only the window's present lock.
bool WindowPresent(WindowHandle window, const uint32_t* pixels, int32_t width, int32_t height,
                   const WindowRect* rect);

// Where the client area's pixels lie in the present buffer, in its pixels,
// when the buffer is a frame made for the whole screen (the GPU device's full
// screen at the desktop's resolution): in full screen such a buffer fills the
// screen and the mouse maps through the area. A width or height of 0: the
// buffer is the client area itself (the default).
bool WindowPresentArea(WindowHandle window, double left, double top, double width, double height);

// A copy of the present buffer (top-down rows), as the window shows it.
bool WindowPresentBufferCopy(WindowHandle window, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

// The shape of a window: a union of rectangles in client coordinates.
struct WindowRegion {
  std::vector<WindowRect> rects;
};
// Main thread. nullptr gives the window its whole rectangle back.
bool WindowRegionSet(WindowHandle window, const WindowRegion* region);
// Whether a client point lies inside the window's shape.
bool WindowRegionContains(WindowHandle window, int32_t x, int32_t y);

// Full screen (main thread): a borderless window over the whole screen that
// shows the client picture scaled to fit, with mouse positions mapped back to
// client pixels. Off restores the window as it was placed before.
bool WindowFullScreenSet(WindowHandle window, bool on);
bool WindowIsFullScreen(WindowHandle window);

// The primary screen.
struct ScreenInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
};
// On the main thread read from the screen; on any other thread the main
// thread's last reading (taken at start-up, on every screen change and on
// every reading there).
ScreenInfo ScreenInfoGet();

// The toolkit's object for a window, for code that injects real toolkit
// events (scripted input and tests); nullptr for message-only windows.
void* WindowToolkitObject(WindowHandle window);
// The last window that was shown (not message-only), or 0.
WindowHandle WindowLastShown();

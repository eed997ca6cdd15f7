/*
 * Turns window messages into input counters, listener calls and dialog answers for one
 * EngineWindow, and carries its composed frames to the screen. EngineWindowProcThunk finds the
 * object through the window's user data and hands messages to HandleMessage, which either answers
 * them or passes them on to the listeners and the default procedure. EngineWindowScreenUpdate runs
 * under gScreenLock: it takes the dirty area from the layer list, composes it, copies it to the
 * back buffer and presents it, while a ready Direct3D device presents the frame by itself.
 * Requests to create or destroy go to the application window, which does the work.
 */
#include "shell/engine_window.h"

#include <algorithm>

#include "platform/system/thread.h"
#include "platform/window/message_box.h"
#include "shell/app_settings.h"
#include "shell/cursor_file.h"
#include "shell/engine_window_hooks.h"
#include "shell/screen_lock.h"
#include "shell/worker_thread.h"

// Users load a hook once into a local and test that, so an unset hook is skipped and a change in
// between cannot turn a tested pointer into null.
EngineWindowHooks gEngineWindowHooks;

namespace {

// Set while an update runs, so that a nested one returns at once.
bool gUpdateInProgress = false;  // under gScreenLock

// Leaves the press counters alone, so a press that has not been dealt with stays pending.
void HeldFlagsClear(InputRecord& input) {
  input.controlHeld = 0;
  input.enter.held = 0;
  input.space.held = 0;
  input.mouseLeft.held = 0;
}

// The counter keeps a press that begins and ends between two looks at the record: with press 4 and
// seen 3 it is pending although held is 0 again.
void KeyPress(InputButton& button) {
  button.held = 1;
  ++button.press;
}

void GameThreadPrioritySet(int priority) {
  if (WorkerThread* game = gEngineWindowHooks.gameThread.load()) ThreadPrioritySet(game->threadId, priority);
}

void PopupTrack(EngineWindow& object, int32_t screenX, int32_t screenY) {
  if (auto track = gEngineWindowHooks.popupMenuTrack.load())
    track(object.window, object.popupMenu, screenX, screenY, 0);
}

// The message parameters carry pointers to the caption and the text, so the sender must keep both
// strings alive until the box is closed. A null pointer gives an empty string.
int ConfirmBox(WindowHandle window, WPARAM caption, LPARAM text, uint32_t buttons) {
  const char* captionText = reinterpret_cast<const char*>(caption);
  const char* bodyText = reinterpret_cast<const char*>(text);
  return MessageBox(window, bodyText ? bodyText : "", captionText ? captionText : "",
                    buttons | MB_ICONEXCLAMATION | MB_TOPMOST);
}

WindowRect ClientRect(const EngineWindow& object) { return {0, 0, object.clientWidth, object.clientHeight}; }

// Right and bottom are exclusive: a rectangle that ends at 100 and one that starts at 100 do not
// touch.
bool Touches(const WindowRect& a, const WindowRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Centres the default client size: on a screen of 1920 by 1080, 640 by 480 gives x 640 and y 300.
// The window itself is made later by Create.
EngineWindow::EngineWindow() {
  const ScreenInfo screen = ScreenInfoGet();
  x = (screen.width - clientWidth) / 2;
  y = (screen.height - clientHeight) / 2;
  layerList = WindowGraphicsCurrent().LayerListCreate();
}

EngineWindow::~EngineWindow() {
  EngineWindowDestroyRequest(*this);
  // Without an application window (or once the loop has ended) the request
  // does nothing: the window must still not outlive its object.
  if (const WindowHandle handle = window.load(); handle != 0 && WindowExists(handle)) {
    // The link is cut before the window goes, so messages sent during the destruction reach the
    // default procedure and not an object that is being torn down.
    WindowUserDataSet(handle, 0);
    if (WindowSystemIsMainThread()) WindowDestroy(handle);
  }
  WindowGraphicsCurrent().LayerListDelete(layerList);
  layerList = nullptr;
  child.reset();
}

// The lock is recursive, so a listener may remove itself or another one from inside its call.
// Count and slots are read anew at each step, and an emptied slot is skipped.
void EngineWindow::ListenersDispatch(WindowHandle handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(listenerLock);
  for (int32_t i = 0; i < listenerCount; ++i)
    if (MessageListener* listener = listeners[static_cast<size_t>(i)]) listener->HandleMessage(handle, message, wParam, lParam);
}

LRESULT EngineWindow::HandleMessage(WindowHandle handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const AppSettings& settings = *gAppSettings;
  switch (message) {
    case WM_DESTROY: {
      // Listeners see the destroy first (a running wait ends), then go.
      ListenersDispatch(handle, message, wParam, lParam);
      {
        // Held over the whole loop; EngineWindowListenerRemove takes it again on the same thread
        // for each slot.
        std::lock_guard lock(listenerLock);
        for (MessageListener*& listener : listeners)
          if (listener) EngineWindowListenerRemove(*this, listener);
      }
      // From here on updates, redraw checks and presents for this object return early.
      destroyed = 1;
      if (auto destroying = gEngineWindowHooks.windowDestroying.load()) destroying(handle);
      return WindowDefaultProc(handle, message, wParam, lParam);
    }
    case WM_MOVE:
      x = XFromLParam(lParam);
      y = YFromLParam(lParam);
      return 0;
    case WM_ACTIVATE:
      // A key let go while another window is active sends its key-up there, so its flag would
      // otherwise stay set.
      if (LoWord(wParam) == WA_INACTIVE) HeldFlagsClear(input);
      break;
    case WM_PAINT:
      if (moviePlaying) {
        HeldFlagsClear(input);
        break;
      }
      // The window system paints every expose from the picture last
      // presented, so nothing is drawn here and no lock is taken.
      return 0;
    case WM_SETCURSOR:
      // Outside the client area, or with no cursor set, the default handling picks the cursor.
      if (LoWord(static_cast<uintptr_t>(lParam)) == HTCLIENT && classCursor) {
        CursorSet(classCursor);
        return 0;
      }
      break;
    case WM_CONTEXTMENU:
      if (popupMenu) {
        // The mouse form of this message needs no menu here, since WM_RBUTTONDOWN has opened it.
        // The keyboard form carries no position, so the menu opens at the cursor.
        if (lParam == kContextMenuFromKeyboard) {
          int32_t cursorX = 0, cursorY = 0;
          CursorPositionGet(cursorX, cursorY);
          PopupTrack(*this, cursorX, cursorY);
        }
        return 0;
      }
      break;
    case WM_KEYDOWN:
      // Auto-repeat arrives with the previous-down bit set; leaving it out makes a key held for
      // seconds count as one press.
      if (!(lParam & kKeyPreviousDown)) {
        if (wParam == settings.gKeyCtrl) {
          input.controlHeld = 1;
          ++input.controlPress;
        }
        if (wParam == settings.gKeyEnter) KeyPress(input.enter);
        if (wParam == settings.gKeySpace) KeyPress(input.space);
        if (wParam == settings.gKeyLeft) KeyPress(input.left);
        if (wParam == settings.gKeyRight) KeyPress(input.right);
      }
      break;
    case WM_KEYUP:
      if (wParam == settings.gKeyCtrl) input.controlHeld = 0;
      if (wParam == settings.gKeyEnter) input.enter.held = 0;
      if (wParam == settings.gKeySpace) input.space.held = 0;
      break;
    case WM_LBUTTONDOWN:
      KeyPress(input.mouseLeft);
      break;
    case WM_MBUTTONDOWN:
      KeyPress(input.mouseMiddle);
      break;
    case WM_RBUTTONDOWN:
      KeyPress(input.mouseRight);
      // The press is counted already, but with a menu neither the listeners nor the default
      // procedure see the message. The menu wants screen coordinates, while lParam holds client
      // ones.
      if (popupMenu) {
        int32_t pointX = XFromLParam(lParam), pointY = YFromLParam(lParam);
        WindowClientToScreen(handle, pointX, pointY);
        PopupTrack(*this, pointX, pointY);
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      input.mouseLeft.held = 0;
      break;
    case WM_RBUTTONUP:
      input.mouseRight.held = 0;
      break;
    case WM_MBUTTONUP:
      input.mouseMiddle.held = 0;
      break;
    case WM_MOUSEWHEEL:
      // One step for a full notch: with a WHEEL_DELTA of 120, a delta of 240 adds 2 and -120 takes
      // 1 away.
      input.wheelSteps += WheelDeltaFromWParam(wParam) / WHEEL_DELTA;
      break;
    case WM_ENTERMENULOOP:
      // wParam is nonzero for a popup menu. The game thread runs at the lowest priority until
      // WM_EXITMENULOOP sets it back to normal.
      if (wParam) {
        inPopupMenu = 1;
        GameThreadPrioritySet(THREAD_PRIORITY_LOWEST);
      }
      break;
    case WM_EXITMENULOOP:
      WindowPendingMouseMessageRemove(handle);
      inPopupMenu = 0;
      {
        // One hold covers both marking and drawing, so no other update can take the dirty area in
        // between. The whole client area is marked to redraw what the menu covered.
        std::lock_guard lock(gScreenLock);
        WindowGraphicsCurrent().LayerListDirtyAdd(layerList, ClientRect(*this));
        EngineWindowScreenUpdate(*this);
      }
      GameThreadPrioritySet(THREAD_PRIORITY_NORMAL);
      break;
    case kMessageConfirmOkCancel: {
      const int answer = ConfirmBox(handle, wParam, lParam, MB_OKCANCEL);
      return answer == IDOK || answer == IDYES ? 1 : 0;
    }
    case kMessageCursorShow:
      cursorHidden = 0;
      // The call moves a counter, and the cursor shows from 0 up, so one call may not be enough:
      // from -3 it takes three. Hiding repeats in the same way until the counter is below 0.
      while (CursorShow(true) < 0) {
      }
      return 0;
    case kMessageCursorHide:
      cursorHidden = 1;
      while (CursorShow(false) >= 0) {
      }
      return 0;
    case kMessageSaveFileDialog:
      if (auto dialog = gEngineWindowHooks.saveFileDialog.load()) return dialog(handle, lParam);
      return 0;
    case kMessageConfirmOk:
      return ConfirmBox(handle, wParam, lParam, MB_OK) == IDOK ? 1 : 0;
    case kMessageConfirmYesNo:
      return ConfirmBox(handle, wParam, lParam, MB_YESNO) == IDYES ? 1 : 0;
    default:
      break;
  }
  // Reached by the cases that break; those that return have kept the message from the listeners.
  ListenersDispatch(handle, message, wParam, lParam);
  return WindowDefaultProc(handle, message, wParam, lParam);
}

// WM_NCCREATE brings the object pointer given to WindowCreate. It is stored before the lookup, so
// this same message already reaches the object. Messages that come before it, or after the
// destructor has cleared the link, get the default handling.
LRESULT EngineWindowProcThunk(WindowHandle handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* info = reinterpret_cast<const WindowCreateInfo*>(lParam);
    WindowUserDataSet(handle, reinterpret_cast<uintptr_t>(info ? info->createParam : nullptr));
  }
  auto* object = reinterpret_cast<EngineWindow*>(WindowUserDataGet(handle));
  return object ? object->HandleMessage(handle, message, wParam, lParam)
                : WindowDefaultProc(handle, message, wParam, lParam);
}

bool EngineWindow::Create() { return EngineWindowCreate(*this); }

bool EngineWindow::DestroyWindow() { return EngineWindowDestroyWindow(*this); }

bool EngineWindowCreate(EngineWindow& object) {
  // An edit control keeps the classCursor it has; other windows take the game's normal cursor, or
  // the arrow when none is loaded.
  if (object.className != "EDIT") {
    const CursorHandle normal = gAppSettings->gNormalCursor.load();
    object.classCursor = normal ? normal : CursorArrow();
  }
  WindowCreateParams params;
  params.className = object.className;
  params.caption = object.caption;
  params.style = object.style;
  params.exStyle = object.exStyle;
  params.x = object.x;
  params.y = object.y;
  params.clientWidth = object.clientWidth;
  params.clientHeight = object.clientHeight;
  params.parent = object.parent;
  params.menuOrId = object.menuOrId;
  params.procedure = EngineWindowProcThunk;
  params.createParam = &object;
  // Cleared before WindowCreate, because HandleMessage can already run during the creation.
  // object.window is set only after that call returns.
  object.destroyed = 0;
  const WindowHandle handle = WindowCreate(params);
  object.window = handle;
  if (handle) WindowClassCursorSet(handle, object.classCursor);
  // The pictures are made even when the window could not be, so a false result still leaves them
  // allocated. These two start out filled with one colour; held gets no fill.
  for (Image* image : {&object.backBuffer, &object.composition}) {
    ImageCreate(*image, object.clientWidth, object.clientHeight, 32);
    ImageFill(*image, 0xFFFFFF);
  }
  ImageCreate(object.held, object.clientWidth, object.clientHeight, 32);
  return handle != 0;
}

bool EngineWindowDestroyWindow(EngineWindow& object) {
  const WindowHandle handle = object.window.load();
  // A failed destroy leaves the handle in place, so the call can be repeated; after a success the
  // next call finds 0 and returns false.
  if (!handle || !WindowDestroy(handle)) return false;
  object.window = 0;
  return true;
}

// The true result says only that the request was sent; whether a window came of it shows in
// object.window. The object travels as a bare pointer and must live until the request is done.
bool EngineWindowCreateRequest(EngineWindow& object) {
  WindowSend(gAppSettings->gAppWindow, kRequestWindowCreate, 0, reinterpret_cast<LPARAM>(&object));
  return true;
}

bool EngineWindowDestroyRequest(EngineWindow& object) {
  WindowSend(gAppSettings->gAppWindow, kRequestWindowDestroy, 0, reinterpret_cast<LPARAM>(&object));
  return true;
}

void EngineWindowShow(EngineWindow& object, bool show) {
  const WindowHandle handle = object.window.load();
  // Handle and mode are copied into the call, so the main thread does not touch the object.
  const WindowShowMode mode = show ? WindowShowMode::kShowActivate : WindowShowMode::kHide;
  // From another thread (the game main) the main thread shows it while the caller waits.
  WindowMainThreadCall([handle, mode] { return static_cast<intptr_t>(WindowShow(handle, mode)); });
}

// When full screen cannot be entered, the window branch runs as if it had been turned off, so a
// refused switch also goes through DisplayFullScreenLeave.
void EngineWindowFullScreenSet(EngineWindow& object, bool on) {
  WindowGraphics& graphics = WindowGraphicsCurrent();
  const WindowHandle handle = object.window.load();
  bool windowMode = !on;
  if (on) {
    if (graphics.DisplayFullScreenEnter(object.clientWidth, object.clientHeight)) {
      object.style |= WS_VISIBLE;
      WindowFullScreenSet(handle, true);
      gAppSettings->gFullScreen = 1;
    } else {
      windowMode = true;
    }
  }
  if (windowMode) {
    graphics.DisplayFullScreenLeave();
    const ScreenInfo screen = ScreenInfoGet();
    // Depths from 1 to 8 bits leave the window and gFullScreen untouched; 0, 16 or 32 go on.
    if (screen.bitsPerPixel < 1 || screen.bitsPerPixel > 8) {
      // No display mode changes here, so there is nothing to wait for; the
      // window is raised and activated, not kept above every other window.
      const int32_t x = (screen.width - object.clientWidth) / 2;
      const int32_t y = (screen.height - object.clientHeight) / 2;
      WindowFullScreenSet(handle, false);
      WindowStyleSet(handle, object.style, object.exStyle & ~WS_EX_TOPMOST);
      WindowPlace(handle, x, y, object.clientWidth, object.clientHeight);
      object.x = x;
      object.y = y;
      WindowShow(handle, WindowShowMode::kShowActivate);
      gAppSettings->gFullScreen = 0;
    }
  }
  {
    // Taken only now: the window calls above can run message handlers that take the listener lock,
    // and that one must come before the screen lock.
    std::lock_guard lock(gScreenLock);
    graphics.LayerListDirtyAdd(object.layerList, ClientRect(object));
  }
  CursorsReload();
}

// Covers the picture with rectangles one pixel high, one for each run of pixels that differ from
// the transparent colour. In a row T T A A T the run gives {2, y, 4, y + 1}. Without pixels
// pendingRegion stays null; a picture all in the transparent colour gives a region with no
// rectangles.
void EngineWindowRegionBuild(EngineWindow& object) {
  object.pendingRegion.reset();
  const Image& image = object.composition;
  const uint32_t* pixels = image.colourPixels();
  if (!pixels || image.width <= 0 || image.height <= 0) return;
  auto region = std::make_unique<WindowRegion>();
  // The first stored pixel, at the bottom left, sets the transparent colour. The mask drops the
  // top byte, so only the three colour bytes are compared.
  const uint32_t transparent = pixels[0] & 0xFFFFFFu;
  // Rows are stored bottom-up; the region counts from the top.
  for (int32_t y = 0; y < image.height; ++y) {
    const uint32_t* row = pixels + image.WordIndex(0, y);
    int32_t x = 0;
    while (x < image.width) {
      while (x < image.width && (row[x] & 0xFFFFFFu) == transparent) ++x;
      const int32_t start = x;
      while (x < image.width && (row[x] & 0xFFFFFFu) != transparent) ++x;
      if (x > start) region->rects.push_back({start, y, x, y + 1});
    }
  }
  object.pendingRegion = std::move(region);
}

// Control and skip mode work in auto mode too, Enter and the left button only outside it. Presses
// are looked at and not acknowledged, so the same press gives true again until Acknowledge is
// called.
bool EngineWindowSkipRequested(EngineWindow& object) {
  if (!object.effectSkipAllowed) return false;
  const InputRecord& input = object.input;
  if (input.controlHeld || gAppSettings->gSkipMode) return true;
  return !gAppSettings->gAutoMode && (input.enter.Pending() || input.mouseLeft.Pending());
}

bool EngineWindowNeedsRedraw(EngineWindow& object, uint32_t elapsedMs) {
  if (object.destroyed || !object.layerList) return false;
  WindowGraphics& graphics = WindowGraphicsCurrent();
  // The animation test stands first so that it gets elapsedMs even when the list is already dirty.
  return graphics.LayerListAnimationDue(object.layerList, elapsedMs) || !graphics.LayerListDirtyEmpty(object.layerList);
}

void EngineWindowPresentRect(EngineWindow& object, const WindowRect* rect) {
  // With Direct3D ready, the frame has been shown by Present and was not copied to the back
  // buffer.
  if (object.destroyed || WindowGraphicsCurrent().Direct3DReady()) return;
  // A dirty rectangle of no width and no height means nothing changed; a null rect is passed on.
  if (rect && rect->left == rect->right && rect->top == rect->bottom) return;
  const Image& back = object.backBuffer;
  WindowPresent(object.window, back.colourPixels(), back.width, back.height, rect);
  if (auto presented = gEngineWindowHooks.presented.load()) presented(object, rect);
}

// Fails for null, for a listener already in the table and when the 16 slots are full. The first
// gap is filled: with slots 0 and 2 in use, slot 1 is taken and the count stays 3.
bool EngineWindowListenerAdd(EngineWindow& object, MessageListener* listener) {
  if (!listener) return false;
  std::lock_guard lock(object.listenerLock);
  auto& slots = object.listeners;
  if (std::find(slots.begin(), slots.end(), listener) != slots.end()) return false;
  auto free = std::find(slots.begin(), slots.end(), nullptr);
  if (free == slots.end()) return false;
  *free = listener;
  object.listenerCount = std::max(object.listenerCount, static_cast<int32_t>(free - slots.begin()) + 1);
  return true;
}

void EngineWindowListenerRemove(EngineWindow& object, MessageListener* listener) {
  {
    std::lock_guard lock(object.listenerLock);
    auto& slots = object.listeners;
    auto it = std::find(slots.begin(), slots.end(), listener);
    if (it != slots.end()) *it = nullptr;
    // Counts up to the last slot in use: after removing C from {A, null, C} it is 1, after
    // removing A it stays 3.
    int32_t count = 0;
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i]) count = static_cast<int32_t>(i) + 1;
    object.listenerCount = count;
  }
  // Posted after the lock is given back, and also when the listener was not in the table.
  WindowPost(object.window, kMessageListenerRemoved, 0, 0);
}

// False means that drawing is off for this window: it is destroyed, stopped or playing a movie.
// The caller must hold gScreenLock, which also guards gUpdateInProgress.
bool EngineWindowScreenUpdate(EngineWindow& object) {
  WindowGraphics& graphics = WindowGraphicsCurrent();
  if (object.destroyed) return false;
  // Stands before the stop checks, so the device follows a switch of full screen even while
  // drawing is stopped.
  graphics.DeviceFollowFullScreen();
  if (object.drawingStopped || object.moviePlaying) return false;
  // A nested call leaves the dirty area untaken, so the areas it marked stay for a later update.
  if (gUpdateInProgress) return true;
  gUpdateInProgress = true;
  const WindowRect dirty = graphics.LayerListDirtyTake(object.layerList);
  const bool direct3D = graphics.Direct3DReady();
  if (direct3D) {
    if (graphics.SceneBegin(object)) {
      graphics.ComposeDirect3D(object, dirty);
      graphics.CaptureIfRequested(object);
    }
    graphics.Present();
  } else {
    const bool leaveOutParticles = gAppSettings->gTransitionMode == -1 && graphics.ParticleEffectRunning();
    graphics.ComposeGdi(object, dirty, leaveOutParticles);
  }
  if (object.regionEnabled) {
    EngineWindowRegionBuild(object);
    if (object.pendingRegion) {
      // The window gets the new region before the move below frees the old one.
      WindowRegionSet(object.window, object.pendingRegion.get());
      object.region = std::move(object.pendingRegion);
    }
  }
  if (!direct3D) {
    // Copy the dirty rectangle from the composition into the back buffer.
    Image& from = object.composition;
    Image& to = object.backBuffer;
    if (from.colourPixels() && to.colourPixels() && from.width == to.width && from.height == to.height) {
      // The dirty area may reach past the picture: at a width of 640, -20 to 700 becomes 0 to 640,
      // and 700 to 800 becomes 640 to 640, which copies nothing.
      const int32_t left = std::clamp(dirty.left, 0, to.width), right = std::clamp(dirty.right, 0, to.width);
      const int32_t top = std::clamp(dirty.top, 0, to.height), bottom = std::clamp(dirty.bottom, 0, to.height);
      for (int32_t row = top; row < bottom && left < right; ++row)
        std::copy(from.colourPixels() + from.WordIndex(left, row), from.colourPixels() + from.WordIndex(right - 1, row) + 1,
                  to.colourPixels() + to.WordIndex(left, row));
    }
    // Waits between the copy and the present, so only the present has to fall into the blank.
    if (gAppSettings->gVerticalSync) graphics.WaitVBlank();
    EngineWindowPresentRect(object, &dirty);
  }
  // The owned child (the text input box) draws itself over the new frame.
  if (object.child && object.child->window) {
    const EngineWindow& child = *object.child;
    const WindowRect childRect{child.x, child.y, child.x + child.clientWidth, child.y + child.clientHeight};
    // A child outside the dirty area is still intact and is not asked to repaint.
    if (Touches(childRect, dirty)) WindowInvalidate(child.window);
  }
  gUpdateInProgress = false;
  return true;
}

// Code that marks an area and draws it in one step takes the lock itself and calls the plain form,
// as WM_EXITMENULOOP does.
bool EngineWindowScreenUpdateLocked(EngineWindow& object) {
  std::lock_guard lock(gScreenLock);
  return EngineWindowScreenUpdate(object);
}

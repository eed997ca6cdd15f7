// The base class of the program's windows (the game window, the text input
// box): the window itself, its three pictures, its layer list, up to 16
// message listeners and the input record read by the waits and the
// interpreter. Objects may live on any thread; their windows are created and
// destroyed on the main thread through requests to the application window.
//
// Listener table: one lock guards it and is held while the listeners are
// called, so a removal waits for a call in flight. Lock order: the listener
// lock before the screen lock; never add or remove a listener while holding
// the screen lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "graphics/image.h"
#include "platform/window/cursor.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "shell/message_listener.h"
#include "shell/window_graphics.h"

// Requests to the application window.
constexpr uint32_t kRequestWindowCreate = 0x8001;
constexpr uint32_t kRequestWindowDestroy = 0x8002;
// Messages of the window base class.
constexpr uint32_t kMessageListenerRemoved = 0x8007;
constexpr uint32_t kMessageConfirmOkCancel = 0x800A;
constexpr uint32_t kMessageCursorShow = 0x800B;
constexpr uint32_t kMessageCursorHide = 0x800C;
constexpr uint32_t kMessageSaveFileDialog = 0x800F;
constexpr uint32_t kMessageConfirmOk = 0x8010;
constexpr uint32_t kMessageConfirmYesNo = 0x8011;

constexpr size_t kListenerSlots = 16;

// A key or button: held, and presses counted against the presses dealt with.
struct InputButton {
  std::atomic<uint8_t> held{0};
  std::atomic<uint32_t> press{0};
  std::atomic<uint32_t> seen{0};
  bool Pending() const { return press.load() != seen.load(); }
  void Acknowledge() { seen.store(press.load()); }
};

struct InputRecord {
  std::atomic<uint8_t> controlHeld{0};
  std::atomic<uint32_t> controlPress{0};
  InputButton enter;
  InputButton space;
  InputButton left;
  InputButton right;
  InputButton mouseLeft;
  InputButton mouseRight;
  InputButton mouseMiddle;
  std::atomic<int32_t> wheelSteps{0};
};

class EngineWindow {
 public:
  EngineWindow();           // EngineWindowInit
  virtual ~EngineWindow();  // EngineWindowDestroy
  EngineWindow(const EngineWindow&) = delete;
  EngineWindow& operator=(const EngineWindow&) = delete;

  virtual LRESULT HandleMessage(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
  virtual bool Create();         // main thread only
  virtual bool DestroyWindow();  // main thread only

  std::atomic<WindowHandle> window{0};
  uintptr_t menuOrId = 0;
  uintptr_t popupMenu = 0;  // none: no popup on right click
  std::unique_ptr<WindowRegion> region;
  std::unique_ptr<WindowRegion> pendingRegion;
  uint32_t style = WS_POPUP;
  uint32_t exStyle = WS_EX_TOOLWINDOW;
  int32_t clientHeight = 480;
  int32_t clientWidth = 640;
  std::atomic<int32_t> x{0};
  std::atomic<int32_t> y{0};
  WindowHandle parent = 0;
  std::string className = "QuezWindowClass";
  std::string caption;  // CP932
  std::atomic<uint8_t> regionEnabled{0};
  std::atomic<uint8_t> drawingStopped{0};
  std::atomic<uint8_t> inPopupMenu{0};
  CursorHandle classCursor = 0;
  std::atomic<uint8_t> effectSkipAllowed{0};
  std::unique_ptr<EngineWindow> child;
  std::atomic<uint8_t> cursorHidden{0};
  Image backBuffer;
  Image composition;
  Image held;
  GraphicLayerList* layerList = nullptr;
  std::recursive_mutex listenerLock;
  std::array<MessageListener*, kListenerSlots> listeners{};
  int32_t listenerCount = 0;  // one more than the highest occupied slot
  InputRecord input;
  std::atomic<uint8_t> moviePlaying{0};
  std::atomic<uint8_t> destroyed{0};

  // Calls every listener in slot order (under the listener lock).
  void ListenersDispatch(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);
};

// The registered window procedure: ties the window to its object.
LRESULT EngineWindowProcThunk(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam);

bool EngineWindowCreate(EngineWindow& object);
bool EngineWindowDestroyWindow(EngineWindow& object);
bool EngineWindowCreateRequest(EngineWindow& object);
bool EngineWindowDestroyRequest(EngineWindow& object);
void EngineWindowShow(EngineWindow& object, bool show);
void EngineWindowFullScreenSet(EngineWindow& object, bool on);
void EngineWindowRegionBuild(EngineWindow& object);
bool EngineWindowSkipRequested(EngineWindow& object);
bool EngineWindowNeedsRedraw(EngineWindow& object, uint32_t elapsedMs);
void EngineWindowPresentRect(EngineWindow& object, const WindowRect* rect);
bool EngineWindowListenerAdd(EngineWindow& object, MessageListener* listener);
void EngineWindowListenerRemove(EngineWindow& object, MessageListener* listener);
// Runs under the screen lock; the Locked form takes it first.
bool EngineWindowScreenUpdate(EngineWindow& object);
bool EngineWindowScreenUpdateLocked(EngineWindow& object);

// The message queue of the main thread, the main loop, sends and posts,
// window records and timers.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <variant>

#include "platform/system/blocking_wait.h"
#include "platform/system/codepage.h"
#include "platform/window/line_edit.h"
#include "platform/window/window_private.h"

namespace {

// A private event type, by which the dispatcher tells its own wake-ups from the toolkit's events.
const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::User + 0x101);

// A call waited for by another thread.
struct CallRequest {
  // The request lives on the waiting thread's stack and the queue holds just its address. That
  // works because the waiter does not return before done is set.
  std::function<intptr_t()> function;
  intptr_t result = 0;
  // Written and read under gQueueLock, as is result once the request is queued.
  bool done = false;
  std::condition_variable doneSignal;
};

struct PostItem {
  WindowHandle window;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};
struct QuitItem {
  int code;
};
using QueueItem = std::variant<PostItem, CallRequest*, std::function<void()>, QuitItem>;

enum class LoopState { kNotStarted, kRunning, kEnded };

// Receives one serve event per queued item, on the main thread.
class Dispatcher : public QObject {
 public:
  bool event(QEvent* event) override;
};

// Guards the queue, the loop state and the completion of calls. It is released before an item
// runs, because procedures send and post messages themselves.
std::mutex gQueueLock;
std::deque<QueueItem> gQueue;
LoopState gLoopState = LoopState::kNotStarted;  // under gQueueLock
// Made once by WindowSystemInit. It receives the wake-ups, is the parent of the timers, and being
// non-null marks the window system as started.
Dispatcher* gDispatcher = nullptr;
std::thread::id gMainThread;
QApplication* gOwnApplication = nullptr;

QEventLoop* gMainLoop = nullptr;
std::optional<int> gQuitPending;  // quit served while no main loop ran

std::mutex gWindowsLock;
// The map holds a share of each record; a caller that looked one up keeps it alive even after
// WindowDestroy has erased it here.
std::unordered_map<WindowHandle, std::shared_ptr<WindowRecord>> gWindows;
// Handles count up in steps of 4 (0x10000, 0x10004, ...), so a destroyed window's handle is not
// passed on to the next window.
WindowHandle gNextHandle = 0x10000;
WindowHandle gLastShown = 0;

// Serves the item at the front, whichever wake-up led here. Wake-ups are interchangeable, and it
// is the order of the queue that counts.
void ServeOne() {
  QueueItem item;
  {
    std::lock_guard lock(gQueueLock);
    // An empty queue is normal: an item can be removed while its wake-up is still on the way.
    if (gQueue.empty()) return;
    item = std::move(gQueue.front());
    gQueue.pop_front();
  }
  if (auto* post = std::get_if<PostItem>(&item)) {
    WindowDispatch(post->window, post->message, post->wParam, post->lParam);
  } else if (auto* call = std::get_if<CallRequest*>(&item)) {
    CallRequest* request = *call;
    intptr_t result = request->function();
    // The lock is held through the notification on purpose. The condition variable is on the
    // waiter's stack, and the waiter cannot return and destroy it until this lock is released.
    std::lock_guard lock(gQueueLock);
    request->result = result;
    request->done = true;
    request->doneSignal.notify_all();
  } else if (auto* function = std::get_if<std::function<void()>>(&item)) {
    (*function)();
  } else if (auto* quit = std::get_if<QuitItem>(&item)) {
    // Ends the main loop with this code. With no main loop running the code is kept, and
    // WindowMessageLoopRun returns it at once.
    if (gMainLoop)
      gMainLoop->exit(quit->code);
    else
      gQuitPending = quit->code;
  }
}

bool Dispatcher::event(QEvent* event) {
  // Orders this thread after the poster's use of the queue lock, under which
  // the event was made (the toolkit's own hand-over is invisible to checkers).
  { std::lock_guard lock(gQueueLock); }
  if (event->type() != kServeEvent) return QObject::event(event);
  ServeOne();
  return true;
}

// Appends an item and wakes the main thread; false after the loop ended.
bool Enqueue(QueueItem item) {
  QEvent* wake = nullptr;
  {
    std::lock_guard lock(gQueueLock);
    // Tested under the same lock that ends the loop, so an item is either in the queue when it is
    // drained or refused here; no sender is left waiting. Items are accepted before the loop
    // starts.
    if (gLoopState == LoopState::kEnded || !gDispatcher) return false;
    gQueue.push_back(std::move(item));
    // A plain event carries nothing: the item travels in our own queue.
    wake = new QEvent(kServeEvent);
  }
  // Posted after the queue lock is released. Wake-ups of two threads may thus arrive in another
  // order than their items, which does no harm since the front item is served.
  QCoreApplication::postEvent(gDispatcher, wake);
  return true;
}

void ScreenChanged() {
  // Reading first refreshes the copy for other threads before a window hears of the change.
  ScreenInfo info = ScreenInfoGet();
  for (WindowWidget* widget : WindowWidgetsAll()) {
    // A procedure called earlier in this loop may have destroyed a window, whose widget then has
    // no record. Windows with a parent are not told.
    if (!widget->record || widget->record->parent) continue;
    WindowDispatch(widget->record->handle, WM_DISPLAYCHANGE, static_cast<WPARAM>(info.bitsPerPixel),
                   MakeLParam(info.width, info.height));
  }
}

QString ToUtf16(const std::string& cp932) { return QString::fromStdString(Cp932ToUtf8Lossy(cp932)); }

Qt::WindowFlags FlagsForStyle(uint32_t style, uint32_t exStyle, bool child) {
  if (child) return Qt::Widget;
  Qt::WindowFlags flags = (exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a plain
  // border does not count as a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    // CustomizeWindowHint turns off the toolkit's default title-bar buttons, leaving those the
    // style bits add below.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  if (exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

void ApplyGeometry(WindowRecord& record) {
  WindowWidget* widget = record.widget;
  // In full screen the record alone holds the new placement; it is applied when full screen is
  // left.
  if (!widget || record.fullScreen) return;
  // The widget is kept at least 1 pixel in size, while the record keeps the size asked for, even
  // 0.
  int w = std::max(record.clientWidth, 1), h = std::max(record.clientHeight, 1);
  // A fixed size also keeps the user from resizing the window; WindowFullScreenSet has to lift it.
  widget->setFixedSize(w, h);
  widget->move(record.x, record.y);
  // A child widget has no frame of its own, so move() has already placed its client area.
  if (!widget->isWindow()) return;
  // The window manager places the frame; keep the client where it was asked.
  QRect geometry = widget->geometry();
  if (geometry.x() != record.x || geometry.y() != record.y) widget->setGeometry(record.x, record.y, w, h);
}

}  // namespace

// ---- records -------------------------------------------------------------

std::shared_ptr<WindowRecord> WindowRecordFind(WindowHandle window) {
  std::lock_guard lock(gWindowsLock);
  auto it = gWindows.find(window);
  return it == gWindows.end() ? nullptr : it->second;
}

// Returns a copy taken under the lock, so that callers can run window procedures over the list
// without holding gWindowsLock.
std::vector<WindowWidget*> WindowWidgetsAll() {
  std::vector<WindowWidget*> widgets;
  std::lock_guard lock(gWindowsLock);
  for (auto& [handle, record] : gWindows)
    if (record->widget && !record->destroyed) widgets.push_back(record->widget);
  return widgets;
}

// Looks the window up at the moment of the call, so a message queued for a window that has gone
// gives 0. No lock is held while the procedure runs, which lets it create, destroy and message
// windows.
LRESULT WindowDispatch(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || record->destroyed || !record->procedure) return 0;
  WindowProcedure procedure = record->procedure;  // the record may go while it runs
  return procedure(window, message, wParam, lParam);
}

void MainThreadQueue(std::function<void()> function) { Enqueue(std::move(function)); }

// ---- system --------------------------------------------------------------

namespace {

std::string gProgramName;

// The toolkit ends the process when its display cannot be opened; during
// start-up that ends in the programs' own message and exit code instead.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s: no display can be opened\n", gProgramName.c_str());
    // Qt aborts the process when a handler returns from a fatal message, so the exit has to happen
    // here. _Exit skips static destructors, which could touch a half-built application.
    std::_Exit(1);
  }
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// A display the toolkit may try: a platform named for it, or a display server.
bool DisplayNamed() {
  // One non-empty variable is enough. This is asked before the application is constructed, because
  // a failure in there ends the process instead of returning.
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

bool WindowSystemInit(int& argc, char** argv) {
  if (!QCoreApplication::instance()) {
    if (!DisplayNamed()) return false;
    const std::string program = argc > 0 && argv[0] ? argv[0] : "";
    // "/usr/bin/game" gives "game"; a name without a slash is kept whole.
    gProgramName = program.substr(program.rfind('/') == std::string::npos ? 0 : program.rfind('/') + 1);
    QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
    // QApplication keeps referring to argc and argv, so both must live as long as it does. The
    // message handler is in place just for this construction.
    gOwnApplication = new QApplication(argc, argv);
    qInstallMessageHandler(previous);
  } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    return false;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  gMainThread = std::this_thread::get_id();
  // A second call keeps the dispatcher, so the queue's receiver stays the same and the screen
  // signal is not connected twice.
  if (!gDispatcher) {
    gDispatcher = new Dispatcher;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QObject::connect(screen, &QScreen::geometryChanged, gDispatcher, [] { ScreenChanged(); });
    }
  }
  ScreenInfoGet();  // the other threads read this copy
  return QGuiApplication::primaryScreen() != nullptr;
}

// False on every thread until WindowSystemInit has made the dispatcher, so main-thread functions
// refuse to work before then.
bool WindowSystemIsMainThread() { return gDispatcher && std::this_thread::get_id() == gMainThread; }

intptr_t WindowMainThreadCall(const std::function<intptr_t()>& function) {
  // Queuing here would deadlock: the main thread would wait for an item that it alone can serve.
  if (WindowSystemIsMainThread()) return function();
  CallRequest request;
  request.function = function;
  // Let go before the request can run: it may need what the caller holds.
  BlockingWaitScope wait;
  // Queues the address of a local, valid because this function waits below until the request is
  // done. When refused, nothing was queued and there is nothing to wait for.
  if (!Enqueue(&request)) return 0;
  std::unique_lock lock(gQueueLock);
  // The call may already have run before the lock was taken; the condition covers that as well as
  // spurious wake-ups.
  request.doneSignal.wait(lock, [&] { return request.done; });
  return request.result;
}

LRESULT WindowSend(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || record->destroyed) return 0;
  if (WindowSystemIsMainThread()) return WindowDispatch(window, message, wParam, lParam);
  // Captures the handle, not the record: the window may be destroyed before the main thread gets
  // here, and WindowDispatch then gives 0.
  return WindowMainThreadCall([=] { return WindowDispatch(window, message, wParam, lParam); });
}

bool WindowPost(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || record->destroyed) return false;
  // True means queued, not delivered.
  return Enqueue(PostItem{window, message, wParam, lParam});
}

int WindowMessageLoopRun() {
  if (!WindowSystemIsMainThread()) return 0;
  {
    std::lock_guard lock(gQueueLock);
    gLoopState = LoopState::kRunning;
  }
  int code = 0;
  // The quit was served before this loop began, for instance by WindowMessagesProcess, so no loop
  // is started.
  if (gQuitPending) {
    code = *gQuitPending;
  } else {
    QEventLoop loop;
    gMainLoop = &loop;
    code = loop.exec();
    // The loop is a local, so the pointer must be cleared before it goes out of scope.
    gMainLoop = nullptr;
  }
  gQuitPending.reset();
  // From here on nobody serves the queue: release every waiting sender.
  std::lock_guard lock(gQueueLock);
  // Ending the state and draining the queue share one hold of the lock, so nothing can slip in
  // between. Waiting calls get 0, while posts and queued functions are dropped without running.
  gLoopState = LoopState::kEnded;
  for (QueueItem& item : gQueue) {
    if (auto* call = std::get_if<CallRequest*>(&item)) {
      (*call)->result = 0;
      (*call)->done = true;
      (*call)->doneSignal.notify_all();
    }
  }
  gQueue.clear();
  return code;
}

// The quit travels in the same queue, so messages posted earlier are served before it.
void WindowQuitPost(int exitCode) { Enqueue(QuitItem{exitCode}); }

bool WindowMessageLoopEnded() {
  std::lock_guard lock(gQueueLock);
  return gLoopState == LoopState::kEnded;
}

// Runs the toolkit's pending events as well, so input, painting and timers may call window
// procedures before this returns.
void WindowMessagesProcess() {
  if (WindowSystemIsMainThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool WindowPendingMouseMessageRemove(WindowHandle window) {
  std::lock_guard lock(gQueueLock);
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
    auto* post = std::get_if<PostItem>(&*it);
    // The range also takes in the button messages that lie between WM_MOUSEMOVE and WM_MOUSEWHEEL.
    if (post && post->window == window && post->message >= WM_MOUSEMOVE && post->message <= WM_MOUSEWHEEL) {
      // The item's wake-up stays posted; it serves a later item or finds the queue empty.
      gQueue.erase(it);
      return true;
    }
  }
  return false;
}

// ---- windows -------------------------------------------------------------

WindowHandle WindowCreate(const WindowCreateParams& params) {
  if (!WindowSystemIsMainThread()) return 0;
  auto record = std::make_shared<WindowRecord>();
  record->procedure = params.procedure;
  record->className = params.className;
  record->caption = params.caption;
  record->style = params.style;
  record->exStyle = params.exStyle;
  record->messageOnly = params.messageOnly;
  record->parent = params.parent;
  record->x = params.x;
  record->y = params.y;
  record->clientWidth = params.clientWidth;
  record->clientHeight = params.clientHeight;
  {
    std::lock_guard lock(gWindowsLock);
    record->handle = gNextHandle;
    gNextHandle += 4;
    // Registered before the first message, because WindowDispatch finds the procedure through this
    // map.
    gWindows[record->handle] = record;
  }
  const WindowHandle handle = record->handle;
  // Points at the caller's params, so a procedure must copy what it wants to keep beyond the two
  // creation messages.
  WindowCreateInfo info{params.createParam, &params};
  // No widget exists yet, so a refusal just removes the record and sends no destroy messages. An
  // empty procedure fails here too, since WindowDispatch gives 0 for it.
  if (!WindowDispatch(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&info))) {
    std::lock_guard lock(gWindowsLock);
    gWindows.erase(handle);
    return 0;
  }
  if (!params.messageOnly) {
    std::shared_ptr<WindowRecord> parent = WindowRecordFind(params.parent);
    // A window with WS_CHILD whose parent is gone or has no widget becomes a top-level window.
    const bool child = (params.style & WS_CHILD) && parent && parent->widget;
    auto* widget = new WindowWidget(record.get(), child ? parent->widget : nullptr);
    widget->setWindowFlags(FlagsForStyle(params.style, params.exStyle, child));
    widget->setWindowTitle(ToUtf16(params.caption));
    // Must be set before the calls below, which work on the record's widget. By WM_CREATE the
    // procedure can use it too.
    record->widget = widget;
    if (params.className == kLineEditClassName) LineEditInstall(*record);
    ApplyGeometry(*record);
    CursorApplyToWidget(widget);
  }
  if (WindowDispatch(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&info)) == -1) {
    // Goes through the full destruction, unlike a refused WM_NCCREATE: the procedure sees
    // WM_DESTROY and WM_NCDESTROY and the widget is released.
    WindowDestroy(handle);
    return 0;
  }
  if (params.style & WS_VISIBLE) WindowShow(handle, WindowShowMode::kShow);
  return handle;
}

bool WindowDestroy(WindowHandle window) {
  if (!WindowSystemIsMainThread()) return false;
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  // A procedure that calls WindowDestroy again from its WM_DESTROY gets false instead of
  // recursing.
  if (!record || record->destroying) return false;
  record->destroying = true;
  WindowDispatch(window, WM_DESTROY, 0, 0);
  // The handles are collected first because destroying a child takes gWindowsLock itself and
  // erases from the map being walked.
  std::vector<WindowHandle> children;
  {
    std::lock_guard lock(gWindowsLock);
    for (auto& [handle, other] : gWindows)
      if (other->parent == window) children.push_back(handle);
  }
  // Children go after the parent's WM_DESTROY and before its WM_NCDESTROY.
  for (WindowHandle child : children) WindowDestroy(child);
  WindowDispatch(window, WM_NCDESTROY, 0, 0);
  // Set after the last message, as WindowDispatch delivers nothing once it is true.
  record->destroyed = true;
  for (auto& [id, timer] : record->timers) delete timer;
  record->timers.clear();
  if (WindowWidget* widget = record->widget) {
    record->widget = nullptr;
    // The widget outlives the record until the event loop deletes it, so its pointer back must be
    // cut.
    widget->record = nullptr;
    widget->hide();
    // Deletion is deferred because this may run inside one of the widget's own event handlers, as
    // when WM_CLOSE destroys the window.
    widget->deleteLater();
  }
  std::lock_guard lock(gWindowsLock);
  gWindows.erase(window);
  if (gLastShown == window) gLastShown = 0;
  return true;
}

bool WindowExists(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  return record && !record->destroyed;
}

LRESULT WindowDefaultProc(WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      // WindowCreate takes 0 as a refusal, so procedures that pass this message on need a non-zero
      // answer.
      return 1;
    case WM_CLOSE:
      WindowDestroy(window);
      return 0;
    case WM_RBUTTONUP: {
      int32_t x = XFromLParam(lParam), y = YFromLParam(lParam);
      // The mouse message carries client coordinates, while WM_CONTEXTMENU carries screen
      // coordinates.
      WindowClientToScreen(window, x, y);
      WindowSend(window, WM_CONTEXTMENU, window, MakeLParam(x, y));
      return 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (wParam == VK_APPS || (wParam == VK_F10 && WindowKeyIsDown(VK_SHIFT)))
        WindowSend(window, WM_CONTEXTMENU, window, kContextMenuFromKeyboard);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & kKeyContextAlt)) WindowSend(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETCURSOR:
      if (LoWord(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
        if (CursorHandle cursor = WindowClassCursorGet(window)) {
          CursorSet(cursor);
          // Non-zero reports that the cursor has been set; outside the client area or without a
          // class cursor the answer is 0.
          return 1;
        }
      }
      return 0;
    default:
      return 0;
  }
}

bool WindowTimerSet(WindowHandle window, uintptr_t id, uint32_t intervalMs) {
  if (!WindowSystemIsMainThread())
    return WindowMainThreadCall([=] { return static_cast<intptr_t>(WindowTimerSet(window, id, intervalMs)); });
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || record->destroyed) return false;
  // A reference into the map: a new id starts as a null entry to be filled, while a known id keeps
  // its timer and is restarted with the new interval.
  QTimer*& timer = record->timers[id];
  if (!timer) {
    timer = new QTimer(gDispatcher);
    // Captures the handle and id, not the record, so a tick for a window that has gone finds
    // nothing and does nothing.
    QObject::connect(timer, &QTimer::timeout, gDispatcher, [window, id] { WindowDispatch(window, WM_TIMER, id, 0); });
  }
  // At least 1 ms, since a toolkit timer of 0 fires whenever the event loop is idle.
  timer->start(static_cast<int>(std::max<uint32_t>(intervalMs, 1)));
  return true;
}

bool WindowTimerKill(WindowHandle window, uintptr_t id) {
  if (!WindowSystemIsMainThread())
    return WindowMainThreadCall([=] { return static_cast<intptr_t>(WindowTimerKill(window, id)); });
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record) return false;
  auto it = record->timers.find(id);
  if (it == record->timers.end()) return false;
  delete it->second;
  record->timers.erase(it);
  return true;
}

bool WindowShow(WindowHandle window, WindowShowMode mode) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || !record->widget || !WindowSystemIsMainThread()) return false;
  QWidget* widget = record->widget;
  if (mode == WindowShowMode::kHide) {
    widget->hide();
    record->style &= ~WS_VISIBLE;
    return true;
  }
  if (record->fullScreen)
    widget->showFullScreen();
  else
    widget->show();
  // Repeated after showing, since the window manager may have moved the window while adding its
  // frame.
  ApplyGeometry(*record);
  record->style |= WS_VISIBLE;
  // Windows with a parent do not count as last shown.
  if (!record->parent) {
    std::lock_guard lock(gWindowsLock);
    gLastShown = window;
  }
  if (mode == WindowShowMode::kShowActivate) {
    widget->raise();
    widget->activateWindow();
  }
  return true;
}

bool WindowIsVisible(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  return record && record->widget && record->widget->isVisible();
}

bool WindowPlace(WindowHandle window, int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || !WindowSystemIsMainThread()) return false;
  record->x = x;
  record->y = y;
  record->clientWidth = clientWidth;
  record->clientHeight = clientHeight;
  ApplyGeometry(*record);
  return true;
}

bool WindowClientRectGet(WindowHandle window, WindowRect& rect) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record) return false;
  // Maps the client origin and adds the recorded size: origin (100, 50) with 640 by 480 gives
  // {100, 50, 740, 530}, right and bottom being exclusive.
  int32_t x = 0, y = 0;
  WindowClientToScreen(window, x, y);
  rect = {x, y, x + record->clientWidth, y + record->clientHeight};
  return true;
}

bool WindowStyleSet(WindowHandle window, uint32_t style, uint32_t exStyle) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || !WindowSystemIsMainThread()) return false;
  record->style = style;
  record->exStyle = exStyle;
  // In full screen the styles are just stored; leaving it builds the window flags from them.
  if (QWidget* widget = record->widget; widget && !record->fullScreen) {
    // Changing window flags hides a widget, so its visibility is noted first and restored below.
    const bool visible = widget->isVisible();
    widget->setWindowFlags(FlagsForStyle(style, exStyle, !widget->isWindow()));
    ApplyGeometry(*record);
    if (visible || (style & WS_VISIBLE)) widget->show();
  }
  return true;
}

uint32_t WindowStyleGet(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record) return 0;
  // The stored bit is replaced by the widget's real state, which can change without a call to
  // WindowShow.
  uint32_t style = record->style & ~WS_VISIBLE;
  if (record->widget && record->widget->isVisible()) style |= WS_VISIBLE;
  return style;
}

uint32_t WindowExStyleGet(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  return record ? record->exStyle : 0;
}

bool WindowCaptionSet(WindowHandle window, const std::string& captionCp932) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || !WindowSystemIsMainThread()) return false;
  record->caption = captionCp932;
  if (record->widget) record->widget->setWindowTitle(ToUtf16(captionCp932));
  return true;
}

std::string WindowCaptionGet(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  // The caption has no lock of its own, so other threads get an empty string instead of reading
  // it.
  return record && WindowSystemIsMainThread() ? record->caption : std::string();
}

void WindowUserDataSet(WindowHandle window, uintptr_t data) {
  if (std::shared_ptr<WindowRecord> record = WindowRecordFind(window)) record->userData = data;
}

uintptr_t WindowUserDataGet(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  return record ? record->userData.load() : 0;
}

bool WindowClientToScreen(WindowHandle window, int32_t& x, int32_t& y) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record) return false;
  // Widgets belong to the main thread; other threads make do with the recorded origin, which
  // leaves out full-screen scaling.
  if (!record->widget || !WindowSystemIsMainThread()) {
    x += record->x;
    y += record->y;
    return true;
  }
  QPoint global = record->widget->mapToGlobal(record->widget->FromClient(QPoint(x, y)));
  x = global.x();
  y = global.y();
  return true;
}

bool WindowScreenToClient(WindowHandle window, int32_t& x, int32_t& y) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record) return false;
  if (!record->widget || !WindowSystemIsMainThread()) {
    x -= record->x;
    y -= record->y;
    return true;
  }
  QPoint client = record->widget->ToClient(record->widget->mapFromGlobal(QPointF(x, y)));
  x = client.x();
  y = client.y();
  return true;
}

void WindowInvalidate(WindowHandle window) {
  auto repaint = [window] {
    // Looked up when the repaint runs, which from another thread is later, when the window may be
    // gone.
    std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
    if (record && record->widget) record->widget->update();
  };
  if (WindowSystemIsMainThread())
    repaint();
  else
    MainThreadQueue(repaint);
}

WindowHandle WindowActiveGet() {
  if (!WindowSystemIsMainThread()) return 0;
  // The active window may be one of the toolkit's that is no WindowWidget; the cast then gives
  // null and the answer is 0.
  auto* widget = dynamic_cast<WindowWidget*>(QApplication::activeWindow());
  return widget && widget->record ? widget->record->handle : 0;
}

bool WindowActivate(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || !record->widget || !WindowSystemIsMainThread()) return false;
  record->widget->raise();
  record->widget->activateWindow();
  return true;
}

namespace {
// What the main thread last read of the screen, for the other threads.
std::mutex gScreenInfoLock;
ScreenInfo gScreenInfo;
}  // namespace

ScreenInfo ScreenInfoGet() {
  if (!WindowSystemIsMainThread()) {
    std::lock_guard lock(gScreenInfoLock);
    return gScreenInfo;
  }
  ScreenInfo info;
  // Without a GUI application the result is all zeros and the shared copy stays as it was.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return info;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    info.width = screen->geometry().width();
    info.height = screen->geometry().height();
    info.bitsPerPixel = screen->depth();
  }
  std::lock_guard lock(gScreenInfoLock);
  gScreenInfo = info;
  return info;
}

void* WindowToolkitObject(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  // Converted to QWidget* before becoming void*, so the receiver must cast back to exactly that
  // type.
  return record ? static_cast<QWidget*>(record->widget) : nullptr;
}

WindowHandle WindowLastShown() {
  std::lock_guard lock(gWindowsLock);
  return gLastShown;
}

// ---- shape and full screen -------------------------------------------------

namespace {

QRegion RegionFromRects(const std::vector<WindowRect>& rects) {
  std::vector<QRect> qrects;
  qrects.reserve(rects.size());
  // Stays true while the rectangles come in rows from top to bottom and left to right without
  // touching, the form that setRects demands and does not check.
  bool banded = true;
  for (const WindowRect& r : rects) {
    if (r.Empty()) continue;
    QRect q(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (!qrects.empty()) {
      const QRect& last = qrects.back();
      // right() is the last column inside, so a gap of at least one pixel is required: after left
      // 0 and width 10 the next rectangle in the row must start at 11 or later. One starting at 10
      // touches and clears banded.
      const bool sameRow = q.top() == last.top() && q.bottom() == last.bottom() && q.left() > last.right() + 1;
      if (!sameRow && q.top() <= last.bottom()) banded = false;
    }
    qrects.push_back(q);
  }
  QRegion region;
  if (banded) {
    region.setRects(qrects.data(), static_cast<int>(qrects.size()));
  } else {
    // The union accepts overlaps and any order, at a higher cost for long lists.
    for (const QRect& q : qrects) region += q;
  }
  return region;
}

void MaskApply(WindowRecord& record) {
  if (!record.widget) return;
  // In full screen the shape is kept in the record but not applied, so the whole screen is
  // covered.
  if (record.region && !record.fullScreen) {
    // An empty shape hides everything; the toolkit reads an empty mask as none.
    record.widget->setMask(record.region->isEmpty() ? QRegion(-1, -1, 1, 1) : *record.region);
  } else {
    record.widget->clearMask();
  }
}

}  // namespace

bool WindowRegionSet(WindowHandle window, const WindowRegion* region) {
  if (!WindowSystemIsMainThread()) {
    // The caller's region may be gone when the main thread gets to it, so it is copied; a null
    // region stays null and still means the whole rectangle.
    auto copy = region ? std::make_shared<WindowRegion>(*region) : nullptr;
    if (!WindowExists(window)) return false;
    MainThreadQueue([window, copy] { WindowRegionSet(window, copy.get()); });
    return true;
  }
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record) return false;
  if (region)
    record->region = RegionFromRects(region->rects);
  else
    record->region.reset();
  MaskApply(*record);
  return true;
}

bool WindowRegionContains(WindowHandle window, int32_t x, int32_t y) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record) return false;
  // The right and bottom edges lie outside: a width of 640 covers x from 0 to 639.
  if (x < 0 || y < 0 || x >= record->clientWidth || y >= record->clientHeight) return false;
  // The region belongs to the main thread, so other threads get the answer for the plain
  // rectangle.
  if (!WindowSystemIsMainThread() || !record->region) return true;
  if (record->region->isEmpty()) return false;
  // The shape the toolkit window really has.
  if (record->widget && !record->fullScreen) return record->widget->mask().contains(QPoint(x, y));
  return record->region->contains(QPoint(x, y));
}

bool WindowFullScreenSet(WindowHandle window, bool on) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  if (!record || !record->widget || !WindowSystemIsMainThread()) return false;
  if (record->fullScreen == on) return true;
  WindowWidget* widget = record->widget;
  // Set before the widget is touched, because MaskApply and ApplyGeometry go by it.
  record->fullScreen = on;
  if (on) {
    // Lifts the fixed size set by ApplyGeometry, without which the widget could not grow to the
    // screen.
    widget->setMinimumSize(0, 0);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    MaskApply(*record);
    widget->showFullScreen();
    record->style |= WS_VISIBLE;
  } else {
    // The moves of the switch itself must not replace the windowed position.
    const int32_t x = record->x, y = record->y;
    widget->setWindowFlags(FlagsForStyle(record->style, record->exStyle, false));
    widget->showNormal();
    record->x = x;
    record->y = y;
    // Works again now that fullScreen is false; it restores the fixed size and picks up a
    // WindowPlace made during full screen.
    ApplyGeometry(*record);
    MaskApply(*record);
  }
  widget->update();
  return true;
}

bool WindowIsFullScreen(WindowHandle window) {
  std::shared_ptr<WindowRecord> record = WindowRecordFind(window);
  return record && record->fullScreen;
}

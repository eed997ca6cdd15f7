// The window base class on the real window system: windows made through the
// requests to an application window, real toolkit input, listeners, the
// region, screen updates, full screen and the cross-thread requests.
#include "shell/engine_window.h"

// Before the toolkit, whose keyword macros would clash with the layer fields.
#include "graphics/graphic_layer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <thread>

#include "platform/window/ui_responder.h"
#include "shell/app_settings.h"
#include "shell/engine_window_hooks.h"
#include "shell/screen_lock.h"

namespace {

// Stands where the application window will stand: it serves the create and
// destroy requests on the main thread.
class AppWindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    // The settings must exist before the window, since its handle is stored in them further down.
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    WindowCreateParams params;
    params.className = "TestApplicationWindowClass";
    params.messageOnly = true;
    // The object travels as a pointer in lParam, so it must stay alive until the request has been
    // served. Create and DestroyWindow run inside this procedure, on whichever thread dispatches
    // for the application window; that is how a game thread gets its window made on the main
    // thread.
    params.procedure = [](WindowHandle window, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == kRequestWindowCreate) {
        reinterpret_cast<EngineWindow*>(lParam)->Create();
        return 0;
      }
      if (message == kRequestWindowDestroy) {
        reinterpret_cast<EngineWindow*>(lParam)->DestroyWindow();
        return 0;
      }
      return WindowDefaultProc(window, message, wParam, lParam);
    };
    appWindow_ = WindowCreate(params);
    ASSERT_NE(appWindow_, 0u);
    gAppSettings->gAppWindow = appWindow_;
  }
  void TearDown() override {
    // The handle is withdrawn before the window goes, and messages still queued are dispatched
    // while the settings exist. Destroying the settings earlier would let a late message run
    // without them.
    gAppSettings->gAppWindow = 0;
    WindowDestroy(appWindow_);
    WindowMessagesProcess();
    AppSettingsDestroy();
  }

  // A shown window of the given client size, made through the request.
  std::unique_ptr<EngineWindow> MakeWindow(int32_t width = 64, int32_t height = 48) {
    // Size and position are set before the request, because the window is made from these fields.
    // The checks are EXPECT, as ASSERT returns without a value and cannot stand in a function that
    // returns one.
    auto object = std::make_unique<EngineWindow>();
    object->clientWidth = width;
    object->clientHeight = height;
    object->x = 10;
    object->y = 10;
    EXPECT_TRUE(EngineWindowCreateRequest(*object));
    EXPECT_NE(object->window.load(), 0u);
    EngineWindowShow(*object, true);
    return object;
  }

  WindowHandle appWindow_ = 0;
};

// The cast is unchecked and goes through the current handle, so call it while the window exists.
QWidget* WidgetOf(const EngineWindow& object) { return static_cast<QWidget*>(WindowToolkitObject(object.window)); }

// sendEvent delivers before it returns, so a test can check the input record on the next line and
// the event can live on the stack.
void Key(QWidget* widget, QEvent::Type type, int key, bool autoRepeat = false) {
  QKeyEvent event(type, key, Qt::NoModifier, 0, 0, 0, QString(), autoRepeat);
  QApplication::sendEvent(widget, &event);
}

// Qt's button state describes the moment after the event: a press includes its own button, a
// release no longer does. A release here therefore reports no button down, even if another was
// pressed before.
void Click(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// The delta is Qt's angle delta, where 120 is one notch of a common wheel: 60 is half a notch up,
// -240 two notches down.
void Wheel(QWidget* widget, int delta) {
  QWheelEvent event(QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// Keeps the message numbers in order of arrival. A message the window deals with itself and does
// not pass on leaves no entry, which the tests use to tell the two kinds apart.
struct RecordingListener : MessageListener {
  void HandleMessage(WindowHandle, uint32_t message, WPARAM, LPARAM) override { messages.push_back(message); }
  bool Saw(uint32_t message) const { return std::find(messages.begin(), messages.end(), message) != messages.end(); }
  std::vector<uint32_t> messages;
};

}  // namespace

TEST_F(AppWindowFixture, InputRecordFollowsRealKeyAndMouseEvents) {
  auto object = MakeWindow();
  QWidget* widget = WidgetOf(*object);
  ASSERT_NE(widget, nullptr);
  InputRecord& input = object->input;

  // A held key with auto-repeat is one press.
  Key(widget, QEvent::KeyPress, Qt::Key_Space);
  // A held key can arrive as pairs of release and press, both flagged as auto-repeat. After four
  // such pairs the press count must still be 1, not 5.
  for (int i = 0; i < 4; ++i) {
    Key(widget, QEvent::KeyRelease, Qt::Key_Space, true);
    Key(widget, QEvent::KeyPress, Qt::Key_Space, true);
    EXPECT_EQ(input.space.held.load(), 1) << "an auto-repeat release must not clear the held flag";
  }
  EXPECT_EQ(input.space.press.load(), 1u);
  Key(widget, QEvent::KeyRelease, Qt::Key_Space);
  EXPECT_EQ(input.space.held.load(), 0);

  // Half a notch adds nothing; two notches down subtract two.
  Wheel(widget, 60);
  EXPECT_EQ(input.wheelSteps.load(), 0);
  Wheel(widget, -240);
  EXPECT_EQ(input.wheelSteps.load(), -2);

  // Two quick clicks are two presses; one acknowledgement takes both.
  Click(widget, QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton);
  Click(widget, QEvent::MouseButtonRelease, {4, 4}, Qt::LeftButton);
  // Qt reports the second press of a double click as a double-click event instead of a press, so
  // it has to raise the press count as well.
  Click(widget, QEvent::MouseButtonDblClick, {4, 4}, Qt::LeftButton);
  Click(widget, QEvent::MouseButtonRelease, {4, 4}, Qt::LeftButton);
  EXPECT_EQ(input.mouseLeft.press.load(), 2u);
  EXPECT_TRUE(input.mouseLeft.Pending());
  input.mouseLeft.Acknowledge();
  EXPECT_FALSE(input.mouseLeft.Pending());

  // Deactivation clears Ctrl, Enter, Space and the left button; a key-up
  // leaves Left held.
  Key(widget, QEvent::KeyPress, Qt::Key_Control);
  Key(widget, QEvent::KeyPress, Qt::Key_Return);
  Key(widget, QEvent::KeyPress, Qt::Key_Left);
  Key(widget, QEvent::KeyRelease, Qt::Key_Left);
  Click(widget, QEvent::MouseButtonPress, {4, 4}, Qt::LeftButton);
  Click(widget, QEvent::MouseButtonPress, {4, 4}, Qt::RightButton);
  EXPECT_EQ(input.controlPress.load(), 1u);
  EXPECT_EQ(input.enter.press.load(), 1u);
  EXPECT_EQ(input.left.held.load(), 1);
  // The keys and buttons above are all still down except Left, which was released. Deactivation
  // clears a chosen set only: the right button and Left keep their held flags.
  WindowSend(object->window, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_EQ(input.controlHeld.load(), 0);
  EXPECT_EQ(input.enter.held.load(), 0);
  EXPECT_EQ(input.mouseLeft.held.load(), 0);
  EXPECT_EQ(input.left.held.load(), 1);
  EXPECT_EQ(input.mouseRight.held.load(), 1);
}

TEST_F(AppWindowFixture, ListenerTableHoldsSixteenDistinctListeners) {
  RecordingListener listeners[17];  // outlive the window, which tells them of its end
  auto object = MakeWindow();
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(EngineWindowListenerAdd(*object, &listeners[i])) << i;
  // The seventeenth listener is refused because the table is full, and the count stays at 16.
  EXPECT_FALSE(EngineWindowListenerAdd(*object, &listeners[16]));
  EXPECT_EQ(object->listenerCount, 16);
  EngineWindowListenerRemove(*object, &listeners[3]);
  EngineWindowListenerRemove(*object, &listeners[15]);
  EXPECT_EQ(object->listenerCount, 15);
  // Slots 3 and 15 are free at this point, so the refusal comes from the duplicate and not from a
  // full table.
  EXPECT_FALSE(EngineWindowListenerAdd(*object, &listeners[0]));  // already there
  EXPECT_EQ(std::count(object->listeners.begin(), object->listeners.end(), &listeners[0]), 1);
  // A removal leaves a hole and does not move later entries up, so the new listener lands in slot
  // 3 rather than 15.
  EXPECT_TRUE(EngineWindowListenerAdd(*object, &listeners[16]));  // into the first free slot
  EXPECT_EQ(object->listeners[3], &listeners[16]);
  // Each removal posts its notice to the window, seen by those still there.
  WindowMessagesProcess();
  // The notices are delivered only now, when listener 0 is still in the table and listener 3 has
  // long left it.
  EXPECT_TRUE(listeners[0].Saw(kMessageListenerRemoved));
  EXPECT_FALSE(listeners[3].Saw(kMessageListenerRemoved));
}

TEST_F(AppWindowFixture, ListenersSeeDestroyBeforeRemovalButNotWhatTheBaseKeeps) {
  RecordingListener listener;
  auto object = MakeWindow();
  ASSERT_TRUE(EngineWindowListenerAdd(*object, &listener));
  int tracked = 0;
  // The hook lambda captures nothing, so it reaches the counter through a static pointer. The
  // pointer is set anew on each run because the counter itself is a local.
  static int* gTracked;
  gTracked = &tracked;
  gEngineWindowHooks.popupMenuTrack = [](WindowHandle, uintptr_t, int32_t, int32_t, uint32_t) { ++*gTracked; };
  // A non-zero menu makes the right click open it through the hook, and the window keeps that
  // click from its listeners.
  object->popupMenu = 1;
  QWidget* widget = WidgetOf(*object);
  Click(widget, QEvent::MouseButtonPress, {6, 7}, Qt::RightButton);
  QMouseEvent move(QEvent::MouseMove, QPointF(8, 8), QPointF(widget->mapToGlobal(QPoint(8, 8))), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
  // The position is packed as two 16-bit halves. -3 is stored as 0xFFFD and must be read back as
  // signed, or x would become 65533.
  WindowSend(object->window, WM_MOVE, 0, MakeLParam(-3, 5));
  EXPECT_EQ(tracked, 1);
  EXPECT_EQ(object->x.load(), -3);
  EXPECT_FALSE(listener.Saw(WM_RBUTTONDOWN));
  EXPECT_FALSE(listener.Saw(WM_SETCURSOR));
  EXPECT_FALSE(listener.Saw(WM_MOVE));
  EXPECT_TRUE(listener.Saw(WM_MOUSEMOVE));
  // The hook is global and would otherwise outlive the counter it points to.
  gEngineWindowHooks.popupMenuTrack = nullptr;

  // The object outlives its window. The listener still gets WM_DESTROY, then the table is emptied,
  // and a later screen update finds no window and returns false.
  EngineWindowDestroyRequest(*object);
  EXPECT_EQ(object->window.load(), 0u);
  EXPECT_EQ(object->destroyed.load(), 1);
  EXPECT_TRUE(listener.Saw(WM_DESTROY));
  EXPECT_EQ(object->listenerCount, 0);
  EXPECT_FALSE(EngineWindowScreenUpdateLocked(*object));
}

TEST_F(AppWindowFixture, MagentaOfTheFirstStoredPixelFallsOutsideTheShape) {
  auto object = MakeWindow(4, 3);
  Image& image = object->composition;
  // Top row: M W M W; middle: W W W W; bottom (stored first): M M W M.
  const char* rows[3] = {"MWMW", "WWWW", "MMWM"};
  // WordIndex takes coordinates counted from the top and turns them into the place in storage,
  // where the bottom row comes first.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) image.colourPixels()[image.WordIndex(x, y)] = rows[y][x] == 'M' ? 0xFF00FF : 0x123456;
  // The bottom left pixel is the first stored one and gives the transparent colour. If its top
  // byte counted, the other magenta pixels would no longer match it.
  image.colourPixels()[image.WordIndex(0, 2)] = 0xAAFF00FF;  // the fourth byte does not count
  EngineWindowRegionBuild(*object);
  ASSERT_TRUE(object->pendingRegion);
  // Rectangles are left, top, right, bottom, with right and bottom exclusive. Each run of W in a
  // row gives one: MWMW yields x 1 to 2 and 3 to 4, WWWW a single one from 0 to 4.
  const std::vector<WindowRect> expected = {{1, 0, 2, 1}, {3, 0, 4, 1}, {0, 1, 4, 2}, {2, 2, 3, 3}};
  EXPECT_EQ(object->pendingRegion->rects, expected);

  // The built region stays pending until a screen update. The dirty rectangle gives that update
  // something to do, and the messages are run before the shape is tested.
  object->regionEnabled = 1;
  WindowGraphicsCurrent().LayerListDirtyAdd(object->layerList, {0, 0, 4, 3});
  ASSERT_TRUE(EngineWindowScreenUpdateLocked(*object));
  WindowMessagesProcess();
  ASSERT_TRUE(object->region);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(WindowRegionContains(object->window, x, y), rows[y][x] != 'M') << x << "," << y;
}

TEST_F(AppWindowFixture, UpdatePresentsTheCompositionUnlessDrawingIsStopped) {
  auto object = MakeWindow(8, 6);
  Image& image = object->composition;
  // Each pixel gets a value of its own, so a shifted or flipped copy would show. No layer is
  // created here, so the update presents these values as they stand.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) image.colourPixels()[image.WordIndex(x, y)] = static_cast<uint32_t>(y * 16 + x);
  WindowGraphics& graphics = WindowGraphicsCurrent();
  graphics.LayerListDirtyAdd(object->layerList, {2, 1, 5, 4});
  EXPECT_TRUE(EngineWindowNeedsRedraw(*object, 16));

  // A stopped update returns false without taking the dirty rectangle. The same call after the
  // restart can then present it, with no new dirty mark.
  object->drawingStopped = 1;
  EXPECT_FALSE(EngineWindowScreenUpdateLocked(*object));
  EXPECT_TRUE(EngineWindowNeedsRedraw(*object, 16)) << "the dirty rectangle is kept for later";
  std::vector<uint32_t> shown;
  int32_t width = 0, height = 0;
  EXPECT_FALSE(WindowPresentBufferCopy(object->window, shown, width, height)) << "nothing presented yet";

  object->drawingStopped = 0;
  EXPECT_TRUE(EngineWindowScreenUpdateLocked(*object));
  EXPECT_FALSE(EngineWindowNeedsRedraw(*object, 16));
  ASSERT_TRUE(WindowPresentBufferCopy(object->window, shown, width, height));
  ASSERT_EQ(width, 8);
  ASSERT_EQ(height, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      // The rectangle {2, 1, 5, 4} covers x 2 to 4 and y 1 to 3, nine pixels. The rest of the
      // present buffer keeps its initial white although the composition holds other values there.
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
      EXPECT_EQ(shown[static_cast<size_t>(y * 8 + x)], inside ? static_cast<uint32_t>(y * 16 + x) : 0xFFFFFFu)
          << x << "," << y;
    }
  // The expose paints what was presented.
  QImage grabbed = WidgetOf(*object)->grab().toImage();
  // The grabbed image carries alpha in its top byte, so only the colour is compared: 35 inside the
  // rectangle, white outside.
  EXPECT_EQ(grabbed.pixel(3, 2) & 0xFFFFFF, static_cast<uint32_t>(2 * 16 + 3));
  EXPECT_EQ(grabbed.pixel(7, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(AppWindowFixture, UpdateComposesTheLayersIntoTheDirtyRectangle) {
  auto object = MakeWindow(8, 6);
  ASSERT_NE(object->layerList, nullptr);
  {
    // The layer list is changed under the screen lock; the block ends the lock before the update
    // is called.
    std::lock_guard lock(gScreenLock);
    GraphicLayer* layer = GraphicLayerCreate(*object->layerList, 3);
    ASSERT_TRUE(ImageCreate(layer->image, 8, 6, 32));
    ImageFill(layer->image, 0x00336699u);
    layer->visible = 1;
    // Drops whatever was marked dirty while the window was made. Otherwise the layer could also
    // appear outside x 1 to 5 and y 2 to 3.
    object->layerList->dirty = {};
    DirtyRectAdd(*object->layerList, 1, 2, 6, 4);
  }
  ASSERT_TRUE(EngineWindowScreenUpdateLocked(*object));
  std::vector<uint32_t> shown;
  int32_t width = 0, height = 0;
  ASSERT_TRUE(WindowPresentBufferCopy(object->window, shown, width, height));
  ASSERT_EQ(width, 8);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 6 && y >= 2 && y < 4;
      EXPECT_EQ(shown[static_cast<size_t>(y * 8 + x)] & 0xFFFFFFu, inside ? 0x00336699u : 0xFFFFFFu) << x << "," << y;
    }
}

TEST_F(AppWindowFixture, SkipIsRequestedOnlyWhileAllowed) {
  auto object = MakeWindow();
  struct Case {
    // Without permission nothing else counts. Ctrl or skip mode is then enough, even in auto mode,
    // while a waiting Enter or click counts only outside auto mode, as the last row shows.
    bool allowed, control, skipMode, autoMode, enterPending, clickPending, expected;
  } cases[] = {
      {false, true, true, false, true, true, false}, {true, false, false, false, false, false, false},
      {true, true, false, false, false, false, true}, {true, false, true, true, false, false, true},
      {true, false, false, false, true, false, true}, {true, false, false, false, false, true, true},
      {true, false, false, true, true, true, false},
  };
  for (const Case& c : cases) {
    object->effectSkipAllowed = c.allowed;
    object->input.controlHeld = c.control;
    gAppSettings->gSkipMode = c.skipMode;
    gAppSettings->gAutoMode = c.autoMode;
    // A press is pending while seen differs from the press count, so setting it one off fakes a
    // press without sending an event.
    object->input.enter.seen = object->input.enter.press.load() + (c.enterPending ? 1 : 0);
    object->input.mouseLeft.seen = object->input.mouseLeft.press.load() + (c.clickPending ? 1 : 0);
    EXPECT_EQ(EngineWindowSkipRequested(*object), c.expected)
        << c.allowed << c.control << c.skipMode << c.autoMode << c.enterPending << c.clickPending;
  }
  gAppSettings->gSkipMode = 0;
  gAppSettings->gAutoMode = 0;
}

TEST_F(AppWindowFixture, CursorRequestsMoveTheDisplayCountAcrossZero) {
  auto object = MakeWindow();
  WindowSend(object->window, kMessageCursorHide, 0, 0);
  // The cursor is visible while the count is zero or more, so hiding has to bring it below zero
  // and showing has to bring it back.
  EXPECT_LT(CursorShowCount(), 0);
  EXPECT_EQ(object->cursorHidden.load(), 1);
  EXPECT_EQ(WidgetOf(*object)->cursor().shape(), Qt::BlankCursor);
  WindowSend(object->window, kMessageCursorShow, 0, 0);
  EXPECT_GE(CursorShowCount(), 0);
  EXPECT_EQ(object->cursorHidden.load(), 0);
  EXPECT_EQ(WidgetOf(*object)->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(AppWindowFixture, FullScreenScalesThePictureAndMapsTheMouseBack) {
  auto object = MakeWindow(320, 240);
  const ScreenInfo screen = ScreenInfoGet();
  ASSERT_GT(screen.width, 0);
  EngineWindowFullScreenSet(*object, true);
  WindowMessagesProcess();
  EXPECT_EQ(gAppSettings->gFullScreen.load(), 1);
  ASSERT_TRUE(WindowIsFullScreen(object->window));
  QWidget* widget = WidgetOf(*object);
  // The smaller ratio keeps the whole picture on the screen, and the rest is split into two equal
  // borders. On 1920 by 1080 the scale is min(6, 4.5) = 4.5, the picture 1440 by 1080, and the
  // offsets 240 and 0.
  const double scale = std::min(widget->width() / 320.0, widget->height() / 240.0);
  const int offsetX = (widget->width() - static_cast<int>(320 * scale + 0.5)) / 2;
  const int offsetY = (widget->height() - static_cast<int>(240 * scale + 0.5)) / 2;
  // The extra pixel makes up for the truncation. At scale 4.5, x is 240 + 450 + 1 = 691, which
  // maps back to 451 / 4.5 = 100.2, so 100. At scale 2.135 the cast gives 213, which alone would
  // map back to 99.
  Click(widget, QEvent::MouseButtonPress, {offsetX + static_cast<int>(100 * scale) + 1, offsetY + static_cast<int>(50 * scale) + 1},
        Qt::LeftButton);
  EXPECT_EQ(object->input.mouseLeft.press.load(), 1u);
  int32_t cx = offsetX + static_cast<int>(100 * scale) + 1, cy = offsetY + static_cast<int>(50 * scale) + 1;
  QPoint global = widget->mapToGlobal(QPoint(cx, cy));
  cx = global.x(), cy = global.y();
  ASSERT_TRUE(WindowScreenToClient(object->window, cx, cy));
  EXPECT_EQ(cx, 100);
  EXPECT_EQ(cy, 50);

  EngineWindowFullScreenSet(*object, false);
  WindowMessagesProcess();
  EXPECT_EQ(gAppSettings->gFullScreen.load(), 0);
  EXPECT_FALSE(WindowIsFullScreen(object->window));
  // Leaving full screen centres the window instead of returning it to the x of 10 it was made
  // with.
  EXPECT_EQ(object->x.load(), (screen.width - 320) / 2);
  // The whole client area must be dirty after the switch, so that the next update redraws all of
  // it.
  EXPECT_TRUE(WindowGraphicsCurrent().LayerListDirtyTake(object->layerList) == (WindowRect{0, 0, 320, 240}));
}

TEST_F(AppWindowFixture, AnotherThreadCreatesConfirmsAndDestroysThroughTheMainThread) {
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  // Answers are looked up by the string sent in WPARAM, so these must match the strings in the
  // requests below.
  responder.Answer("\x8A\x6D\x94\x46", IDOK);  // "確認"
  responder.Answer("Yes?", IDNO);
  EngineWindow object;
  LRESULT confirmed = -1, yesNo = -1;
  WindowHandle created = 0;
  bool destroyedAfter = false;
  std::thread game;
  // The thread starts from inside the message loop. Its requests need the main thread to be
  // dispatching, and the timer fires only once the loop runs.
  QTimer::singleShot(0, [&] {
    game = std::thread([&] {
      EngineWindowCreateRequest(object);
      created = object.window;
      confirmed = WindowSend(object.window, kMessageConfirmOkCancel, reinterpret_cast<WPARAM>("\x8A\x6D\x94\x46"),
                             reinterpret_cast<LPARAM>("text"));
      yesNo = WindowSend(object.window, kMessageConfirmYesNo, reinterpret_cast<WPARAM>("Yes?"),
                         reinterpret_cast<LPARAM>("text"));
      EngineWindowDestroyRequest(object);
      destroyedAfter = object.window == 0;
      // Must come last: it ends the loop that serves the requests above. Its argument is what the
      // loop returns.
      WindowQuitPost(0);
    });
  });
  EXPECT_EQ(WindowMessageLoopRun(), 0);
  // Joining first makes the game thread's plain variables complete and visible to the checks.
  game.join();
  EXPECT_NE(created, 0u);
  // The reply is a yes or no, not the button's number: IDNO is 7, yet the second request returns
  // 0.
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(yesNo, 0);
  EXPECT_TRUE(destroyedAfter);
  ASSERT_EQ(responder.BoxCount(), 2u);
  EXPECT_EQ(responder.Boxes()[0].flags, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_TOPMOST);
}

// The game thread adds and removes listeners that live on its stack while the
// main thread dispatches messages to them.
TEST_F(AppWindowFixture, ListenersComeAndGoOnAnotherThreadWhileMessagesAreDispatched) {
  auto object = MakeWindow();
  std::atomic<bool> done{false};
  struct CountingListener : MessageListener {
    void HandleMessage(WindowHandle, uint32_t, WPARAM, LPARAM) override { ++count; }
    int count = 0;
  };
  std::thread game([&] {
    for (int i = 0; i < 2000; ++i) {
      // The listener dies at the end of each pass. Removal must therefore not return while the
      // main thread is still inside its HandleMessage, or the call would run on a dead object.
      CountingListener listener;
      EngineWindowListenerAdd(*object, &listener);
      std::this_thread::yield();
      EngineWindowListenerRemove(*object, &listener);
    }
    done = true;
  });
  int sent = 0;
  while (!done) {
    WindowSend(object->window, WM_USER, 0, 0);
    ++sent;
  }
  game.join();
  // Runs the removal notices still queued while the window exists; by now no listener is left to
  // receive them.
  WindowMessagesProcess();
  EXPECT_GT(sent, 0);
  EXPECT_EQ(object->listenerCount, 0);
}

// Real toolkit events sent into a real window, and the messages its
// procedure receives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <vector>

#include "platform/window/cursor.h"
#include "tests/platform/window_fixture.h"

namespace {

// sendEvent delivers directly and does not take ownership, so the event can live on the stack and
// has been handled when this returns. The native key code is 0, leaving the Qt key, modifiers and
// text to identify the key.
void Key(QWidget* widget, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text = {},
         bool autoRepeat = false, quint32 scanCode = 0) {
  QKeyEvent event(type, key, modifiers, scanCode, 0, 0, text, autoRepeat);
  QApplication::sendEvent(widget, &event);
}

// held is the button state after the event: a press includes its own button, a release no longer
// does.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

}  // namespace

TEST(WindowInput, KeyMessagesCarryCodesFromTheUnshiftedKeyAndTheirFlags) {
  RecordingWindow window;
  ASSERT_NE(window.handle, 0u);
  QWidget* widget = window.widget();
  ASSERT_NE(widget, nullptr);
  // Shift+1 arrives from Qt as an exclamation mark but must give 0x31, the code of the unshifted
  // 1. Keypad digits have codes of their own, 96 plus the digit, so 5 gives 101. Return becomes a
  // system key with Alt held, and F10 is one even without it.
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    uint32_t down, up;
    WPARAM vk;
  } cases[] = {
      {Qt::Key_Exclam, Qt::ShiftModifier, "!", WM_KEYDOWN, WM_KEYUP, 0x31},
      {Qt::Key_5, Qt::KeypadModifier, "5", WM_KEYDOWN, WM_KEYUP, 101},
      {Qt::Key_8, Qt::KeypadModifier, "8", WM_KEYDOWN, WM_KEYUP, 104},
      {Qt::Key_Return, Qt::NoModifier, "\r", WM_KEYDOWN, WM_KEYUP, VK_RETURN},
      {Qt::Key_Return, Qt::AltModifier, "\r", WM_SYSKEYDOWN, WM_SYSKEYUP, VK_RETURN},
      {Qt::Key_Tab, Qt::NoModifier, "\t", WM_KEYDOWN, WM_KEYUP, VK_TAB},
      {Qt::Key_Control, Qt::ControlModifier, "", WM_KEYDOWN, WM_KEYUP, VK_CONTROL},
      {Qt::Key_F10, Qt::NoModifier, "", WM_SYSKEYDOWN, WM_SYSKEYUP, VK_F10},
  };
  for (const Case& c : cases) {
    Key(widget, QEvent::KeyPress, c.key, c.modifiers, c.text);
    Key(widget, QEvent::KeyRelease, c.key, c.modifiers, c.text);
    // Take also empties the record, so the next case starts from nothing.
    auto got = window.Take({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP});
    ASSERT_EQ(got.size(), 2u) << c.key;
    EXPECT_EQ(got[0].message, c.down) << c.key;
    EXPECT_EQ(got[0].wParam, c.vk) << c.key;
    // A first press has neither flag, as the key was up before; the release below must carry both.
    EXPECT_EQ(got[0].lParam & (kKeyPreviousDown | kKeyTransitionUp), 0) << c.key;
    EXPECT_EQ(got[0].lParam & 0xFFFF, 1) << "repeat count";
    EXPECT_EQ(got[1].message, c.up) << c.key;
    EXPECT_EQ(got[1].wParam, c.vk) << c.key;
    EXPECT_EQ(got[1].lParam & (kKeyPreviousDown | kKeyTransitionUp), kKeyPreviousDown | kKeyTransitionUp);
    // The context flag has to follow Alt, which is held in just one row of the table.
    EXPECT_EQ((got[0].lParam & kKeyContextAlt) != 0, (c.modifiers & Qt::AltModifier) != 0) << c.key;
  }
}

TEST(WindowInput, AutoRepeatMarksRepeatsAndDropsTheToolkitsReleases) {
  RecordingWindow window;
  QWidget* widget = window.widget();
  Key(widget, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  for (int i = 0; i < 3; ++i) {
    // Qt reports a held key as pairs of release and press, both marked as repeats. These releases
    // must not reach the procedure, or the key would seem to go up while it is held.
    Key(widget, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
    Key(widget, QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  }
  Key(widget, QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  auto got = window.Take({WM_KEYDOWN, WM_KEYUP});
  // One first press, three repeats and the one real release.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].lParam & kKeyPreviousDown, 0);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(got[i].message, WM_KEYDOWN);
    EXPECT_NE(got[i].lParam & kKeyPreviousDown, 0);
  }
  EXPECT_EQ(got[4].message, WM_KEYUP);
  EXPECT_FALSE(WindowKeyIsDown(VK_SPACE));
}

TEST(WindowInput, CharactersFollowTheirKeyAsCp932Bytes) {
  RecordingWindow window;
  QWidget* widget = window.widget();
  Key(widget, QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
  Key(widget, QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xE3\x81\x82"));  // "あ"
  auto got = window.Take({WM_KEYDOWN, WM_CHAR});
  // Two messages come from the A key and two from the kana, whose CP932 form 82 A0 is sent as one
  // WM_CHAR per byte, lead byte first.
  ASSERT_EQ(got.size(), 4u);  // the unknown key gives no key message, but its text comes through
  EXPECT_EQ(got[0].message, WM_KEYDOWN);
  EXPECT_EQ(got[0].wParam, WPARAM{'A'});
  EXPECT_EQ(got[1].message, WM_CHAR);
  EXPECT_EQ(got[1].wParam, WPARAM{'A'});
  EXPECT_EQ(got[2].wParam, WPARAM{0x82});
  EXPECT_EQ(got[3].wParam, WPARAM{0xA0});
}

TEST(WindowInput, MouseMessagesCarryClientPointsAndKeyState) {
  RecordingWindow window;
  QWidget* widget = window.widget();
  Mouse(widget, QEvent::MouseMove, {5, 6}, Qt::NoButton, Qt::NoButton);
  Mouse(widget, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
  Mouse(widget, QEvent::MouseButtonRelease, {10, 20}, Qt::LeftButton, Qt::NoButton);
  // The double click is expected as a plain second WM_LBUTTONDOWN. WM_LBUTTONDBLCLK is in the list
  // below so that a stray one would spoil the count.
  Mouse(widget, QEvent::MouseButtonDblClick, {11, 21}, Qt::LeftButton, Qt::LeftButton);  // a second quick click
  Mouse(widget, QEvent::MouseButtonPress, {3, 4}, Qt::MiddleButton, Qt::MiddleButton);
  Mouse(widget, QEvent::MouseButtonRelease, {3, 4}, Qt::MiddleButton, Qt::NoButton);
  auto got = window.Take({WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                          WM_MBUTTONDOWN, WM_MBUTTONUP});
  // The move is preceded by WM_SETCURSOR, whose lParam holds the hit area in the low word and the
  // mouse message in the high word. The button messages have no WM_SETCURSOR in this sequence.
  const RecordedMessage expected[] = {
      {WM_SETCURSOR, window.handle, MakeLParam(HTCLIENT, WM_MOUSEMOVE)},
      {WM_MOUSEMOVE, 0, MakeLParam(5, 6)},
      {WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 20)},
      {WM_LBUTTONUP, 0, MakeLParam(10, 20)},
      {WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(11, 21)},
      {WM_MBUTTONDOWN, MK_MBUTTON, MakeLParam(3, 4)},
      {WM_MBUTTONUP, 0, MakeLParam(3, 4)},
  };
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, expected[i].message) << i;
    EXPECT_EQ(got[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(got[i].lParam, expected[i].lParam) << i;
  }
}

TEST(WindowInput, WheelDeltaIsTheSignedHighWordWithAScreenPoint) {
  RecordingWindow window;
  QWidget* widget = window.widget();
  // One wheel notch is 120, so these are one notch, two notches the other way and half a notch.
  // The half must come through at once and unrounded.
  for (int delta : {120, -240, 60}) {
    // The local and global points are both kept because the wheel message carries the screen
    // point, unlike the button messages with their client points.
    const QPoint local(7, 8), global = widget->mapToGlobal(local);
    QWheelEvent event(QPointF(local), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    auto got = window.Take({WM_MOUSEWHEEL});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(WheelDeltaFromWParam(got[0].wParam), delta);
    EXPECT_EQ(XFromLParam(got[0].lParam), global.x());
    EXPECT_EQ(YFromLParam(got[0].lParam), global.y());
  }
}

TEST(WindowInput, DefaultProcedureMakesContextMenusAndClosesOnAltF4) {
  RecordingWindow window;
  QWidget* widget = window.widget();
  // No handler is set, so the default procedure sees the button release and makes the context menu
  // message from it, with the point converted to screen coordinates.
  Mouse(widget, QEvent::MouseButtonPress, {12, 13}, Qt::RightButton, Qt::RightButton);
  Mouse(widget, QEvent::MouseButtonRelease, {12, 13}, Qt::RightButton, Qt::NoButton);
  auto got = window.Take({WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].message, WM_CONTEXTMENU);
  EXPECT_EQ(got[2].wParam, window.handle);
  const QPoint global = widget->mapToGlobal(QPoint(12, 13));
  EXPECT_EQ(got[2].lParam, MakeLParam(global.x(), global.y()));

  // The Menu key and Shift+F10 are the two keyboard ways to ask for a context menu. They give one
  // message each, with a fixed lParam in place of a mouse point.
  Key(widget, QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
  Key(widget, QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
  Key(widget, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  Key(widget, QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
  Key(widget, QEvent::KeyRelease, Qt::Key_F10, Qt::ShiftModifier);
  Key(widget, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  got = window.Take({WM_CONTEXTMENU});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].lParam, kContextMenuFromKeyboard);
  EXPECT_EQ(got[1].lParam, kContextMenuFromKeyboard);

  // The default procedure turns Alt+F4 into WM_CLOSE and that into destruction, all before
  // sendEvent returns. No release follows, since the window is gone by then.
  Key(widget, QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
  got = window.Take({WM_SYSKEYDOWN, WM_CLOSE, WM_DESTROY});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].wParam, VK_F4);
  EXPECT_EQ(got[1].message, WM_CLOSE);
  EXPECT_EQ(got[2].message, WM_DESTROY);
  EXPECT_FALSE(WindowExists(window.handle));
}

TEST(WindowInput, CloseMoveAndActivationReachTheProcedure) {
  RecordingWindow window;
  // Returning 0 keeps WM_CLOSE from the default procedure, which would destroy the window.
  window.handler = [](uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_CLOSE) return 0;  // refused: the window stays
    return std::nullopt;
  };
  window.widget()->close();
  EXPECT_TRUE(WindowExists(window.handle));
  EXPECT_EQ(window.Take({WM_CLOSE}).size(), 1u);

  // A negative position checks the sign: -50 is stored as the 16-bit word 0xFFCE and must be read
  // back as -50, not 65486.
  ASSERT_TRUE(WindowPlace(window.handle, -50, 40, 64, 48));
  WindowMessagesProcess();
  auto moves = window.Take({WM_MOVE});
  ASSERT_FALSE(moves.empty());
  // More than one move may be recorded, so the last one counts.
  EXPECT_EQ(XFromLParam(moves.back().lParam), -50);
  EXPECT_EQ(YFromLParam(moves.back().lParam), 40);

  QEvent change(QEvent::ActivationChange);
  QApplication::sendEvent(window.widget(), &change);
  auto activations = window.Take({WM_ACTIVATE});
  ASSERT_EQ(activations.size(), 1u);
  // Whether the test window really has the focus depends on the desktop, so the expected value is
  // taken from the widget itself.
  EXPECT_EQ(LoWord(activations[0].wParam), window.widget()->isActiveWindow() ? WA_ACTIVE : WA_INACTIVE);

  // Without the handler the same close goes through, and the old handle must then be harmless: a
  // send returns 0 and a post reports failure.
  window.handler = nullptr;
  window.widget()->close();
  EXPECT_FALSE(WindowExists(window.handle));
  EXPECT_EQ(WindowSend(window.handle, WM_USER, 0, 0), 0);
  EXPECT_FALSE(WindowPost(window.handle, WM_USER, 0, 0));
}

TEST(WindowInput, ClassCursorIsSetOnSetCursorAndHiddenBelowZero) {
  RecordingWindow window;
  static const uint8_t kNone[] = {0};
  // The length of 0 is what is tested; the array merely supplies a valid pointer.
  EXPECT_EQ(CursorCreateFromFile(kNone, 0), 0u);
  WindowClassCursorSet(window.handle, CursorArrow());
  // Clearing the current cursor first proves that the arrow found below was set by the mouse move.
  CursorSet(0);
  Mouse(window.widget(), QEvent::MouseMove, {5, 6}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(CursorCurrent(), CursorArrow());
  // Showing is a count: hiding takes it from 0 to -1, and the cursor is visible again once it is
  // back at 0. Setting a cursor in between does not alter the count.
  EXPECT_EQ(CursorShow(false), -1);
  EXPECT_EQ(window.widget()->cursor().shape(), Qt::BlankCursor);
  CursorSet(CursorArrow());
  EXPECT_EQ(window.widget()->cursor().shape(), Qt::BlankCursor);  // still hidden
  EXPECT_EQ(CursorShow(true), 0);
  EXPECT_EQ(window.widget()->cursor().shape(), Qt::ArrowCursor);
}

// In full screen a present buffer made for the whole screen fills it, and the
// mouse maps through the place the frame gives the client area.
TEST(WindowInput, FullScreenFrameOfTheScreensSizeMapsTheMouseThroughItsArea) {
  RecordingWindow window(64, 48);
  ASSERT_TRUE(WindowFullScreenSet(window.handle, true));
  QWidget* widget = window.widget();
  widget->resize(400, 200);  // the screen, as the test has it
  std::vector<uint32_t> frame(400 * 200, 0x000000FF);
  ASSERT_TRUE(WindowPresent(window.handle, frame.data(), 400, 200, nullptr));
  // The client area stands 64 x 48 scaled by 4 from (72, 4) of the frame.
  ASSERT_TRUE(WindowPresentArea(window.handle, 72, 4, 256, 192));
  window.Take({WM_MOUSEMOVE});
  // The point is (113, 86). Taking off the offset and dividing by 4 gives 10.25 and 20.5, so the
  // extra 1 and 2 pixels check that the result is cut down to (10, 20).
  Mouse(widget, QEvent::MouseButtonPress, {72 + 4 * 10 + 1, 4 + 4 * 20 + 2}, Qt::LeftButton, Qt::LeftButton);
  auto got = window.Take({WM_LBUTTONDOWN});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].lParam, MakeLParam(10, 20));
  // The corners lie outside the client area, so blue there means the whole frame was drawn. The
  // mask drops the alpha byte.
  const QImage shown = widget->grab().toImage();
  EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0x0000FFu) << "the frame fills the screen, bands and all";
  EXPECT_EQ(shown.pixel(399, 199) & 0xFFFFFF, 0x0000FFu);

  // Back to a buffer of the client's size: the area no longer applies.
  std::vector<uint32_t> client(64 * 48, 0x00FF0000);
  ASSERT_TRUE(WindowPresent(window.handle, client.data(), 64, 48, nullptr));
  Mouse(widget, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  got = window.Take({WM_LBUTTONDOWN});
  ASSERT_EQ(got.size(), 1u);
  // The smaller ratio, 200 / 48 or about 4.17, makes the picture fit. It is then 267 pixels wide
  // and starts at 66, so x is 34 / 4.17, cut down to 8. The earlier area would have given (100 -
  // 72) / 4 = 7, which is how a leftover area would show.
  const double scale = std::min(400 / 64.0, 200 / 48.0);
  const double left = (400 - std::lround(64 * scale)) / 2, top = (200 - std::lround(48 * scale)) / 2;
  EXPECT_EQ(got[0].lParam, MakeLParam(static_cast<int>((100 - left) / scale), static_cast<int>((100 - top) / scale)));
}

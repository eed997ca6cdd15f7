// The cursor commands from scripts: showing and hiding, the auto-hide delay,
// loading the normal and the select cursor from the archives and the disk,
// and the mouse position in game-screen coordinates.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "commands_fixture.h"
#include "tests/commands/cursor_file_fixture.h"
#include "platform/window/cursor.h"
#include "tests/platform/window_fixture.h"
#include "tests/shell/archive_fixture.h"

namespace {

// Both members start at -1, which neither test cursor uses, so a hotspot that was never filled in
// compares unequal to {3, 5} and {7, 9}.
struct Hotspot {
  int32_t x = -1, y = -1;
  bool operator==(const Hotspot&) const = default;
};

// The tests tell cursors apart by hotspot, since a handle does not show which file it came from:
// {3, 5} is normal.cur on the disk, {7, 9} is hand.cur in the archive. Width, height and frame
// count are fetched only because the call fills them too.
Hotspot HotspotOf(CursorHandle cursor) {
  Hotspot hotspot;
  int32_t width = 0, height = 0;
  size_t frames = 0;
  CursorInfoGet(cursor, hotspot.x, hotspot.y, width, height, frames);
  return hotspot;
}

class CursorCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    // The configured normal cursor on the disk, another one in an archive.
    dir_.WriteFile("normal.cur", CursorFile(3, 5));
    dir_.WriteFile("FM01.dat", ArchiveBytes({{"cursor\\hand.cur", CursorFile(7, 9)}}));
    ArchiveTableReset();
    // The name has to be set before CursorsReload, so that each test starts with the {3, 5} cursor
    // in gNormalCursor.
    gAppSettings->gConfigNormalCursorName = "normal.cur";
    CursorsReload();
  }
};

TEST_F(CursorCommandsTest, ShowHideAndTheAutoHideDelay) {
  RunOnGameThread("CursorHide()");
  EXPECT_EQ(gGameWindow->cursorHidden.load(), 1);
  // Only the sign of the show count matters: the cursor is displayed while it is 0 or more.
  EXPECT_LT(CursorShowCount(), 0);
  RunOnGameThread("CursorShow()");
  EXPECT_EQ(gGameWindow->cursorHidden.load(), 0);
  EXPECT_GE(CursorShowCount(), 0);

  // Without an argument the command reads the delay; with one it stores it and returns the new
  // value, so the three calls give 0, 250, 250.
  RunOnGameThread("Flag[0] = CursorAutoHide() Flag[1] = CursorAutoHide(250) Flag[2] = CursorAutoHide()");
  EXPECT_EQ(Flag(0), 0);
  EXPECT_EQ(Flag(1), 250);
  EXPECT_EQ(Flag(2), 250);
  EXPECT_EQ(gAppSettings->gCursorAutoHideDelay.load(), 250u);
  RunOnGameThread("Flag[0] = CursorAutoHide(0)");
  EXPECT_EQ(Flag(0), 0);
  EXPECT_EQ(gAppSettings->gCursorAutoHideDelay.load(), 0u);
}

TEST_F(CursorCommandsTest, LoadingTheNormalCursorShowsItAtOnceAndOneArgumentGoesBackToTheConfiguredOne) {
  const Hotspot configured{3, 5}, hand{7, 9};
  ASSERT_EQ(HotspotOf(gAppSettings->gNormalCursor), configured);

  // The archive entry is spelled "cursor\hand.cur": the lookup ignores case, while the stored name
  // keeps the script's spelling.
  RunOnGameThread("CursorLoad(0, \"CURSOR\\Hand.cur\")");
  EXPECT_EQ(gAppSettings->gNormalCursorName, "CURSOR\\Hand.cur");
  EXPECT_EQ(HotspotOf(gAppSettings->gNormalCursor), hand);
  // The window object, its window class and the cursor on display must all agree, without any
  // mouse movement in between.
  EXPECT_EQ(gGameWindow->classCursor, gAppSettings->gNormalCursor.load());
  EXPECT_EQ(WindowClassCursorGet(GameWindowHandle()), gAppSettings->gNormalCursor.load());
  EXPECT_EQ(HotspotOf(CursorCurrent()), hand);

  // A file that gives no cursor keeps the one in use.
  RunOnGameThread("CursorLoad(0, \"missing.cur\")");
  EXPECT_EQ(HotspotOf(CursorCurrent()), hand);

  RunOnGameThread("CursorLoad(0)");
  EXPECT_EQ(gAppSettings->gNormalCursorName, "");
  EXPECT_EQ(HotspotOf(gAppSettings->gNormalCursor), configured);
  EXPECT_EQ(HotspotOf(CursorCurrent()), configured);
}

TEST_F(CursorCommandsTest, TheSelectCursorOtherKindsAndOverlongNames) {
  const CursorHandle shown = CursorCurrent();
  RunOnGameThread("CursorLoad(1, \"cursor\\hand.cur\")");
  EXPECT_EQ(gAppSettings->gSelectCursorName, "cursor\\hand.cur");
  EXPECT_EQ(HotspotOf(gAppSettings->gSelectCursor), (Hotspot{7, 9}));
  EXPECT_EQ(CursorCurrent(), shown);  // the window keeps its cursor

  const std::string longName(260, 'a');
  // Kind 2 is neither the normal (0) nor the select (1) cursor, and the 260-character name is too
  // long to be kept. Had either call reached the normal cursor, its hotspot or its name would
  // differ below.
  RunOnGameThread("CursorLoad(2, \"cursor\\hand.cur\") CursorLoad(0, \"" + longName + "\")");
  EXPECT_EQ(gAppSettings->gNormalCursorName, "");
  EXPECT_EQ(HotspotOf(gAppSettings->gNormalCursor), (Hotspot{3, 5}));
}

TEST_F(CursorCommandsTest, TheMouseMovesOnlyWhileTheGameWindowIsInFront) {
  WindowActivate(GameWindowHandle());
  // Activation can need several rounds of messages, so it is polled with a bound.
  for (int i = 0; i < 100 && WindowActiveGet() != GameWindowHandle(); ++i) WindowMessagesProcess();
  if (WindowActiveGet() != GameWindowHandle()) GTEST_SKIP() << "this window system does not activate windows";

  // The flags are read before the one-argument MousePointSet(50); the screen position checked
  // below, still that of (30, 40), shows that this last call moved nothing.
  RunOnGameThread("MousePointSet(30, 40) Flag[0] = MouseXPointGet() Flag[1] = MouseYPointGet() MousePointSet(50)");
  EXPECT_EQ(Flag(0), 30);
  EXPECT_EQ(Flag(1), 40);
  int32_t x = 30, y = 40;
  WindowClientToScreen(GameWindowHandle(), x, y);
  int32_t screenX = 0, screenY = 0;
  ASSERT_TRUE(CursorPositionGet(screenX, screenY));
  EXPECT_EQ(screenX, x);
  EXPECT_EQ(screenY, y);

  // Another window in front: the pointer stays where it is.
  RecordingWindow otherWindow(50, 50, WS_CAPTION | WS_VISIBLE);
  const WindowHandle other = otherWindow.handle;
  WindowActivate(other);
  for (int i = 0; i < 100 && WindowActiveGet() != other; ++i) WindowMessagesProcess();
  ASSERT_EQ(WindowActiveGet(), other);
  RunOnGameThread("MousePointSet(1, 1)");
  ASSERT_TRUE(CursorPositionGet(screenX, screenY));
  EXPECT_EQ(screenX, x);
  EXPECT_EQ(screenY, y);
}

TEST_F(CursorCommandsTest, InFullScreenThePositionIsInGamePixels) {
  // The 160 x 120 game screen shown scaled over the whole screen.
  ASSERT_TRUE(WindowFullScreenSet(GameWindowHandle(), true));
  const ScreenInfo screen = ScreenInfoGet();
  // The client point is taken by value because WindowClientToScreen overwrites it; each poll thus
  // starts again from (80, 60).
  auto mapped = [&](int32_t cx, int32_t cy, int32_t sx, int32_t sy) {
    WindowClientToScreen(GameWindowHandle(), cx, cy);
    return cx == sx && cy == sy;
  };
  // Waits up to 200 times 5 ms, about a second, for the full-screen mapping to take effect. The
  // centre is used because (80, 60) of 160 x 120 lands on the screen's centre whatever the scale:
  // on a 1920 x 1080 screen, (960, 540) must read back as (80, 60).
  for (int i = 0; i < 200 && !mapped(80, 60, screen.width / 2, screen.height / 2); ++i) {
    WindowMessagesProcess();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(mapped(80, 60, screen.width / 2, screen.height / 2));
  ASSERT_TRUE(CursorPositionSet(screen.width / 2, screen.height / 2));
  RunOnGameThread("Flag[0] = MouseXPointGet() Flag[1] = MouseYPointGet()");
  EXPECT_EQ(Flag(0), 80);
  EXPECT_EQ(Flag(1), 60);
}

}  // namespace

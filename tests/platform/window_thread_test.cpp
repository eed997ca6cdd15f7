// Sends and posts between threads, the main loop, nested modal loops, timers.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/system/blocking_wait.h"
#include "platform/system/clock.h"
#include "platform/window/toolkit_ui_responder.h"
#include "tests/platform/window_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the main loop; start runs once the loop is up.
int RunLoop(std::function<void()> start) {
  QTimer::singleShot(0, [start] { start(); });
  return WindowMessageLoopRun();
}

}  // namespace

TEST(WindowThreads, SendFromAnotherThreadIsServedInsideAModalBox) {
  // The box is real and stays open for a while, so that its own loop runs.
  ToolkitUiResponder responder([](const MessageBoxRequest&) { return IDCANCEL; }, 300);
  ScopedUiResponder scope(&responder);
  RecordingWindow window;
  std::atomic<bool> boxOpen{false};
  bool servedInsideBox = false, servedOnMain = false;
  int boxAnswer = 0;
  LRESULT workerResult = -1;
  std::thread worker;
  window.handler = [&](uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_USER) {
      boxOpen = true;
      worker = std::thread([&] { workerResult = WindowSend(window.handle, WM_USER + 1, 0, 0); });
      boxAnswer = MessageBox(window.handle, "text", "caption", MB_OKCANCEL | MB_ICONEXCLAMATION);
      boxOpen = false;
      WindowQuitPost(7);
      return 0;
    }
    if (message == WM_USER + 1) {
      servedInsideBox = boxOpen;
      servedOnMain = WindowSystemIsMainThread();
      return 42;
    }
    return std::nullopt;
  };
  const int code = RunLoop([&] { WindowPost(window.handle, WM_USER, 0, 0); });
  worker.join();
  EXPECT_EQ(code, 7);
  EXPECT_EQ(workerResult, 42);
  EXPECT_TRUE(servedInsideBox);
  EXPECT_TRUE(servedOnMain);
  EXPECT_EQ(boxAnswer, IDCANCEL);

  // The loop has ended: sends and boxes from other threads return 0 at once.
  ASSERT_TRUE(WindowMessageLoopEnded());
  const auto start = Clock::now();
  LRESULT late = -1;
  int lateBox = -1;
  std::thread([&] {
    late = WindowSend(window.handle, WM_USER + 1, 0, 0);
    lateBox = MessageBox(window.handle, "late", "caption", MB_OK);
  }).join();
  EXPECT_EQ(late, 0);
  EXPECT_EQ(lateBox, 0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  // On the main thread a send is still a direct call.
  EXPECT_EQ(WindowSend(window.handle, WM_USER + 1, 0, 0), 42);
}

TEST(WindowThreads, SenderWaitingWhenTheLoopEndsIsReleased) {
  RecordingWindow window;
  std::atomic<bool> sending{false};
  LRESULT result = -1;
  std::thread worker;
  window.handler = [&](uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_USER) {
      worker = std::thread([&] {
        sending = true;
        result = WindowSend(window.handle, WM_USER + 1, 0, 0);
      });
      while (!sending) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the send is queued behind the quit
      return 0;
    }
    if (message == WM_USER + 1) return 5;
    return std::nullopt;
  };
  RunLoop([&] {
    WindowPost(window.handle, WM_USER, 0, 0);
    WindowQuitPost(0);
  });
  worker.join();
  EXPECT_EQ(result, 0);
}

TEST(WindowThreads, PostsKeepTheirOrderWithSendsAndAreDroppedForGoneWindows) {
  RecordingWindow window, doomed;
  std::vector<uint32_t> order;
  window.handler = [&](uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message >= WM_USER) order.push_back(message);
    if (message == WM_USER + 9) return 99;
    return std::nullopt;
  };
  LRESULT sent = 0;
  std::thread worker;
  RunLoop([&] {
    // Queued for the main thread, then the window goes before it is served.
    ASSERT_TRUE(WindowPost(doomed.handle, WM_USER, 0, 0));
    WindowDestroy(doomed.handle);
    worker = std::thread([&] {
      for (uint32_t i = 0; i < 5; ++i) WindowPost(window.handle, WM_USER + i, i, 0);
      sent = WindowSend(window.handle, WM_USER + 9, 0, 0);
      WindowPost(window.handle, WM_USER + 5, 0, 0);
      WindowQuitPost(0);
    });
  });
  worker.join();
  EXPECT_EQ(sent, 99);
  EXPECT_EQ(order, (std::vector<uint32_t>{WM_USER, WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4, WM_USER + 9,
                                          WM_USER + 5}));
  auto seen = doomed.Take({WM_USER, WM_DESTROY});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, WM_DESTROY);
}

TEST(WindowThreads, SendOnTheMainThreadIsADirectReentrantCall) {
  RecordingWindow window;
  window.handler = [&](uint32_t message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_USER) return std::nullopt;
    return wParam == 0 ? 0 : static_cast<LRESULT>(wParam) + WindowSend(window.handle, WM_USER, wParam - 1, 0);
  };
  EXPECT_EQ(WindowSend(window.handle, WM_USER, 4, 0), 10);
}

TEST(WindowThreads, TimersTickWithTheirIdUntilKilled) {
  RecordingWindow window;
  int ticks = 0;
  window.handler = [&](uint32_t message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_TIMER && wParam == 7 && ++ticks == 3) {
      WindowTimerKill(window.handle, 7);
      QTimer::singleShot(40, [] { WindowQuitPost(3); });
    }
    return std::nullopt;
  };
  const int code = RunLoop([&] { ASSERT_TRUE(WindowTimerSet(window.handle, 7, 5)); });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(WindowTimerKill(window.handle, 7));
}

namespace {
// The blocking-wait lock of the test thread: counts how often it was let go
// of and taken again, and whether it was free during the wait.
std::atomic<int> gReleases{0}, gRetakes{0};
std::atomic<bool> gLockFree{false};
const BlockingWaitLock kCountingLock{[] {
                                       ++gReleases;
                                       gLockFree = true;
                                     },
                                     [] {
                                       gLockFree = false;
                                       ++gRetakes;
                                     }};
}  // namespace

TEST(WindowThreads, BlockingWaitsLetGoOfTheThreadsLock) {
  bool freeInsideCall = false, freeInsideSleep = true;
  int releasesAfterNested = 0;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    BlockingWaitLockSet(&kCountingLock);
    WindowMainThreadCall([&] {
      freeInsideCall = gLockFree;
      return intptr_t{0};
    });
    {
      BlockingWaitScope outer;
      ClockSleep(1);  // nested in a scope: let go of once only
      releasesAfterNested = gReleases;
    }
    ClockSleep(1);
    freeInsideSleep = gLockFree;  // taken again on return
    BlockingWaitLockSet(nullptr);
    ClockSleep(1);  // no lock named: nothing to let go of
    done = true;
  });
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!done && Clock::now() < end) WindowMessagesProcess();
  worker.join();
  EXPECT_TRUE(freeInsideCall);
  EXPECT_EQ(releasesAfterNested, 2);
  EXPECT_FALSE(freeInsideSleep);
  EXPECT_EQ(gReleases.load(), 3);
  EXPECT_EQ(gRetakes.load(), 3);
}

TEST(WindowThreads, ScreenInfoOnAnotherThreadIsTheMainThreadsReading) {
  const ScreenInfo main = ScreenInfoGet();
  ScreenInfo other;
  std::thread([&] { other = ScreenInfoGet(); }).join();
  EXPECT_GT(main.width, 0);
  EXPECT_EQ(other.width, main.width);
  EXPECT_EQ(other.height, main.height);
  EXPECT_EQ(other.bitsPerPixel, main.bitsPerPixel);
}

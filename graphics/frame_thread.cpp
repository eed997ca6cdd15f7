/*
 * A worker thread alternates between sleeping and drawing, and other threads wake it or wait for a
 * frame by number. It holds gScreenLock while it draws and lets go of it between frames, which is
 * when other threads can change what is shown. The wake flag and framesDone are guarded by
 * eventLock. A frame takes its number from frameCounter when it starts, and framesDone takes over
 * that number when it ends, so a waiter can tell a frame begun after its call from one already
 * under way.
 */
#include "graphics/frame_thread.h"

#include <chrono>
#include <thread>

#include "graphics/display_state.h"
#include "platform/system/clock.h"
#include "shell/engine_lock.h"
#include "shell/engine_window.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

FrameThread gFrameThread;

namespace {

// The window update and, when it asks for one, the screen update.
void FrameDraw(uint32_t elapsedMs) {
  GameWindow* window = gGameWindow;
  if (window == nullptr) return;
  const bool redraw = EngineWindowNeedsRedraw(*window, elapsedMs);
  if (redraw || gDirect3DActive.load()) EngineWindowScreenUpdate(*window);
}

uint32_t FrameThreadProc(WorkerThread* record) {
  FrameThread& frame = static_cast<FrameThread&>(*record);
  uint32_t t0 = ClockMs();
  // The loop test always runs with the screen lock held, which pairs with the unlock at the top of
  // the body and the one after the loop.
  gScreenLock.lock();
  while (frame.stopFlag.load() == 0) {
    uint32_t now = ClockMs();
    gScreenLock.unlock();
    const uint32_t interval = frame.interval.load();
    // Unsigned subtraction stays right when the clock wraps. With t0 at 100, now at 105 and an
    // interval of 16, the wait is at most 11 ms.
    if (now - t0 < interval) {
      std::unique_lock lock(frame.eventLock);
      frame.wakeSignal.wait_for(lock, std::chrono::milliseconds(interval - (now - t0)),
                                [&] { return frame.wake || frame.stopFlag.load() != 0; });
      frame.wake = false;
      lock.unlock();
      now = ClockMs();
    } else {
      std::this_thread::yield();
    }
    gScreenLock.lock();
    frame.frameCounter.fetch_add(1);
    const uint32_t elapsed = now - t0;
    t0 = now;
    FrameDraw(elapsed);
    {
      std::lock_guard lock(frame.eventLock);
      frame.framesDone = frame.frameCounter.load();
    }
    frame.doneSignal.notify_all();
  }
  gScreenLock.unlock();
  return 0;
}

void Wake(FrameThread& frame) {
  {
    std::lock_guard lock(frame.eventLock);
    frame.wake = true;
  }
  frame.wakeSignal.notify_all();
}

}  // namespace

FrameThread::FrameThread() = default;

FrameThread::~FrameThread() {
  // The flag goes up before Wake, so the sleeping thread finds it set when it tests its condition.
  stopFlag = 1;
  Wake(*this);
  WorkerThreadStop(*this, 1000);
}

bool FrameThreadStart() {
  if (!WorkerThreadEnded(gFrameThread)) return true;
  return WorkerThreadStartProc(gFrameThread, FrameThreadProc);
}

void FrameThreadStop() {
  gFrameThread.stopFlag = 1;
  Wake(gFrameThread);
  WorkerThreadStop(gFrameThread, 1000);
}

void FrameThreadWake() { Wake(gFrameThread); }

bool FrameDoneWait(uint32_t frame, uint32_t timeoutMs) {
  FrameThread& thread = gFrameThread;
  EngineWait unlocked;
  std::unique_lock lock(thread.eventLock);
  // The signed difference survives a wrap of the counter: framesDone 2 against frame 0xFFFFFFFF
  // gives 3, done; 4 against 5 gives -1, still waiting.
  return thread.doneSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return static_cast<int32_t>(thread.framesDone - frame) >= 0; });
}

void FrameWait() {
  if (gScreenLock.HeldByThisThread()) return;
  FrameThread& frame = gFrameThread;
  EngineWait unlocked;
  // If frame 7 is being drawn, the counter already reads 7 and the target is 8, a frame that
  // starts after this call.
  const uint32_t target = frame.frameCounter.load() + 1;
  Wake(frame);
  FrameDoneWait(target, frame.interval.load());
  gScreenLock.lock();
  gScreenLock.unlock();
}

// The frame thread: every 16 ms it advances the game window's layer list by
// the time that really passed and redraws what changed. FrameWait lets a
// command wait for a frame that shows its change.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "shell/worker_thread.h"

constexpr uint32_t kFrameInterval = 16;

struct FrameThread : WorkerThread {
  FrameThread();
  ~FrameThread() override;  // the thread is ended before its events go

  // The wake and done events, with the count of frames done.
  std::mutex eventLock;
  std::condition_variable wakeSignal;
  std::condition_variable doneSignal;
  bool wake = false;
  uint32_t framesDone = 0;
  std::atomic<uint32_t> frameCounter{0};  // frames started
  std::atomic<uint32_t> interval{kFrameInterval};
};
extern FrameThread gFrameThread;

bool FrameThreadStart();
// Asks the thread to end and waits up to 1000 ms for it.
void FrameThreadStop();
// Wakes the frame thread and waits, at most one interval, for a frame that
// began after the call; then passes through the screen lock once so that a
// frame still being drawn has ended. Returns at once for a caller that holds
// the screen lock, which no frame could pass.
void FrameWait();
// Wakes the frame thread for a frame at once, without waiting for the rest of
// its interval.
void FrameThreadWake();
// Waits at most timeoutMs for the frame numbered `frame` (in the count of
// frameCounter) or a later one to end; true when one did. Lets go of the
// engine lock while it waits.
bool FrameDoneWait(uint32_t frame, uint32_t timeoutMs);

/*
 * Runs a procedure on its own thread and tracks its start and end in a shared WorkerThreadHandle.
 * Stopping is cooperative: the stop flag is set, and the procedure has to notice it and return.
 * Starting waits until the new thread has reported in, and closing joins it or lets it go.
 */
#include "shell/worker_thread.h"

#include <condition_variable>
#include <thread>

#include "platform/system/thread.h"

// The mutex guards started, ended and exitCode; changed is notified after either flag is set.
struct WorkerThreadHandle {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool ended = false;
  uint32_t exitCode = 0;
};

namespace {

std::atomic<int> gLeftRunning{0};

// Joins an ended thread, or lets a running one go and counts it.
void HandleRelease(std::shared_ptr<WorkerThreadHandle>& handle) {
  if (!handle) return;
  bool ended;
  {
    std::lock_guard lock(handle->mutex);
    ended = handle->ended;
  }
  if (ended) {
    // The join is short, since ended is set as the thread's last step after its procedure.
    handle->thread.join();
  } else {
    handle->thread.detach();
    ++gLeftRunning;
  }
  handle.reset();
}

bool WaitEnded(WorkerThreadHandle& handle, uint32_t timeoutMs) {
  std::unique_lock lock(handle.mutex);
  // The predicate is tested first, so a thread that ended earlier returns true at once, and a
  // timeout of 0 merely polls.
  return handle.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return handle.ended; });
}

}  // namespace

WorkerThread::WorkerThread() = default;

WorkerThread::WorkerThread(WorkerThreadProc procedure) : procedure(procedure) {}

WorkerThread::~WorkerThread() { WorkerThreadClose(*this); }

bool WorkerThreadStart(WorkerThread& record) {
  if (!record.procedure) return false;
  record.stopFlag = 0;
  // A handle still held from an earlier start is given up first.
  HandleRelease(record.handle);
  auto handle = std::make_shared<WorkerThreadHandle>();
  WorkerThreadProc procedure = record.procedure;
  try {
    // The handle is captured by value, so a detached thread keeps its mutex and condition alive
    // until it finishes.
    handle->thread = std::thread([handle, procedure, &record] {
      {
        std::lock_guard lock(handle->mutex);
        record.threadId = ThreadIdCurrent();
        handle->started = true;
      }
      handle->changed.notify_all();
      const uint32_t code = procedure(&record);
      std::lock_guard lock(handle->mutex);
      handle->exitCode = code;
      handle->ended = true;
      handle->changed.notify_all();
    });
  } catch (const std::system_error&) {
    return false;
  }
  {
    std::unique_lock lock(handle->mutex);
    // Ensures that threadId is set before the caller gets control back.
    handle->changed.wait(lock, [&] { return handle->started; });
  }
  record.handle = std::move(handle);
  return true;
}

bool WorkerThreadStartProc(WorkerThread& record, WorkerThreadProc procedure) {
  record.procedure = procedure;
  return WorkerThreadStart(record);
}

uint32_t WorkerThreadStop(WorkerThread& record, uint32_t timeoutMs) {
  record.stopFlag = 1;
  std::shared_ptr<WorkerThreadHandle> handle = record.handle;
  if (!handle) return WAIT_ABANDONED;
  return WaitEnded(*handle, timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void WorkerThreadClose(WorkerThread& record) {
  record.stopFlag = 1;
  if (!record.handle) return;
  // The result is not needed: HandleRelease checks ended again, so a thread finishing just after
  // the timeout is still joined.
  WaitEnded(*record.handle, 1000);
  HandleRelease(record.handle);
}

bool WorkerThreadEnded(const WorkerThread& record) {
  std::shared_ptr<WorkerThreadHandle> handle = record.handle;
  if (!handle) return true;
  std::lock_guard lock(handle->mutex);
  return handle->ended;
}

int WorkerThreadsLeftRunning() { return gLeftRunning.load(); }

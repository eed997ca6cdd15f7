// The record of one thread other than the main thread (game, frame, sound
// fade-tick, sound stream, save-menu watcher): its handle, a lock for its
// owner, the stop flag its procedure polls, the procedure and the thread id.
// Records that need more derive from it.
//
// A thread is always either joined or, when it did not end within the wait of
// WorkerThreadClose, detached and counted in WorkerThreadsLeftRunning(), so
// that the program can end without running static destructors under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_ABANDONED = 0x80;
constexpr uint32_t WAIT_TIMEOUT = 258;

struct WorkerThread;
using WorkerThreadProc = uint32_t (*)(WorkerThread* record);
struct WorkerThreadHandle;  // the running thread

struct WorkerThread {
  WorkerThread();  // WorkerThreadInit
  explicit WorkerThread(WorkerThreadProc procedure);
  virtual ~WorkerThread();  // WorkerThreadClose
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  std::shared_ptr<WorkerThreadHandle> handle;  // none while no thread runs
  std::recursive_mutex lock;                   // for the record's owner
  std::atomic<uint8_t> stopFlag{0};
  WorkerThreadProc procedure = nullptr;
  std::atomic<uint32_t> threadId{0};
};

bool WorkerThreadStart(WorkerThread& record);
bool WorkerThreadStartProc(WorkerThread& record, WorkerThreadProc procedure);
// Sets the stop flag and waits up to timeoutMs: WAIT_OBJECT_0 when the thread
// has ended, WAIT_TIMEOUT when not, WAIT_ABANDONED at once with no thread.
uint32_t WorkerThreadStop(WorkerThread& record, uint32_t timeoutMs);
// Sets the stop flag, waits up to 1000 ms, then lets go of the thread.
void WorkerThreadClose(WorkerThread& record);
// Whether the record's thread has ended (true with no thread).
bool WorkerThreadEnded(const WorkerThread& record);
// Threads that were let go while still running, over the whole process.
int WorkerThreadsLeftRunning();

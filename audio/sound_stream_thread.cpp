/*
 * Keeps streams fed from one worker. Registering only queues an object in pending; a pass refills
 * the active list and then moves the queue into it, so a new stream gets its first refill one pass
 * after it was taken in. Registering and unregistering both wake the worker, and stopping sets its
 * flag before the wake so that the loop sees it and ends.
 */
#include "audio/sound_stream_thread.h"

#include <algorithm>
#include <chrono>

#include "audio/sound_object.h"
#include "audio/sound_system.h"
#include "platform/system/thread.h"

SoundStreamThread gSoundStreamThread;

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

void Wake() {
  {
    std::lock_guard<std::mutex> hold(gSoundStreamThread.wakeLock);
    // Set under wakeLock, so a wake that falls between the worker's test and its wait is not lost.
    gSoundStreamThread.wakeSignalled = true;
  }
  gSoundStreamThread.wake.notify_all();
}

}  // namespace

SoundStreamThread::SoundStreamThread() : WorkerThread(SoundStreamThreadProc) {}

bool SoundStreamThreadStart() { return WorkerThreadStart(gSoundStreamThread); }

void SoundStreamThreadStop() {
  gSoundStreamThread.stopFlag = 1;
  Wake();
  WorkerThreadStop(gSoundStreamThread, 1000);
}

bool SoundStreamRegister(SoundObject* object) {
  {
    Hold hold(gSoundStreamThread.lock);
    if (object) gSoundStreamThread.pending.push_back(object);
  }
  Wake();
  return true;
}

bool SoundStreamUnregister(SoundObject* object) {
  {
    Hold hold(gSoundStreamThread.lock);
    auto& active = gSoundStreamThread.active;
    if (object) {
      // A refill that stops its own stream runs inside the pass's walk.
      if (gSoundStreamThread.passRunning)
        std::replace(active.begin(), active.end(), object, static_cast<SoundObject*>(nullptr));
      else
        active.erase(std::remove(active.begin(), active.end(), object), active.end());
      auto& pending = gSoundStreamThread.pending;
      pending.erase(std::remove(pending.begin(), pending.end(), object), pending.end());
    }
  }
  Wake();
  return true;
}

void SoundStreamPass() {
  // Both locks span the whole pass: an unregister on another thread returns only once no refill is
  // using the object, while one made inside a refill gets through because the locks are recursive.
  Hold sound(gSoundLock);
  Hold stream(gSoundStreamThread.lock);
  auto& active = gSoundStreamThread.active;
  gSoundStreamThread.passRunning = true;
  // Entries may turn null during this walk, but none may be erased until passRunning drops.
  for (size_t i = 0; i < active.size(); ++i)
    if (SoundObject* object = active[i]) object->StreamRefill();
  gSoundStreamThread.passRunning = false;
  active.erase(std::remove(active.begin(), active.end(), nullptr), active.end());
  auto& pending = gSoundStreamThread.pending;
  active.insert(active.end(), pending.begin(), pending.end());
  pending.clear();
}

uint32_t SoundStreamThreadProc(WorkerThread* record) {
  auto& thread = *static_cast<SoundStreamThread*>(record);
  ThreadPrioritySet(thread.threadId, THREAD_PRIORITY_TIME_CRITICAL);
  while (!thread.stopFlag.load()) {
    {
      std::unique_lock<std::mutex> hold(thread.wakeLock);
      thread.wake.wait_for(hold, std::chrono::milliseconds(100), [&] { return thread.wakeSignalled; });
      thread.wakeSignalled = false;
    }
    if (thread.stopFlag.load()) break;
    SoundStreamPass();
  }
  return 0;
}

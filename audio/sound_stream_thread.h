// The stream thread: at least every 100 ms, and at once when a stream
// registers or leaves, it refills every registered stream. The sound lock is
// taken before the thread's own lock, by every thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "shell/worker_thread.h"

class SoundObject;

struct SoundStreamThread : WorkerThread {
  SoundStreamThread();
  // The wake event (manual reset).
  std::mutex wakeLock;
  std::condition_variable wake;
  bool wakeSignalled = false;
  // Under the record's lock.
  std::vector<SoundObject*> active;
  std::vector<SoundObject*> pending;
  bool passRunning = false;
};

extern SoundStreamThread gSoundStreamThread;

bool SoundStreamThreadStart();
// Stop flag, wake, wait up to 1000 ms.
void SoundStreamThreadStop();
bool SoundStreamRegister(SoundObject* object);
bool SoundStreamUnregister(SoundObject* object);
// One pass: every registered stream refilled, then the new ones taken in.
void SoundStreamPass();
uint32_t SoundStreamThreadProc(WorkerThread* record);

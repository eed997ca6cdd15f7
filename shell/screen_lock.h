// The screen lock: held by whoever composes or presents a window's picture
// (the frame thread, the game thread, and the main thread's own updates) and
// by every change of a layer, a sprite or a layer list. It is recursive.
// Never wait on the main thread (send, box, dialog) while holding it: what
// must be shown while it is held is handed to AfterUnlock, which runs it once
// the thread has left the lock for the last time.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

class ScreenLock {
 public:
  void lock();
  bool try_lock();
  void unlock();
  // Whether the calling thread holds the lock.
  bool HeldByThisThread() const;
  // Runs action when the calling thread next leaves the lock entirely; at
  // once when it does not hold it.
  void AfterUnlock(std::function<void()> action);

 private:
  std::recursive_mutex mutex_;
};

extern ScreenLock gScreenLock;

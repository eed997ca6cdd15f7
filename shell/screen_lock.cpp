/*
 * Wraps a recursive mutex with a per-thread depth count, which tells when a thread has left the
 * lock entirely and its queued actions may run. The count belongs to the thread and not to the
 * object, so it is right only with a single ScreenLock.
 */
#include "shell/screen_lock.h"

#include <utility>

namespace {

thread_local int tDepth = 0;
thread_local std::vector<std::function<void()>> tAfterUnlock;

}  // namespace

ScreenLock gScreenLock;

void ScreenLock::lock() {
  mutex_.lock();
  ++tDepth;
}

bool ScreenLock::try_lock() {
  if (!mutex_.try_lock()) return false;
  ++tDepth;
  return true;
}

void ScreenLock::unlock() {
  --tDepth;
  mutex_.unlock();
  if (tDepth != 0 || tAfterUnlock.empty()) return;
  // An action may take the lock again and queue more; run them all.
  while (!tAfterUnlock.empty() && tDepth == 0) {
    // The queue is moved out first, because an action that queues another would otherwise change
    // the vector being walked.
    std::vector<std::function<void()>> actions = std::move(tAfterUnlock);
    tAfterUnlock.clear();
    for (auto& action : actions) action();
  }
}

bool ScreenLock::HeldByThisThread() const { return tDepth > 0; }

void ScreenLock::AfterUnlock(std::function<void()> action) {
  if (tDepth == 0) {
    action();
    return;
  }
  tAfterUnlock.push_back(std::move(action));
}

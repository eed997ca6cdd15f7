// Lets a thread work under a lock that other threads may take only while it
// blocks. The thread names the lock once; every blocking wait of the platform
// then lets go of it for the time it blocks and takes it again before it
// returns: ClockSleep, WindowMainThreadCall and so every WindowSend from
// another thread, and the boxes and dialogs shown for another thread. Code
// that blocks by other means (a condition variable, joining a thread) opens a
// BlockingWaitScope around the wait itself.
#pragma once

struct BlockingWaitLock {
  void (*release)();  // lets go of the lock the calling thread holds
  void (*retake)();   // takes it again; may block
};

// The lock of the calling thread; nullptr ends it.
void BlockingWaitLockSet(const BlockingWaitLock* lock);
const BlockingWaitLock* BlockingWaitLockGet();

// While it lives the calling thread does not hold its named lock. Scopes nest:
// the outermost one releases and retakes.
class BlockingWaitScope {
 public:
  BlockingWaitScope();
  ~BlockingWaitScope();
  BlockingWaitScope(const BlockingWaitScope&) = delete;
  BlockingWaitScope& operator=(const BlockingWaitScope&) = delete;

 private:
  const BlockingWaitLock* lock_;
};

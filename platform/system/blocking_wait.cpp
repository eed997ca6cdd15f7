/*
 * Keeps the lock pointer and the nesting depth per thread, so the first scope opened releases the
 * lock and the last one closed retakes it.
 */
#include "platform/system/blocking_wait.h"

namespace {
thread_local const BlockingWaitLock* tLock = nullptr;
thread_local int tDepth = 0;
}  // namespace

void BlockingWaitLockSet(const BlockingWaitLock* lock) {
  tLock = lock;
  tDepth = 0;
}

const BlockingWaitLock* BlockingWaitLockGet() { return tLock; }

BlockingWaitScope::BlockingWaitScope() : lock_(tLock) {
  if (lock_ && tDepth++ == 0) lock_->release();
}

BlockingWaitScope::~BlockingWaitScope() {
  if (lock_ && --tDepth == 0) lock_->retake();
}

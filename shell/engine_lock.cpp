/*
 * A lock made of an owner thread and a depth, both guarded by one mutex and one condition
 * variable. EngineLockHold takes it and sets two callbacks for blocking waits: ReleaseForWait
 * drops the holds of the thread, RetakeAfterWait brings the same number back. EngineLockTake gets
 * in between by raising a count that keeps Acquire and RetakeAfterWait waiting.
 */
#include "shell/engine_lock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// The lock itself: an owner and a count of holds, so that a thread that wants
// it (the menu save) goes before the game thread takes it back after a wait.
struct EngineLockState {
  std::mutex mutex;
  std::condition_variable changed;
  std::thread::id owner;
  int32_t depth = 0;
  // Threads now inside EngineLockTake; above 0 it holds back the other takers even when the lock
  // is free.
  int32_t wanted = 0;
};

EngineLockState& State() {
  static EngineLockState state;
  return state;
}

// Holds of the game thread let go of for the wait now running.
thread_local int32_t tReleasedDepth = 0;

// Drops nested holds in one go: a depth of 3 is stored, the lock becomes free, and the retake sets
// 3 again.
void ReleaseForWait() {
  EngineLockState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.owner != std::this_thread::get_id()) return;
  tReleasedDepth = s.depth;
  s.owner = std::thread::id();
  s.depth = 0;
  s.changed.notify_all();
}

void RetakeAfterWait() {
  if (tReleasedDepth == 0) return;
  EngineLockState& s = State();
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return s.owner == std::thread::id() && s.wanted == 0; });
  s.owner = std::this_thread::get_id();
  s.depth = tReleasedDepth;
  tReleasedDepth = 0;
}

const BlockingWaitLock kEngineWaitLock{ReleaseForWait, RetakeAfterWait};

void Acquire() {
  EngineLockState& s = State();
  std::unique_lock lock(s.mutex);
  const std::thread::id self = std::this_thread::get_id();
  if (s.owner != self) {
    s.changed.wait(lock, [&] { return s.owner == std::thread::id() && s.wanted == 0; });
    s.owner = self;
  }
  ++s.depth;
}

void Release() {
  EngineLockState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.owner != std::this_thread::get_id()) return;
  if (--s.depth > 0) return;
  s.owner = std::thread::id();
  s.depth = 0;
  s.changed.notify_all();
}

}  // namespace

EngineLockHold::EngineLockHold() : previous_(BlockingWaitLockGet()) {
  Acquire();
  // A nested hold finds the callbacks already set, so only the outermost one puts the previous
  // ones back.
  if (previous_ != &kEngineWaitLock) BlockingWaitLockSet(&kEngineWaitLock);
}

EngineLockHold::~EngineLockHold() {
  Release();
  if (previous_ != &kEngineWaitLock) BlockingWaitLockSet(previous_);
}

bool EngineLockTake(uint32_t timeoutMs, const std::function<void()>& serve) {
  constexpr auto kSlice = std::chrono::milliseconds(5);
  EngineLockState& s = State();
  const std::thread::id self = std::this_thread::get_id();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(s.mutex);
  if (s.owner == self) {
    ++s.depth;
    return true;
  }
  // Counted before the first try, so the game thread cannot retake the lock while serve runs with
  // the mutex open.
  ++s.wanted;
  for (;;) {
    if (s.changed.wait_for(lock, kSlice, [&] { return s.owner == std::thread::id(); })) {
      --s.wanted;
      s.owner = self;
      s.depth = 1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    if (serve) {
      lock.unlock();
      serve();
      lock.lock();
    }
  }
  --s.wanted;
  // The count is part of what the others wait for, so giving up has to wake them too.
  s.changed.notify_all();
  return false;
}

void EngineLockGive() { Release(); }

bool EngineLockHeld() {
  EngineLockState& s = State();
  std::lock_guard lock(s.mutex);
  return s.owner == std::this_thread::get_id();
}

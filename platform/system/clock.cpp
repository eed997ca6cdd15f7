/*
 * Serves the time from one of two sources picked by a process-wide atomic flag: the steady clock,
 * or a counter that sleeps, yields and explicit advances move forward. Sleep and yield both open a
 * blocking-wait scope first, so the caller's named lock is free in either mode.
 */
#include "platform/system/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/system/blocking_wait.h"

namespace {
std::atomic<bool> gVirtual{false};
std::atomic<uint32_t> gVirtualNow{0};
}  // namespace

uint32_t ClockMs() {
  if (gVirtual.load(std::memory_order_acquire)) return gVirtualNow.load(std::memory_order_acquire);
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void ClockSleep(uint32_t ms) {
  BlockingWaitScope wait;
  if (gVirtual.load(std::memory_order_acquire)) {
    gVirtualNow.fetch_add(ms, std::memory_order_acq_rel);
    // Let other threads run as a real sleep would.
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ClockYield() {
  BlockingWaitScope wait;
  if (gVirtual.load(std::memory_order_acquire)) gVirtualNow.fetch_add(1, std::memory_order_acq_rel);
  std::this_thread::yield();
}

void ClockUseVirtual(uint32_t startMs) {
  // The start value is stored before the flag, so a thread whose acquire load sees the flag set
  // also sees this counter and not a stale one.
  gVirtualNow.store(startMs, std::memory_order_release);
  gVirtual.store(true, std::memory_order_release);
}

void ClockUseReal() { gVirtual.store(false, std::memory_order_release); }

bool ClockIsVirtual() { return gVirtual.load(std::memory_order_acquire); }

void ClockAdvance(uint32_t ms) { gVirtualNow.fetch_add(ms, std::memory_order_acq_rel); }

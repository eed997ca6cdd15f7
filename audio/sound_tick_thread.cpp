/*
 * Drives the fades by handing each active table the milliseconds that have passed. Each round
 * compares the clock with the round before, waits out what is left of the period and ticks with
 * the measured time, not the nominal one. The registry is a fixed array under gSoundLock whose
 * cleared entries are taken again.
 */
#include "audio/sound_tick_thread.h"

#include <thread>

#include "audio/sound_channel_table.h"
#include "audio/sound_system.h"
#include "platform/system/clock.h"
#include "platform/system/thread.h"

namespace {
constexpr int kThreadPriorityAboveNormal = 1;
}  // namespace

SoundTickThread gSoundTickThread;

SoundTickThread::SoundTickThread() : WorkerThread(SoundTickThreadProc) {}

bool SoundTickThreadInit() { return WorkerThreadStart(gSoundTickThread); }

void SoundTickThreadDestroy() { WorkerThreadClose(gSoundTickThread); }

void SoundTickRegistryAdd(SoundTickThread& record, SoundChannelTable* table, bool active) {
  std::lock_guard<std::recursive_mutex> hold(gSoundLock);
  // The whole registry is searched for the table first, because a cleared entry may come before
  // the one it already has.
  for (const SoundTickEntry& entry : record.registry)
    if (entry.table == table) return;
  for (SoundTickEntry& entry : record.registry) {
    if (entry.table == nullptr) {
      entry.table = table;
      entry.active = active;
      return;
    }
  }
}

void SoundTickRegister(SoundChannelTable* table) { SoundTickRegistryAdd(gSoundTickThread, table, true); }

void SoundTickUnregister(SoundChannelTable* table) {
  std::lock_guard<std::recursive_mutex> hold(gSoundLock);
  for (SoundTickEntry& entry : gSoundTickThread.registry) {
    if (entry.table == table) {
      entry = SoundTickEntry{};
      return;
    }
  }
}

void SoundTickRegistryTick(uint32_t elapsed) {
  // Held through all the ticks, so once SoundTickUnregister returns on another thread, no tick is
  // still using the table.
  std::lock_guard<std::recursive_mutex> hold(gSoundLock);
  for (const SoundTickEntry& entry : gSoundTickThread.registry)
    if (entry.table != nullptr && entry.active) SoundChannelTableTick(*entry.table, elapsed);
}

uint32_t SoundTickThreadProc(WorkerThread* record) {
  auto& tick = *static_cast<SoundTickThread*>(record);
  ThreadPrioritySet(tick.threadId, kThreadPriorityAboveNormal);
  uint32_t last = ClockMs();
  while (!tick.stopFlag.load()) {
    // Unsigned 32-bit values, so the difference below stays right when the clock wraps past zero.
    const uint32_t now = ClockMs();
    // Measured before the wait, so that the ticks add up to the time passed.
    const uint32_t elapsed = now - last;
    // With a period of 10, the first round measures about 0, sleeps 10 and ticks 0; the next
    // measures that sleep as 10, only yields and ticks 10.
    if (elapsed < tick.period)
      std::this_thread::sleep_for(std::chrono::milliseconds(tick.period - elapsed));
    else
      std::this_thread::yield();
    SoundTickRegistryTick(elapsed);
    last = now;
  }
  return 0;
}

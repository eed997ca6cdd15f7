// The fade-tick thread: about every 10 ms it runs one tick of every
// registered channel table with the time elapsed since the last one. Tables
// register on their first sound; the registry holds ten.
#pragma once

#include <cstdint>

#include "shell/worker_thread.h"

struct SoundChannelTable;

constexpr uint32_t kSoundTickPeriodMs = 10;
constexpr int32_t kSoundTickRegistrySize = 10;

struct SoundTickEntry {
  SoundChannelTable* table = nullptr;
  bool active = false;
};

struct SoundTickThread : WorkerThread {
  SoundTickThread();
  uint32_t period = kSoundTickPeriodMs;
  SoundTickEntry registry[kSoundTickRegistrySize];  // under gSoundLock
};

extern SoundTickThread gSoundTickThread;

// Starts the thread (at program start; it ticks nothing until a table registers).
bool SoundTickThreadInit();
// Stops it, waiting up to 1000 ms.
void SoundTickThreadDestroy();

// Nothing when the table is in an entry already, else the first free entry;
// with all ten taken the table is not registered.
void SoundTickRegistryAdd(SoundTickThread& record, SoundChannelTable* table, bool active);
void SoundTickRegister(SoundChannelTable* table);
void SoundTickUnregister(SoundChannelTable* table);
// One tick of every active registered table.
void SoundTickRegistryTick(uint32_t elapsed);
uint32_t SoundTickThreadProc(WorkerThread* record);

/*
 * Picks the backend and makes sound objects to match it. An object keeps the backend it was made
 * with, so the mode has to be settled before the first one is created. One-shot sounds take the
 * ring's slots in turn; a slot's object is made on first use and loaded afresh each time, so the
 * eleventh sound reuses the first one's object.
 */
#include "audio/sound_system.h"

#include "audio/sound_direct.h"
#include "audio/sound_play_sound.h"
#include "audio/sound_tick_thread.h"
#include "platform/system/clock.h"

std::recursive_mutex gSoundLock;
std::atomic<int32_t> gSoundMode{kSoundModePlaySound};
void (*gSoundWaitSleep)(uint32_t ms) = ClockSleep;

namespace {

constexpr int32_t kOneShotSlots = 10;

struct OneShotRing {
  SoundObject* slots[kOneShotSlots] = {};
  int32_t next = 0;
};

OneShotRing gSoundOneShotRing;

}  // namespace

SoundObject* SoundObjectNew() {
  if (gSoundMode.load() == kSoundModeDirectSound) return new SoundObjectDirectSound();
  return new SoundObjectPlaySound();
}

bool SoundSystemInit(int32_t mode) {
  gSoundMode = kSoundModePlaySound;
  if (mode != kSoundModeDirectSound) return true;
  if (!DirectSoundInit()) return false;
  gSoundMode = kSoundModeDirectSound;
  return true;
}

void SoundSystemShutdown() {
  WorkerThreadStop(gSoundTickThread, 1000);
  if (gSoundMode.load() == kSoundModeDirectSound) DirectSoundShutdown();
}

void SoundPlayOneShot(const SoundObject& source) {
  std::lock_guard<std::recursive_mutex> hold(gSoundLock);
  SoundObject*& slot = gSoundOneShotRing.slots[gSoundOneShotRing.next];
  if (!slot) slot = SoundObjectNew();
  slot->id = source.id;
  slot->table = source.table;
  // Load closes the object before it stores the name; the copy outlives that even when source is
  // this slot's own object.
  const std::string name = source.name;
  slot->Load(name);
  slot->PlayOnce();
  gSoundOneShotRing.next = (gSoundOneShotRing.next + 1) % kOneShotSlots;
}

void SoundOneShotRingClear() {
  std::lock_guard<std::recursive_mutex> hold(gSoundLock);
  for (SoundObject*& slot : gSoundOneShotRing.slots) {
    delete slot;
    slot = nullptr;
  }
  gSoundOneShotRing.next = 0;
}

// The sound system: the lock of all sound state, the backend in force, its
// start and stop, the one-shot ring that plays click sounds, and the waits
// for fades to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class SoundObject;

// Every channel table, every sound object's list links, flags and fade
// fields, and the one-shot ring. Never held while waiting for a fade or for
// the main thread.
extern std::recursive_mutex gSoundLock;

constexpr int32_t kSoundModePlaySound = 1;
constexpr int32_t kSoundModeDirectSound = 2;
// The backend whose objects are made; fixed at start-up.
extern std::atomic<int32_t> gSoundMode;

// An empty object of the backend in force.
SoundObject* SoundObjectNew();

// Starts the backend asked for (2: the mixer output and the stream thread);
// false, and the PlaySound backend, when it cannot start.
bool SoundSystemInit(int32_t mode);
// Stops the fade tick, then the DirectSound backend.
void SoundSystemShutdown();

// Plays the source's sound once through the next of ten ring objects, which
// keep its number and table (so its groups' volumes and mutes).
void SoundPlayOneShot(const SoundObject& source);
// Deletes the ring's objects.
void SoundOneShotRingClear();

// How the fade waits sleep (ClockSleep, which lets go of the engine lock);
// tests put in a sleep that also runs the fade ticks of the time slept.
extern void (*gSoundWaitSleep)(uint32_t ms);
// Sleeps in steps of 100 ms until done() holds (checked without the sound
// lock held by the caller) or boundMs have been slept; whether it holds.
template <typename Done>
bool SoundFadeWait(Done done, uint32_t boundMs) {
  for (uint32_t slept = 0; !done(); slept += 100) {
    if (slept >= boundMs) return false;
    gSoundWaitSleep(100);
  }
  return true;
}
// How long past the fade itself a fade wait goes on.
constexpr uint32_t kSoundFadeWaitMarginMs = 1000;

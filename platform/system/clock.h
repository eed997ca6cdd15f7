// Stands in for the system's millisecond clock (a wrapping 32-bit count) and
// Sleep. Tests switch to a virtual clock: time then moves only when a sleep or
// the test advances it, so timed behaviour runs deterministically and at once.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 2^32; compare by difference.
uint32_t ClockMs();
// Lets go of the thread's blocking-wait lock while it sleeps (blocking_wait.h).
void ClockSleep(uint32_t ms);
// Gives up the rest of the thread's time slice (a sleep of 0). On the virtual
// clock it advances time by 1 ms, so that a loop that yields until time has
// passed still ends.
void ClockYield();

// Switches every thread to a virtual clock that starts at startMs. A sleep on
// the virtual clock advances it by the time slept.
void ClockUseVirtual(uint32_t startMs);
void ClockUseReal();
bool ClockIsVirtual();
void ClockAdvance(uint32_t ms);

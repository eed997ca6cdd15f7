// The engine lock, and the waiting rule of the game thread.
//
// The game thread holds the engine lock whenever it runs script code: the
// interpreter, the command handlers and all the engine state they touch
// (frames, variables, layers, sounds, modes). It lets go of it only while it
// blocks, so another thread that takes the lock finds the game thread parked
// inside a wait, with the engine standing still until the lock is given back.
// A save from the game window's menu takes it to write what the player sees.
//
// The waiting rule, for every wait of the game thread (Wait, the timer waits,
// key waits, choices, area waits, sound and movie waits):
// - Sleep in slices with ClockSleep, reach the main thread with WindowSend or
//   WindowMainThreadCall, ask with MessageBox: each of these lets go of the
//   lock while it blocks and holds it again when it returns.
// - Any other blocking wait (a condition variable, an event, joining a
//   thread) runs inside an EngineWait scope.
// - Engine state is read and changed only between those blocking calls,
//   never inside them.
// - Never block while holding gScreenLock or gSoundLock: the order is the
//   engine lock first, then the screen lock, then the sound lock.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/system/blocking_wait.h"

// The game thread, for the whole of its run: takes the engine lock and makes
// every blocking wait of this thread let go of it. Holds nest on one thread.
class EngineLockHold {
 public:
  EngineLockHold();
  ~EngineLockHold();
  EngineLockHold(const EngineLockHold&) = delete;
  EngineLockHold& operator=(const EngineLockHold&) = delete;

 private:
  const BlockingWaitLock* previous_;
};

// A blocking wait of the game thread that is none of the platform's own:
// the engine lock is let go of while the scope lives.
using EngineWait = BlockingWaitScope;

// Another thread (the main thread's menu save): takes the engine lock once the
// game thread is parked in a wait, within timeoutMs of real time. Between its
// tries, every few milliseconds, it calls serve (the main thread serves its
// requests and repaints there, so that a game thread waiting on it goes on).
// False when the lock could not be had in time; nothing is held then.
bool EngineLockTake(uint32_t timeoutMs, const std::function<void()>& serve);
// Gives back what EngineLockTake took.
void EngineLockGive();
// Whether the calling thread holds the engine lock now.
bool EngineLockHeld();

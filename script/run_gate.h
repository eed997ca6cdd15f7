// The run gate: a manual-reset event that the interpreter waits on before
// every instruction. The main thread closes it while it writes a save from the
// game window's menu and opens it again afterwards.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

struct RunGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;    // signalled: the interpreter may run
  int32_t waiting = 0;  // threads blocked in RunGateWait
};

// Opens the gate and wakes every waiter.
void RunGateSet(RunGate& gate);
// Closes the gate; later waits block until it is set again.
void RunGateReset(RunGate& gate);
bool RunGateIsSet(RunGate& gate);
// Blocks without time-out until the gate is open, letting go of the engine
// lock meanwhile.
void RunGateWait(RunGate& gate);
// For the thread that closed the gate: waits up to timeoutMs of real time for a
// thread to be parked in RunGateWait; true when one is.
bool RunGateWaitForWaiter(RunGate& gate, uint32_t timeoutMs);

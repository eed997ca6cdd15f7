#include "script/run_gate.h"

#include <chrono>

#include "shell/engine_lock.h"

void RunGateSet(RunGate& gate) {
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
  }
  gate.changed.notify_all();
}

void RunGateReset(RunGate& gate) {
  std::lock_guard<std::mutex> lock(gate.mutex);
  gate.open = false;
}

bool RunGateIsSet(RunGate& gate) {
  std::lock_guard<std::mutex> lock(gate.mutex);
  return gate.open;
}

void RunGateWait(RunGate& gate) {
  if (RunGateIsSet(gate)) return;
  // Parked here the game thread lets go of the engine lock; it takes it back
  // after the gate's own lock is released.
  EngineWait wait;
  std::unique_lock<std::mutex> lock(gate.mutex);
  if (gate.open) return;
  ++gate.waiting;
  gate.changed.notify_all();
  gate.changed.wait(lock, [&] { return gate.open; });
  --gate.waiting;
}

bool RunGateWaitForWaiter(RunGate& gate, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(gate.mutex);
  return gate.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return gate.waiting > 0; });
}

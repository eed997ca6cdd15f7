// What the interpreter reads from outside the script engine: the request
// flags, the play modes and the global variables of the application settings,
// and the game window's input record. Everything shared with the main thread
// is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "shell/app_settings.h"

// The application settings object (created by main before the game thread).
inline AppSettings& ScriptSettings() { return *gAppSettings; }

enum class ScriptInput { kEnter, kSpace, kMouseLeft, kMouseRight };

// A press is pending while its press counter differs from its seen counter.
bool ScriptInputPending(ScriptInput input);
// Marks every press so far as seen.
void ScriptInputAcknowledge(ScriptInput input);
bool ScriptInputCtrlHeld();

// PLACEHOLDER for the game window's input record until the game window is in
// the build: the counters that the functions above read. Wiring replaces the
// three functions by reads of the game window's record (no game window:
// nothing pending, Ctrl not held) and this record goes.
struct ScriptInputCounters {
  std::atomic<uint8_t> held{0};
  std::atomic<uint32_t> presses{0};
  std::atomic<uint32_t> seen{0};
};
struct ScriptInputRecordPlaceholder {
  std::atomic<uint8_t> ctrlHeld{0};
  ScriptInputCounters enter;
  ScriptInputCounters space;
  ScriptInputCounters mouseLeft;
  ScriptInputCounters mouseRight;
};
extern ScriptInputRecordPlaceholder gScriptInputPlaceholder;
// PLACEHOLDER: puts the record back to its start values (tests).
void ScriptInputResetPlaceholder();

// What the interpreter reads from outside the script engine: the request
// flags, the play modes and the global variables of the application settings,
// and the game window's input record. Everything shared with the main thread
// is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "shell/app_settings.h"
#include "shell/engine_window.h"

// The application settings object (created by main before the game thread).
inline AppSettings& ScriptSettings() { return *gAppSettings; }

enum class ScriptInput { kEnter, kSpace, kMouseLeft, kMouseRight };

// A press is pending while its press counter differs from its seen counter.
bool ScriptInputPending(ScriptInput input);
// Marks every press so far as seen.
void ScriptInputAcknowledge(ScriptInput input);
bool ScriptInputCtrlHeld();
// Forgets that Ctrl is held (until the window sees it pressed again).
void ScriptInputCtrlHeldClear();

// The input record the functions above read: the game window's, set by the
// game main while the game window exists (none: nothing pending, Ctrl not held).
void ScriptInputRecordSet(InputRecord* record);
InputRecord* ScriptInputRecordGet();

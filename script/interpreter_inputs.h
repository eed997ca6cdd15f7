// What the interpreter reads from outside the script engine: the request
// flags, the play modes and global variables of the application settings, and
// the game window's input record. Everything shared with the main thread is
// atomic.
//
// PLACEHOLDER until the application settings object and the game window's
// input record are in the build: ScriptSettings() returns a record of its own
// whose fields carry the names and types of the settings object's fields, and
// the input functions read a record of their own (gScriptInputPlaceholder).
// Wiring replaces the record type by the settings object, ScriptSettings() by
// the settings object itself, and the input functions by reads of the game
// window's input record (no game window: nothing pending, Ctrl not held).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

constexpr int kScriptGlobalFlagCount = 10000;
constexpr int kScriptGlobalStringCount = 10000;

// PLACEHOLDER: the fields of the application settings object that the
// interpreter and the argument resolution use.
struct ScriptSettingsRecord {
  std::atomic<uint8_t> gExitRequest{0};
  std::atomic<uint8_t> gLoadRequest{0};
  std::atomic<uint32_t> gLoadSlot{0};
  std::atomic<uint8_t> gRestartRequest{0};
  std::atomic<uint8_t> gShutdownRequest{0};
  std::atomic<uint8_t> gSkipMode{0};
  std::atomic<uint8_t> gAlreadySkipMode{0};
  std::atomic<uint8_t> gAutoMode{0};
  std::array<uint8_t, 3> gLeftClickCancel{};  // a left click ends auto, already-read skip, skip
  std::array<int32_t, kScriptGlobalFlagCount> gGlobalFlags{};
  std::array<std::optional<std::string>, kScriptGlobalStringCount> gGlobalStrings;
  std::string gProtagonistName;  // the string variable 主人公
};
ScriptSettingsRecord& ScriptSettings();
// PLACEHOLDER: puts the record back to its start values (tests).
void ScriptSettingsResetPlaceholder();

enum class ScriptInput { kEnter, kSpace, kMouseLeft, kMouseRight };

// A press is pending while its press counter differs from its seen counter.
bool ScriptInputPending(ScriptInput input);
// Marks every press so far as seen.
void ScriptInputAcknowledge(ScriptInput input);
bool ScriptInputCtrlHeld();

// PLACEHOLDER for the game window's input record: the counters that the
// functions above read.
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

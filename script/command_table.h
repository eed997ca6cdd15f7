// The table of every script command: name, handler and the flag that allows
// the command inside a timed block. Lookup is by exact, case-sensitive name.
// Handlers live with the subsystems that own them and are registered into the
// table at start-up; a row without a registered handler has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "script/script_types.h"

struct ScriptEngine;

// Argument i points to an i32 for an integer-kind token, to the first byte of
// a NUL-terminated CP932 text for a string-kind token, or is null. The result
// (or none) is owned by the caller.
using CommandHandler = std::unique_ptr<ScriptValue> (*)(ScriptEngine& engine, int32_t argc, void** args);

struct ScriptCommandEntry {
  const char* name;
  CommandHandler handler;
  uint32_t flag;
};

constexpr size_t kScriptCommandCount = 282;
// The rows followed by the terminating row {"", none, 0}.
extern ScriptCommandEntry gScriptCommandTable[kScriptCommandCount + 1];

// Fills the table's names and flags (handlers none); called once at start-up.
void ScriptCommandTableInit();
// Row of a command name, or -1.
int32_t ScriptCommandFind(std::string_view name);
bool ScriptIsCommandName(std::string_view name);
// Registers the handler of a row; false for a name that is no command.
bool ScriptCommandHandlerSet(std::string_view name, CommandHandler handler);

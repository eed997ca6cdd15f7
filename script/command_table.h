// The table of every script command: name, handler and the flag that allows
// the command inside a timed block. Lookup is by exact, case-sensitive name.
// Handlers live with the subsystems that own them and are registered into the
// table at start-up; until then a row has no handler, and the interpreter
// passes over an instruction of such a row as over an unknown name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "script/arguments.h"
#include "script/script_types.h"

struct ScriptEngine;

// A handler reads its arguments through the accessors of ScriptArguments and
// returns a new value or none (null); the interpreter owns the result.
using CommandHandler = std::unique_ptr<ScriptValue> (*)(ScriptEngine& engine, const ScriptArguments& args);

struct ScriptCommandEntry {
  const char* name;
  CommandHandler handler;
  uint32_t flag;  // 1: may run inside a timed block
  // 1 for the text output commands, whose instruction runs again until the
  // text progress of the frame says the text is done.
  uint8_t textOutput;
};

constexpr size_t kScriptCommandCount = 282;
// The rows followed by the terminating row {"", none, 0}.
extern ScriptCommandEntry gScriptCommandTable[kScriptCommandCount + 1];

// Fills the table's names and flags, without handlers; called once at
// start-up before the handlers are registered.
void ScriptCommandTableInit();
// The terminating row {"", none, 0}: what a name not in the table finds.
constexpr int32_t kScriptCommandTerminator = static_cast<int32_t>(kScriptCommandCount);
// Row of a command name, or -1.
int32_t ScriptCommandFind(std::string_view name);
bool ScriptIsCommandName(std::string_view name);
// Registers the handler of a row; false for a name that is no command.
bool ScriptCommandHandlerSet(std::string_view name, CommandHandler handler);

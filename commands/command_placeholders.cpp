/*
 * Both saves ignore their arguments and report failure to the caller.
 */
#include "commands/command_placeholders.h"

bool SaveDataNamedWrite(std::string_view, ScriptEngine&, std::string_view) { return false; }

bool SaveDataSlotWrite(uint32_t, ScriptEngine&) { return false; }

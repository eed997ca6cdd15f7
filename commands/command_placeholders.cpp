#include "commands/command_placeholders.h"

bool SaveDataNamedWrite(std::string_view, ScriptEngine&, std::string_view) { return false; }

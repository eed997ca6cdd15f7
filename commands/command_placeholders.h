// Stand-ins for the parts of the command library that are not built yet,
// called by the key wait and the choices. Each is a PLACEHOLDER, named after the part that
// replaces it.
#pragma once

#include <cstdint>
#include <string_view>

struct ScriptEngine;

// PLACEHOLDER for the named save files (save files): writes nothing; false.
bool SaveDataNamedWrite(std::string_view name, ScriptEngine& engine, std::string_view comment = {});
// PLACEHOLDER for the numbered save slots (save files): writes nothing; false.
bool SaveDataSlotWrite(uint32_t slot, ScriptEngine& engine);

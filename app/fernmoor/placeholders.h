// Stand-ins for the parts of the program that are not built yet. Each one is a
// PLACEHOLDER, named after the part that replaces it, and is wired into the
// start-up hooks by main.
#pragma once

#include <cstdint>
#include <string_view>

// PLACEHOLDER for the deletion of a save slot and of a named save file by the
// save files of the command library: deletes the file itself.
bool PlaceholderSaveSlotDelete(uint32_t slot);
bool PlaceholderSaveNamedDelete(std::string_view name);

// Stand-ins for the parts of the program that are not built yet. Each one is a
// PLACEHOLDER, named after the part that replaces it, and is wired into the
// start-up hooks by main.
#pragma once

#include <cstdint>

#include "shell/worker_thread.h"

// Environment variable read only by the placeholder game main: when set to a
// number of milliseconds, the game main returns after that long, as if the
// story had ended.
constexpr const char* kPlaceholderGameEndVariable = "FERNMOOR_PLACEHOLDER_GAME_END_MS";

// PLACEHOLDER for the game main of the script system: asks the main thread
// for the game window (of the configured size, shown), then waits until the
// program is to end (exit or shutdown request, or the thread's stop flag), or
// until the time in kPlaceholderGameEndVariable has passed, and returns 0.
uint32_t PlaceholderGameMain(WorkerThread& thread);

// PLACEHOLDER for the deletion of a save slot and of a named save file by the
// save files of the command library: deletes the file itself.
bool PlaceholderSaveSlotDelete(uint32_t slot);
bool PlaceholderSaveNamedDelete(std::string_view name);

/*
 * Defines the shared script-state word, which starts at zero before any script runs.
 */
#include "commands/script_state.h"

uint32_t gNowScriptState = 0;

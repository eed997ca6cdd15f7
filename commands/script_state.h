// The script-state word that "NowScriptStateGet" reads: 0 at start; the key
// wait sets 0 and the choice engine 1 whenever they start a sub-menu or
// script-area frame, so the script that starts can tell where it came from.
// Game thread only.
#pragma once

#include <cstdint>

extern uint32_t gNowScriptState;

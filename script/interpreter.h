// The interpreter: runs the program of the top script frame one instruction
// at a time on the game thread, and the run loop over frames that the game
// main calls.
#pragma once

#include "script/script_engine.h"

// Runs instructions of the frame on top until it ends or a frame is pushed
// above it (true), or a request stops the run (false). The choice engine runs
// a timed block through it by setting the frame's pc, next pc and block end
// and the engine's interrupt-block mode around the call.
bool ScriptStep(ScriptEngine& engine);

// Runs frames until the stack is empty or a return to the title is under way
// (true), or the program is to exit or shut down (false). Serves load requests.
bool ScriptRun(ScriptEngine& engine);

// Whether waits of the top frame are cut short now; never for skip kind 0.
bool ScriptWaitSkipped(ScriptEngine& engine);

// Box text and caption of an instruction with more arguments than fit.
constexpr const char kParameterOverflowText[] = "ParameterCount \n\n [%d]";
constexpr const char kParameterOverflowCaption[] = "Parameter Area OverFlow";

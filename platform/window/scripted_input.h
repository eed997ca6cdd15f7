// Scripted input for automated runs: a file of timed key and mouse events that
// are turned into real toolkit events for the program's game window (the last
// window shown), so that a whole-program test plays like a person.
//
// The file is UTF-8 text, one event per line; empty lines and lines starting
// with '#' are skipped. Each line starts with a time in ms, counted from the
// moment the first window is shown; lines must be in time order.
//
//     <ms> key down|up|press <key>      key: a virtual-key number (decimal or 0x..),
//                                        a letter or digit, or one of Return Space
//                                        Escape Control Shift Alt Left Right Up Down
//                                        PageUp PageDown Home End Tab Back Menu F1..F12
//     <ms> move <x> <y>                 client coordinates (game pixels)
//     <ms> down|up <x> <y> left|right|middle
//     <ms> click <x> <y> [left|right|middle]
//     <ms> wheel <x> <y> <delta>        120 per notch, negative towards the player
//     <ms> close                        the window's close button
//     <ms> screenshot                   hands the moment to the program's picture
//                                        handler (it keeps that picture of the window)
#pragma once

#include <string>

constexpr const char* kInputScriptVariable = "FERNMOOR_INPUT_SCRIPT";

// Reads the script named by the variable and starts playing it (main thread).
// True when the variable is unset or the script was read; error says why not.
bool ScriptedInputStartFromEnvironment(std::string* error = nullptr);
// Parses a script text and starts playing it.
bool ScriptedInputStart(const std::string& text, std::string* error = nullptr);
// Whether every event of the script has been injected.
bool ScriptedInputFinished();
// The handler of the screenshot step (main thread); unset: the step does nothing.
void ScriptedInputScreenshotHandlerSet(void (*handler)());

// The commands of the language itself: conditions and the passing over of
// blocks, calls and jumps between labels and scripts, the end of a frame, of
// the story and of the program, waits and timers, random numbers, a little
// arithmetic and text help, the reset of the flags, and the record of the
// choices a player has taken.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/window/message_box.h"

// Requests to the application window: write "System.dat" and "Already.dat".
constexpr uint32_t kRequestSystemFileWrite = 0x800D;
constexpr uint32_t kRequestAlreadyFileWrite = 0x800E;
// The game window's menu command that returns to the title (lParam 0: ask first).
constexpr uint32_t kMenuReturnToTitle = 40023;

// The game window, set by the game main while it exists (0: none). Restart
// and ScriptExit send to it.
extern std::atomic<WindowHandle> gScriptGameWindow;

// Milliseconds the player took at the last timed key wait or choice; 0 = none.
extern uint32_t gReactionTime;

// Puts the handlers of "=", If/if, the case rows, TTE, ScriptCall, ScriptJump,
// Return, Restart, ScriptExit, Wait, the timers, Random, sin/cos/tan,
// StringLength, NumberToString and FlagReset into the command table.
void ScriptCoreCommandsRegister();

// Whether choice index of the choice with the select id was taken before.
bool SelectChoiceAlreadyCheck(int32_t selectId, int32_t index);
// Records choice index (of size choices) of the select id as value, growing
// the record when size is larger than the stored one. Returns false.
bool SelectChoiceAlreadySet(int32_t selectId, int32_t size, int32_t index, uint8_t value);

// The random commands' draws: Random(), Random(n) and Random(a, b).
int32_t ScriptRandom();
int32_t ScriptRandomUpTo(int32_t n);
int32_t ScriptRandomBetween(int32_t a, int32_t b);

// sin, cos and tan of degrees, times 1000, as the commands give them.
enum class ScriptTrigFunction { kSin, kCos, kTan };
int32_t ScriptTrig(ScriptTrigFunction function, int32_t degrees);

// Screen transitions: the old frame on screen gives way to the new frame the
// layers now compose, through one of 32 effects (dissolves, fades, wipes,
// blinds, tiles, splits, slides). Scripts hold drawing, change layers and
// then run one; the interpreter runs type 1 after a load.
//
// ScreenTransition runs on the game thread and returns when the effect is
// over: the screen then shows the whole new frame and drawing is no longer
// held, whatever the effect did or was cut short by.
#pragma once

#include <cstdint>

#include "platform/window/messages.h"

class EngineWindow;
struct TransitionFrame;

constexpr int32_t kTransitionTypeCount = 32;

// Runs transition `type` (1..32) of ms milliseconds (below 0: the default)
// within the rectangle (null: the screen). True when a type ran, to its end
// or cut short; false when nothing ran (no layer list, transitions skipped,
// mode -1, an empty rectangle, another type number).
bool ScreenTransition(EngineWindow& window, int32_t type, int32_t ms, const WindowRect* rect);

// The default duration of a type under TransitionWaitType 0.
int32_t TransitionDefaultMs(int32_t type);
// ms after the default (ms < 0) for the wait type, then at least 0.
int32_t TransitionDurationResolve(int32_t type, int32_t ms, int32_t waitType);
// The mode's speed-up: mode 0 quarters, mode 1 halves (0 becoming 1), mode 2 keeps.
uint32_t TransitionModeSpeedUp(uint32_t ms, int32_t mode);

// The families. Each takes the frame the dispatcher made (the new frame in
// the composition image, drawing held) and returns true.
bool TransitionDither(TransitionFrame& frame);
bool TransitionCrossFade(TransitionFrame& frame);
bool TransitionCrossFadeTimed(TransitionFrame& frame);
bool TransitionWipe(TransitionFrame& frame, int32_t type);
bool TransitionBlinds(TransitionFrame& frame, int32_t type);
bool TransitionStaggeredWipe(TransitionFrame& frame, int32_t type);
bool TransitionSoftWipe(TransitionFrame& frame, int32_t type);
bool TransitionTileDissolve(TransitionFrame& frame, int32_t type);
bool TransitionQuarterSplit(TransitionFrame& frame, int32_t type);
bool TransitionSplitWipe(TransitionFrame& frame, int32_t type);
bool TransitionSlideOut(TransitionFrame& frame, int32_t type);

// Calls the family of a type 1..32; false for another number.
bool TransitionTypeRun(TransitionFrame& frame, int32_t type);

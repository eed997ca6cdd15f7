// Rule-image transitions: the old frame gives way to the new one in the
// order a greyscale rule image prescribes, bright rule pixels first. Type 1
// switches each pixel at once when its turn comes, type 2 blends it in over
// about half of the time. 256 steps spread over the whole duration; a step
// that is late is neither drawn nor shown, so a slow machine shows fewer
// steps and keeps the duration.
//
// The rule image is read by screen coordinates; pixels it does not cover
// (it may be smaller than the screen, or empty) count as black. It belongs
// to the caller.
#pragma once

#include <cstdint>

#include "platform/window/messages.h"

class EngineWindow;
struct Image;
struct TransitionFrame;

// The progress the display device shows at step s (1..256): s x 1000 / 257.
constexpr double RuleProgress(int32_t s) { return s * 3.8910506; }

// Runs rule transition `type` (1 hard, 2 soft) of ms milliseconds within the
// rectangle (null: the screen). ms is taken as given (no default, no speed-up
// by the transition mode). True when a type ran; false without a layer list,
// while transitions are skipped or in mode -1, for an empty rectangle and for
// another type. The screen always ends on the new frame with drawing no
// longer held.
bool ScreenUserTransition(EngineWindow& window, int32_t type, const Image& rule, int32_t ms, const WindowRect* rect);

// The two types, run with the new frame composed and drawing held. True.
bool RuleTransitionHard(TransitionFrame& frame, const Image& rule);
bool RuleTransitionSoft(TransitionFrame& frame, const Image& rule);

// The masks of the transitions' GPU path: one byte per screen pixel, in
// screen coordinates over the whole screen. With the hard-threshold rule a
// pixel of the old frame vanishes once its mask byte exceeds the mask
// layer's vertex alpha, trunc(255 - progress x 0.255): the highest values go
// first.
#pragma once

#include <cstdint>

#include "graphics/transition_mask_layer.h"

// The mask of type 1 (dither), 3 to 6 (wipes), 7 to 10 (blinds) or 11 to 14
// (staggered wipes) for a screen of width x height. False for another type
// or when it cannot be made.
bool TransitionMaskBuild(int32_t type, int32_t width, int32_t height, TransitionMask& mask);

// The 16 offsets of the dither dissolve, in step order.
struct TransitionDitherOffset {
  int32_t dx, dy;
};
extern const TransitionDitherOffset kTransitionDitherTable[16];

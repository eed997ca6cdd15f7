// The GPU path of a type: the mask layer over the live new frame, one change
// of it per step, timed like the type's ordinary steps but presenting nothing
// itself (the frame thread draws). The layer goes on every way out.
#pragma once

#include <cstdint>

#include "graphics/transition_frame.h"
#include "graphics/transition_mask_layer.h"

// Step: void(TransitionMaskLayer&, int32_t k); Due: int64_t(int32_t k).
// Without a layer (it could not be made) the old frame holds until the
// final redraw. True.
template <class Step, class Due>
bool TransitionGpuSteps(const TransitionFrame& frame, const TransitionMask* mask, int32_t ruleMode, int32_t n,
                        uint32_t stepMs, Step&& step, Due&& due) {
  TransitionMaskLayer layer;
  if (!layer.Open(frame, mask, ruleMode)) return true;
  return TransitionRunSteps(
      frame, n, stepMs, false, false, [&](int32_t k, TransitionStepPieces&) { step(layer, k); }, due);
}

// The blends of the fading transitions: each channel of a pixel becomes
// old + floor((new - old) x v / 2^shift), the fourth byte 0. A weight v of 0
// gives the old pixel, 2^shift the new one. The vector forms give exactly
// the scalar words.
#pragma once

#include <cstdint>

#include "graphics/pixel_kernels.h"

struct TransitionBlendKernels {
  // One weight v (0..2^shift, shift 0..8) for the whole row.
  void (*uniform)(uint32_t* d, const uint32_t* o, const uint32_t* n, int32_t count, uint32_t v, uint32_t shift);
  // Shift 8, pixel i weighted v0 - i (v0 - count + 1 >= 0, v0 <= 256).
  void (*ramp)(uint32_t* d, const uint32_t* o, const uint32_t* n, int32_t count, int32_t v0);
};

extern const TransitionBlendKernels kTransitionBlendScalar;
// The kernels of a level, or null when this build or this processor lacks it.
const TransitionBlendKernels* TransitionBlendFor(PixelSimdLevel level);
// The kernels of the level the pixel operations use.
const TransitionBlendKernels& TransitionBlendActive();

// One channel-wise blend of two words.
constexpr uint32_t TransitionBlendPixel(uint32_t o, uint32_t n, uint32_t v, uint32_t shift) {
  const uint32_t w = (1u << shift) - v;
  uint32_t out = 0;
  for (uint32_t c = 0; c < 24; c += 8) out |= ((((o >> c) & 0xFFu) * w + ((n >> c) & 0xFFu) * v) >> shift) << c;
  return out;
}

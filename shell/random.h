// The runtime's pseudo-random generator: a 15-bit linear congruential generator
// (state = state * 214013 + 2531011, value = bits 16-30), one state per thread,
// starting from seed 1 like the C runtime's rand.
#pragma once

#include <cstdint>

void RandomSeed(uint32_t seed);
// Next value, 0 to 32767.
int RandomNext();

// An integer in [low, high]; high when high <= low.
int32_t RandomRange(int32_t low, int32_t high);

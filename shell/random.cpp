/*
 * Draws integers from a state that belongs to the calling thread, so RandomSeed affects only the
 * thread that calls it.
 */
#include "shell/random.h"

namespace {
thread_local uint32_t gRandomState = 1;
}

void RandomSeed(uint32_t seed) { gRandomState = seed; }

int RandomNext() {
  gRandomState = gRandomState * 214013u + 2531011u;
  return static_cast<int>((gRandomState >> 16) & 0x7FFF);
}

int32_t RandomRange(int32_t low, int32_t high) {
  if (high <= low) return high;
  // In 64 bits, since the full 32-bit range has 4294967296 values.
  const int64_t n = static_cast<int64_t>(high) - low + 1;
  const int64_t limit = 0x7FFF7FFF - n;
  int64_t v;
  if (limit > 0) {
    do {
      const int64_t r1 = RandomNext();
      const int64_t r2 = RandomNext();
      v = (r1 << 16) + r2;
    } while (v >= limit);
  } else {
    // A range this wide can never pass the rejection test: take 45 bits.
    const int64_t r1 = RandomNext();
    const int64_t r2 = RandomNext();
    const int64_t r3 = RandomNext();
    v = (r1 << 30) | (r2 << 15) | r3;
  }
  // For 1 to 6, n is 6, and a v of 20 gives 1 + 2 = 3.
  return static_cast<int32_t>(low + v % n);
}

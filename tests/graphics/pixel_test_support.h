// Helpers of the pixel-operation tests: the blend rules written out
// independently of the code under test, and the kernel levels to run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pixel_kernels.h"

namespace pixel_test {

constexpr uint32_t Word(uint32_t blue, uint32_t green, uint32_t red, uint32_t fourth = 0) {
  return fourth << 24 | red << 16 | green << 8 | blue;
}
constexpr uint32_t Byte(uint32_t word, int index) { return (word >> (8 * index)) & 0xFF; }

// floor(p / 256) for any sign of p.
constexpr int32_t FloorDiv256(int32_t p) { return p >= 0 ? p / 256 : -((255 - p) / 256); }

constexpr uint32_t Blend(uint32_t s, uint32_t d, uint32_t w) {
  return static_cast<uint32_t>(static_cast<int32_t>(s) +
                               FloorDiv256((static_cast<int32_t>(d) - static_cast<int32_t>(s)) * static_cast<int32_t>(w)));
}

constexpr uint32_t Weight(uint32_t m, uint32_t t) { return std::min<uint32_t>(255, m + (255 - m) * t / 256); }

// Each colour channel blended with its own weight; fourth byte 0.
constexpr uint32_t BlendColours(uint32_t s, uint32_t d, uint32_t weights) {
  return Word(Blend(Byte(s, 0), Byte(d, 0), Byte(weights, 0)), Blend(Byte(s, 1), Byte(d, 1), Byte(weights, 1)),
              Blend(Byte(s, 2), Byte(d, 2), Byte(weights, 2)));
}

// The weight word of a transparency word m at level t.
constexpr uint32_t WeightWordOf(uint32_t m, uint32_t t) {
  return Word(Weight(Byte(m, 0), t), Weight(Byte(m, 1), t), Weight(Byte(m, 2), t), Byte(m, 3));
}

// ImageBlit's word for a weight word: white keeps d, 0 copies s whole.
constexpr uint32_t BlitResult(uint32_t s, uint32_t d, uint32_t weights) {
  if (weights == 0x00FFFFFF) return d;
  if (weights == 0) return s;
  return BlendColours(s, d, weights);
}

// Every kernel level this build and this processor have, scalar first.
inline std::vector<PixelSimdLevel> AvailableLevels() {
  std::vector<PixelSimdLevel> levels;
  for (PixelSimdLevel level :
       {PixelSimdLevel::kScalar, PixelSimdLevel::kSse2, PixelSimdLevel::kAvx2, PixelSimdLevel::kAvx512}) {
    if (PixelKernelsFor(level)) levels.push_back(level);
  }
  return levels;
}

// Restores the kernel level in use when a test ends.
class ScopedSimdLevel {
 public:
  ScopedSimdLevel() : saved_(PixelSimdLevelActive()) {}
  ~ScopedSimdLevel() { PixelSimdLevelSet(saved_); }

 private:
  PixelSimdLevel saved_;
};

}  // namespace pixel_test

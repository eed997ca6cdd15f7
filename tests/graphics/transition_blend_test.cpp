// The fading blends: the floor of the signed per-channel form for falling
// and rising channels, and the vector kernels word for word equal to the
// scalar ones.
#include "graphics/transition_blend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// old + floor((new - old) x v / 2^shift) per channel, with signed division.
uint32_t Reference(uint32_t o, uint32_t n, int32_t v, int32_t shift) {
  uint32_t out = 0;
  // Stopping before bit 24 leaves the fourth byte zero, whatever the inputs hold there.
  for (int c = 0; c < 24; c += 8) {
    const int32_t a = static_cast<int32_t>((o >> c) & 0xFF), b = static_cast<int32_t>((n >> c) & 0xFF);
    const int32_t d = (b - a) * v;
    // A negative product is floored by rounding its magnitude up. From 0xC0 to 0x20 at weight 1
    // and shift 8, d is -160, (160 + 255) >> 8 is 1, and the result is 0xBF.
    const int32_t q = d >= 0 ? d >> shift : -((-d + (1 << shift) - 1) >> shift);
    out |= static_cast<uint32_t>(a + q) << c;
  }
  return out;
}

TEST(TransitionBlend, FlooredPerChannelWithFourthByteZero) {
  struct Case {
    uint32_t o, n;
    uint32_t v, shift;
    uint32_t expected;
  };
  const Case cases[] = {
      {0xFFC03010, 0x002090F0, 1, 8, 0x00BF3010},  // falling red floors to 0xBF, rising channels stay
      {0x00C03010, 0x002090F0, 128, 8, 0x00706080},
      {0x00C03010, 0x002090F0, 256, 8, 0x002090F0},  // full weight is the new pixel
      {0x00C03010, 0x002090F0, 0, 8, 0x00C03010},
      {0x00C03010, 0xFF2090F0, 3, 3, 0x00845464},
      {0x00000001, 0x00000000, 1, 1, 0x00000000},  // -1/2 floors to -1
      {0x00FFFFFF, 0x00000000, 255, 8, 0x00000000},
      {0x00000000, 0x00FFFFFF, 255, 8, 0x00FEFEFE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reference(c.o, c.n, static_cast<int32_t>(c.v), static_cast<int32_t>(c.shift)), c.expected);
    // Five words are not a multiple of the four or eight that an SSE2 or AVX2 register holds, so a
    // partial group is covered too.
    uint32_t d[5] = {};
    const uint32_t o[5] = {c.o, c.o, c.o, c.o, c.o}, n[5] = {c.n, c.n, c.n, c.n, c.n};
    kTransitionBlendScalar.uniform(d, o, n, 5, c.v, c.shift);
    for (uint32_t word : d) EXPECT_EQ(word, c.expected) << std::hex << c.o << " " << c.n << " " << c.v;
    for (PixelSimdLevel level : {PixelSimdLevel::kSse2, PixelSimdLevel::kAvx2}) {
      const TransitionBlendKernels* vector = TransitionBlendFor(level);
      // A level without kernels here is passed over; the scalar check above has still run.
      if (!vector) continue;
      vector->uniform(d, o, n, 5, c.v, c.shift);
      for (uint32_t word : d) EXPECT_EQ(word, c.expected) << std::hex << c.o << " " << c.n << " " << c.v;
    }
  }
}

class TransitionBlendLevel : public testing::TestWithParam<PixelSimdLevel> {};

TEST_P(TransitionBlendLevel, VectorKernelsEqualScalarOnRandomRows) {
  const TransitionBlendKernels* vector = TransitionBlendFor(GetParam());
  if (!vector) GTEST_SKIP() << "this level is not available here";
  // The fixed seed repeats the same rows in each run, so a failure can be reproduced.
  std::mt19937 random(11);
  std::vector<uint32_t> o(1024), n(1024), a(1024), b(1024);
  size_t pixels = 0;
  while (pixels < 1000000) {
    for (size_t i = 0; i < o.size(); ++i) {
      // Full 32-bit words put noise in the fourth byte as well, which the kernels must not let
      // through.
      o[i] = random();
      n[i] = random();
    }
    const int32_t count = static_cast<int32_t>(random() % 1024) + 1;
    const uint32_t shift = random() % 9;
    // Weights run from 0 to 2^shift with both ends included, so the pure old and pure new pixel
    // occur; shift 0 leaves just 0 and 1.
    const uint32_t v = random() % ((1u << shift) + 1);
    kTransitionBlendScalar.uniform(a.data(), o.data(), n.data(), count, v, shift);
    vector->uniform(b.data(), o.data(), n.data(), count, v, shift);
    ASSERT_TRUE(std::equal(a.begin(), a.begin() + count, b.begin())) << count << " " << v << " " << shift;
    // A ramp of weights, v0 - i for pixel i.
    const int32_t rampCount = std::min<int32_t>(count, 256);
    // v0 lies between rampCount - 1 and 256, which keeps each weight v0 - i within 0 to 256. A
    // ramp of 256 pixels can start only at 255 or 256.
    const int32_t v0 = rampCount - 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(258 - rampCount));
    kTransitionBlendScalar.ramp(a.data(), o.data(), n.data(), rampCount, v0);
    vector->ramp(b.data(), o.data(), n.data(), rampCount, v0);
    ASSERT_TRUE(std::equal(a.begin(), a.begin() + rampCount, b.begin())) << rampCount << " " << v0;
    // Checking the ramp against the reference as well catches an error that scalar and vector
    // kernels might share.
    for (int32_t i = 0; i < rampCount; ++i)
      ASSERT_EQ(a[static_cast<size_t>(i)], Reference(o[static_cast<size_t>(i)], n[static_cast<size_t>(i)], v0 - i, 8));
    pixels += static_cast<size_t>(count + rampCount);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, TransitionBlendLevel, testing::Values(PixelSimdLevel::kSse2, PixelSimdLevel::kAvx2));

}  // namespace

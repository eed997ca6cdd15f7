// The rule-image transitions' pixel rules: the rule value, when the hard and
// the soft rule switch or blend a pixel, the row kernels against the rules,
// and reading a rule image by screen coordinates within its bounds.
#include "graphics/rule_pixels.h"

#include <gtest/gtest.h>

#include "tests/graphics/pixel_test_support.h"

namespace {

using pixel_test::Blend;
using pixel_test::Byte;
using pixel_test::Word;

constexpr uint32_t kOld = 0xC03010, kNew = 0x2090F0;  // channel differences of both signs

// Independently written: old + floor((new - old) a / 256) per channel.
uint32_t SoftBlend(uint32_t o, uint32_t n, uint32_t a) {
  return Word(Blend(Byte(o, 0), Byte(n, 0), a), Blend(Byte(o, 1), Byte(n, 1), a), Blend(Byte(o, 2), Byte(n, 2), a));
}

void Picture(Image& image, int32_t w, int32_t h, uint32_t (*at)(int32_t, int32_t)) {
  ASSERT_TRUE(ImageCreate(image, w, h, 32));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) image.colourPixels()[image.WordIndex(x, y)] = at(x, y);
}

TEST(RulePixels, RuleValueIsTheAverageOfTheColourBytes) {
  EXPECT_EQ(RuleValue(0xFFFFFFFFu), 255u);
  EXPECT_EQ(RuleValue(0x00000000u), 0u);
  EXPECT_EQ(RuleValue(0x0000FF00u), 85u);
  EXPECT_EQ(RuleValue(0xFF030201u), 2u);  // the fourth byte is not colour
}

TEST(RulePixels, HardAndSoftRulesSwitchAndBlendAtTheirSteps) {
  struct Case {
    uint32_t r;
    int32_t s;
    uint32_t hard, soft;
  };
  const Case cases[] = {
      // White switches at the first step and is blended in by step 128.
      {255, 1, kNew, SoftBlend(kOld, kNew, 2)},
      {255, 127, kNew, SoftBlend(kOld, kNew, 254)},
      {255, 128, kNew, kNew},
      // Black switches only at step 255 and starts to blend at step 128.
      {0, 127, kOld, kOld},
      {0, 128, kOld, SoftBlend(kOld, kNew, 1)},
      {0, 254, kOld, SoftBlend(kOld, kNew, 253)},
      {0, 255, kNew, SoftBlend(kOld, kNew, 255)},
      {0, 256, kNew, kNew},
      // Rule value r switches at step 255 - r.
      {128, 126, kOld, SoftBlend(kOld, kNew, 125)},
      {128, 127, kNew, SoftBlend(kOld, kNew, 127)},
      // Rule value r starts to blend at step ceil((256 - r) / 2).
      {100, 77, kOld, kOld},
      {100, 78, kOld, SoftBlend(kOld, kNew, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << " s " << c.s);
    EXPECT_EQ(RuleHardPixel(kOld, kNew, c.r, c.s), c.hard);
    EXPECT_EQ(RuleSoftPixel(kOld, kNew, c.r, c.s), c.soft);
  }
  // Halfway (a = 128) and the first weight (a = 1), channel by channel,
  // flooring below zero.
  EXPECT_EQ(RuleSoftPixel(kOld, kNew, 1, 191), 0x706080u);
  EXPECT_EQ(RuleSoftPixel(kOld, kNew, 0, 128), 0xBF3010u);
}

// The row kernels give the pixel rules word for word, scalar and vector:
// every rule value at every step (rows whose length leaves a tail for the
// scalar loop), and the soft blend over every pair of channel values and
// every weight, fourth bytes included.
TEST(RulePixels, RowKernelsGiveThePixelRules) {
  const pixel_test::ScopedSimdLevel restore;
  for (PixelSimdLevel level : pixel_test::AvailableLevels()) {
    SCOPED_TRACE(PixelKernelsFor(level)->name);
    ASSERT_TRUE(PixelSimdLevelSet(level));
    constexpr int32_t kRow = 263;
    std::vector<uint8_t> rule(kRow);
    std::vector<uint32_t> oldRow(kRow), newRow(kRow), out(kRow);
    for (int32_t i = 0; i < kRow; ++i) {
      rule[i] = static_cast<uint8_t>((i * 97) & 0xFF);  // every value, in no order
      oldRow[i] = 0xFFC03010u ^ static_cast<uint32_t>(i * 0x010305);
      newRow[i] = 0x7F2090F0u ^ static_cast<uint32_t>(i * 0x030107);
    }
    for (int32_t s = 1; s <= kRuleSteps; ++s) {
      RuleHardRow(out.data(), oldRow.data(), newRow.data(), rule.data(), kRow, s);
      for (int32_t i = 0; i < kRow; ++i)
        ASSERT_EQ(out[i], RuleHardPixel(oldRow[i], newRow[i], rule[i], s)) << s << " " << i;
      RuleSoftRow(out.data(), oldRow.data(), newRow.data(), rule.data(), kRow, s);
      for (int32_t i = 0; i < kRow; ++i)
        ASSERT_EQ(out[i], RuleSoftPixel(oldRow[i], newRow[i], rule[i], s)) << s << " " << i;
    }
    // At step 128 rule value r blends with weight a = r + 1 (r 0..254).
    std::vector<uint8_t> weights(255);
    for (int i = 0; i < 255; ++i) weights[i] = static_cast<uint8_t>(i);
    std::vector<uint32_t> o(255), n(255), got(255);
    for (uint32_t p = 0; p < 256; ++p)
      for (uint32_t q = 0; q < 256; ++q) {
        std::fill(o.begin(), o.end(), Word(p, q, p ^ 0x5A, 0x11));
        std::fill(n.begin(), n.end(), Word(q, p, q ^ 0xA5, 0xEE));
        RuleSoftRow(got.data(), o.data(), n.data(), weights.data(), 255, 128);
        for (int i = 0; i < 255; ++i) ASSERT_EQ(got[i], SoftBlend(o[i], n[i], i + 1)) << p << " " << q << " " << i;
      }
  }
}

TEST(RulePixels, RuleImageIsReadByScreenPlaceWithinItsBounds) {
  // A 6 x 4 rule image whose every pixel's value tells its place.
  Image rule;
  Picture(rule, 6, 4, [](int32_t x, int32_t y) { return static_cast<uint32_t>(10 * y + x) * 0x010101u; });

  // The rectangle (2, 1)..(9, 6) reaches beyond the picture to the right and below.
  std::vector<uint8_t> values;
  RuleValuesBuild(rule, 2, 1, 9, 6, values);
  ASSERT_EQ(values.size(), 35u);
  for (int32_t y = 1; y < 6; ++y)
    for (int32_t x = 2; x < 9; ++x) {
      const uint8_t expected = x < 6 && y < 4 ? static_cast<uint8_t>(10 * y + x) : 0;
      EXPECT_EQ(values[(y - 1) * 7 + (x - 2)], expected) << x << "," << y;
    }

  // The mask for a 4 x 5 screen: the blue byte, the picture's own columns
  // only (a wider picture does not shear the rows), 0 below it.
  Image coloured;
  Picture(coloured, 6, 4, [](int32_t x, int32_t y) { return 0xAB0000u | static_cast<uint32_t>(16 * y + x); });
  std::vector<uint8_t> mask(20, 0xFF);
  RuleMaskValues(coloured, 4, 5, mask.data());
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(mask[y * 4 + x], y < 4 ? 16 * y + x : 0) << x << "," << y;

  // An empty image (a failed load) reads as black everywhere.
  Image empty;
  RuleValuesBuild(empty, 0, 0, 3, 2, values);
  EXPECT_EQ(values, std::vector<uint8_t>(6, 0));
  std::fill(mask.begin(), mask.end(), 0xFF);
  RuleMaskValues(empty, 4, 5, mask.data());
  EXPECT_EQ(mask, std::vector<uint8_t>(20, 0));
}

}  // namespace

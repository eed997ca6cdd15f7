// Blits by source kind, their weighted and darkening forms, and clipping.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>

#include "graphics/pixel_ops.h"
#include "tests/graphics/pixel_test_support.h"

using namespace pixel_test;

namespace {

// As a transparency word white keeps the destination; as a weight word it lets the full result
// through.
constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kUntouched = 0xDEADBEEF;

// An image filled with one colour word and, for kinds with transparency,
// one transparency word. Planes are made to their exact size, so the
// sanitizer build reports any write beside them.
void Make(Image& image, int32_t width, int32_t height, int32_t kind, uint32_t colour, uint32_t mask = 0) {
  // The assertion leaves only this helper. The planes exist before the kind is set, and a
  // colour-key image gets no second plane, because its transparency comes from its own colours.
  ASSERT_TRUE(ImageCreate(image, width, height, 32));
  ImageFill(image, colour);
  if (kind == kImageTransparent || kind == kImageAdditive || kind == kImageSubtractive) {
    ASSERT_TRUE(ImageMaskPlaneCreate(image));
    std::fill_n(image.secondPixels(), static_cast<size_t>(width) * height, mask);
  }
  image.kind = kind;
}

uint32_t& At(Image& image, int32_t x, int32_t y) { return image.colourPixels()[image.WordIndex(x, y)]; }

// Draws a row of 19 pixels (long enough for every vector width and a tail)
// with each kernel level and returns the destination words, which must all
// be equal.
std::optional<uint32_t> DrawRow(const std::function<void(Image&, const Image&)>& draw, int32_t kind, uint32_t s,
                                uint32_t m, uint32_t d) {
  // The first word written by the first kernel level becomes the reference. All other columns and
  // levels are compared with it, so a tail loop that rounds differently from the vector loop shows
  // up as a mismatch.
  std::optional<uint32_t> result;
  // Puts the previous kernel level back on leaving the function, so the loop below cannot affect
  // later tests.
  ScopedSimdLevel restore;
  for (PixelSimdLevel level : AvailableLevels()) {
    PixelSimdLevelSet(level);
    // Both images are made anew for each level, since drawing changes the destination.
    Image src, dst;
    Make(src, 19, 1, kind, s, m);
    Make(dst, 19, 1, kImageOpaque, d);
    draw(dst, src);
    for (int32_t x = 0; x < 19; ++x) {
      const uint32_t word = At(dst, x, 0);
      if (!result) result = word;
      EXPECT_EQ(word, *result) << PixelKernelsFor(level)->name << " x " << x;
    }
  }
  return result;
}

struct KindCase {
  const char* what;
  int32_t kind;
  int32_t t;
  uint32_t s, m, d, expected;
};

}  // namespace

// A blend gives (s x (256 - w) + d x w) / 256, rounded down, for each channel. With s = 100, d =
// 200 and w = 127 that is 38300 / 256 = 149. A blended word has a zero fourth byte, while a whole
// copy keeps the source's; this is how 0x00102030 and 0x77102030 tell a blend at weight 0 from a
// copy. Word takes the lowest byte first.
TEST(ImageBlit, ResultsByKind) {
  // Adding stops at 255: 0x20 + 0xA0 = 0xC0, but 0x80 + 0xA0 becomes 0xFF. Subtracting takes away
  // the inverse of the source and stops at 0: for 0x80 that is 0xA0 - 0x7F = 0x21, for 0x20 it is
  // 0xA0 - 0xDF, hence 0. The additive row at level 200 shows that the level has no effect on it.
  const KindCase cases[] = {
      {"opaque at level 0 copies whole", kImageOpaque, 0, 0xAB102030, 0, 0x11FFFFFF, 0xAB102030},
      {"opaque at level 1: weight 0 copies whole", kImageOpaque, 1, 0xAB102030, 0, 0x11FFFFFF, 0xAB102030},
      {"opaque at level 128: weight 127", kImageOpaque, 128, 0xAB646464, 0, 0x11C8C8C8, Word(149, 149, 149)},
      {"opaque at level 255: weight 254, the source shows faintly", kImageOpaque, 255, 0xAB0000FF, 0, 0x11FFFF00,
       Word(1, 253, 253)},
      {"level above the range counts as 255", kImageOpaque, 1000, 0xAB0000FF, 0, 0x11FFFF00, Word(1, 253, 253)},
      {"level below the range counts as 0", kImageOpaque, -5, 0xAB102030, 0, 0x11FFFFFF, 0xAB102030},
      {"transparency 128 in every channel", kImageTransparent, 0, 0x77102030, 0x00808080, 0x11D0E0F0,
       Word(0x90, 0x80, 0x70)},
      {"per-channel weights", kImageTransparent, 0, 0x77000000, 0x00FF0080, 0x11FFFFFF, Word(127, 0, 254)},
      {"transparency 128 at level 128 weighs 191", kImageTransparent, 128, 0x77000000, 0x00808080, 0x11FFFFFF,
       Word(190, 190, 190)},
      {"white transparency keeps the destination", kImageTransparent, 0, 0x77102030, kWhite, 0x11D0E0F0,
       0x11D0E0F0},
      {"zero transparency copies whole", kImageTransparent, 0, 0x77102030, 0, 0x11D0E0F0, 0x77102030},
      {"zero transparency at level 1 still copies", kImageTransparent, 1, 0x77102030, 0, 0x11D0E0F0, 0x77102030},
      {"zero colours with a fourth byte blend at weight 0", kImageTransparent, 0, 0x77102030, 0xFF000000,
       0x11D0E0F0, 0x00102030},
      {"white with a fourth byte blends at 255", kImageTransparent, 0, 0x77000000, 0xFFFFFFFF, 0x11FFFFFF,
       Word(254, 254, 254)},
      {"additive grey mask adds the full colour", kImageAdditive, 200, 0x77804020, 0x00808080, 0x11A0A0A0,
       Word(0xC0, 0xE0, 0xFF)},
      {"additive black mask replaces", kImageAdditive, 0, 0x77804020, 0, 0x11A0A0A0, 0x77804020},
      {"additive white mask skips", kImageAdditive, 0, 0x77804020, kWhite, 0x11A0A0A0, 0x11A0A0A0},
      {"additive mask compared as a whole word", kImageAdditive, 0, 0x77804020, 0xFF000000, 0x11A0A0A0,
       Word(0xC0, 0xE0, 0xFF)},
      {"subtractive grey mask subtracts the inverse", kImageSubtractive, 0, 0x77804020, 0x00808080, 0x11A0A0A0,
       Word(0, 0, 0x21)},
      {"subtractive mask compared in 24 bits: black", kImageSubtractive, 0, 0x77804020, 0xFF000000, 0x11A0A0A0,
       0x77804020},
      {"subtractive mask compared in 24 bits: white", kImageSubtractive, 0, 0x77804020, 0xFFFFFFFF, 0x11A0A0A0,
       0x11A0A0A0},
      {"empty source draws nothing", kImageEmpty, 0, 0x77804020, 0, 0x11A0A0A0, 0x11A0A0A0},
      {"filter kinds draw nothing", 10001, 0, 0x77804020, 0, 0x11A0A0A0, 0x11A0A0A0},
  };
  for (const KindCase& c : cases) {
    const auto result = DrawRow(
        [&](Image& dst, const Image& src) { ImageBlit(dst, 0, 0, src, 0, 0, src.width, 1, c.t); }, c.kind, c.s, c.m,
        c.d);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(*result, c.expected) << c.what << std::hex << " got " << *result;
  }
}

TEST(ImageBlit, ColourKeyIsTheBottomLeftPixel) {
  // 4 x 3 source: the key is the colour of pixel (0, 2); key pixels are
  // skipped whatever their fourth byte, also where they fill a whole row.
  Image src, dst;
  Make(src, 4, 3, kImageColourKey, 0x00112233);
  At(src, 0, 2) = 0x00ABCDEF;  // the key
  // Matches the key in its lower 24 bits only; comparing whole words would draw it.
  At(src, 1, 1) = 0x55ABCDEF;  // key colour, other fourth byte
  for (int32_t x = 0; x < 4; ++x) At(src, x, 0) = 0x00ABCDEF;
  // Not the key, so the whole word must arrive, fourth byte included.
  At(src, 2, 1) = 0x99000000;
  Make(dst, 4, 3, kImageOpaque, kUntouched);
  // Level 200 has no effect on a colour-key source: its other pixels are expected as exact copies.
  ImageBlit(dst, 0, 0, src, 0, 0, 4, 3, 200);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const bool key = y == 0 || (x == 0 && y == 2) || (x == 1 && y == 1);
      const uint32_t expected = key ? kUntouched : (x == 2 && y == 1) ? 0x99000000 : 0x00112233;
      EXPECT_EQ(At(dst, x, y), expected) << x << "," << y;
    }
  }
}

TEST(ImageBlit, NeedsDistinctImagesAndTheirPlanes) {
  Image image;
  Make(image, 4, 4, kImageOpaque, 0x00102030);
  // An image cannot be drawn onto itself; the call is refused although the rectangles would fit.
  EXPECT_FALSE(ImageBlit(image, 1, 1, image, 0, 0, 2, 2, 0));
  EXPECT_EQ(At(image, 1, 1), 0x00102030u);

  Image noMask, dst;
  Make(noMask, 2, 2, kImageOpaque, 0x00102030);
  noMask.kind = kImageTransparent;  // says transparent but has no second plane
  Make(dst, 2, 2, kImageOpaque, kUntouched);
  EXPECT_FALSE(ImageBlit(dst, 0, 0, noMask, 0, 0, 2, 2, 0));
  Image empty;
  EXPECT_FALSE(ImageBlit(empty, 0, 0, dst, 0, 0, 2, 2, 0));
  EXPECT_EQ(At(dst, 0, 0), kUntouched);
}

namespace {

// A case without a clip goes through the plain function, one with a clip through the clipped
// function.
struct ClipCase {
  const char* what;
  int32_t dx, dy, left, top, right, bottom;
  std::optional<PixelRect> clip;
};

// Source 16 x 3 whose words name their position; destination 5 x 4.
void CheckClipping(bool darken) {
  // The position belongs to the rectangle's corner as given, even when that corner lies outside
  // the source. With left = -2 at x = 0, destination column 2 shows source column 0 and columns 0
  // and 1 stay untouched. With x = -3 and left = -5 the shift is again two columns. Moving the
  // corner into the source without moving the position would draw the picture too far left.
  const ClipCase cases[] = {
      {"inside", 1, 1, 0, 0, 3, 2, {}},
      {"destination x -10 starts 10 columns in", -10, 0, 0, 0, 16, 3, {}},
      {"negative source left", 0, 0, -2, -1, 3, 2, {}},
      {"both negative", -3, -1, -5, 0, 16, 3, {}},
      {"beyond the right and bottom edges", 3, 2, 0, 0, 16, 3, {}},
      {"rectangle beyond the source", 0, 0, 10, 1, 40, 9, {}},
      {"left greater than right", 0, 0, 3, 0, 1, 3, {}},
      {"left equal to right", 0, 0, 2, 0, 2, 3, {}},
      {"empty height", 0, 0, 0, 2, 4, 2, {}},
      {"wholly to the right", 5, 0, 0, 0, 4, 3, {}},
      {"wholly above", 0, -3, 0, 0, 4, 3, {}},
      {"wholly left of the source", 0, 0, -20, 0, -16, 3, {}},
      {"near the top of the range", INT_MAX - 1, INT_MAX, 0, 0, 16, 3, {}},
      {"near the bottom of the range", INT_MIN, INT_MIN + 1, INT_MIN, INT_MIN, 16, 3, {}},
      {"huge source rectangle", -2, -1, INT_MIN, INT_MIN, INT_MAX, INT_MAX, {}},
      {"clipped to a rectangle", -1, 0, 0, 0, 16, 3, PixelRect{1, 1, 3, 3}},
      {"clip rectangle of the whole range", -1, 0, 0, 0, 16, 3, PixelRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
      {"clip far from the position", INT_MIN, 0, 0, 0, 16, 3, PixelRect{0, 0, 5, 4}},
      {"empty clip", 0, 0, 0, 0, 16, 3, PixelRect{2, 0, 2, 4}},
      {"clip outside", 0, 0, 0, 0, 16, 3, PixelRect{-9, -9, -1, -1}},
  };
  for (const ClipCase& c : cases) {
    Image src, dst;
    Make(src, 16, 3, kImageOpaque, 0);
    for (int32_t y = 0; y < 3; ++y) {
      // Each word names its own row and column: (3, 1) holds 0x02000104. A pixel taken from the
      // wrong place therefore cannot pass for the right one.
      for (int32_t x = 0; x < 16; ++x) At(src, x, y) = 0x01000000u * (y + 1) + 0x100u * y + x + 1;
    }
    Make(dst, 5, 4, kImageOpaque, kUntouched);
    // Without a clip the whole int range stands in, so the expectation below needs no special
    // case.
    const PixelRect clip = c.clip.value_or(PixelRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    if (darken) {
      c.clip ? ImageBlitDarkenClipped(dst, c.dx, c.dy, src, c.left, c.top, c.right, c.bottom, clip, 0)
             : ImageBlitDarken(dst, c.dx, c.dy, src, c.left, c.top, c.right, c.bottom, 0);
    } else {
      c.clip ? ImageBlitClipped(dst, c.dx, c.dy, src, c.left, c.top, c.right, c.bottom, clip, 0)
             : ImageBlit(dst, c.dx, c.dy, src, c.left, c.top, c.right, c.bottom, 0);
    }
    // A destination pixel shows the source pixel that a plain translation
    // puts there, when that pixel is inside the source, the rectangle and
    // the clip; every other pixel is untouched.
    for (int64_t y = 0; y < 4; ++y) {
      // The expectation is worked out in 64 bits because x - c.dx overflows 32 bits near the ends
      // of the range. With both the position and the left edge at INT_MIN the two cancel and sx =
      // x, so that case still draws: its rows are shifted by one, and destination row 1 shows
      // source row 0.
      for (int64_t x = 0; x < 5; ++x) {
        const int64_t sx = x - c.dx + c.left, sy = y - c.dy + c.top;
        const bool drawn = sx >= std::max<int64_t>(c.left, 0) && sx < std::min<int64_t>(c.right, 16) &&
                           sy >= std::max<int64_t>(c.top, 0) && sy < std::min<int64_t>(c.bottom, 3) &&
                           x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        // Darkening at level 0 turns every drawn pixel to 0, so for it the check shows where
        // something was drawn but not which source pixel was used.
        const uint32_t expected =
            !drawn ? kUntouched : darken ? 0 : 0x01000000u * static_cast<uint32_t>(sy + 1) + 0x100u * static_cast<uint32_t>(sy) + static_cast<uint32_t>(sx) + 1;
        EXPECT_EQ(At(dst, static_cast<int32_t>(x), static_cast<int32_t>(y)), expected)
            << c.what << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace

TEST(ImageBlit, Clipping) { CheckClipping(false); }

TEST(ImageBlitDarken, ClipsAsTheBlitDoes) { CheckClipping(true); }

// Source columns 0 to 9 fall left of the destination, so its four pixels show columns 10 to 13.
// Each source word equals its column number.
TEST(ImageBlit, NegativeDestinationStartsInsideTheSource) {
  Image src, dst;
  Make(src, 16, 1, kImageOpaque, 0);
  for (int32_t x = 0; x < 16; ++x) At(src, x, 0) = static_cast<uint32_t>(x);
  Make(dst, 4, 1, kImageOpaque, kUntouched);
  ImageBlitSimple(dst, -10, 0, src, 0, 0, 16, 1);
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(At(dst, x, 0), static_cast<uint32_t>(10 + x));
}

// The word the blit would write is mixed with the old destination once more, this time by the
// weight image. In the row that blends twice, 255 x 128 / 256 = 127 comes first, then (127 x 128 +
// 255 x 128) / 256 = 191. Exactly 0x00FFFFFF writes the word unchanged; 0xFFFFFFFF counts as an
// ordinary weight of 255, so the fourth byte is lost.
TEST(ImageBlitWeighted, BlendsEveryWrittenWordThroughTheWeightImage) {
  struct Case {
    const char* what;
    int32_t kind, t;
    uint32_t s, m, d, p, expected;
  };
  const Case cases[] = {
      {"white weight writes the blit's word", kImageOpaque, 0, 0xAB102030, 0, 0x11FFFFFF, kWhite, 0xAB102030},
      {"zero weight keeps the destination", kImageOpaque, 0, 0xAB102030, 0, 0x11FFFFFF, 0, 0x11FFFFFF},
      {"grey weight moves the destination half way", kImageOpaque, 0, 0xAB000000, 0, 0x11FFFFFF, 0x00808080,
       Word(127, 127, 127)},
      {"weight compared as a whole word", kImageOpaque, 0, 0xAB000000, 0, 0x11FFFFFF, 0xFFFFFFFF,
       Word(0, 0, 0)},
      {"per-channel weight bytes", kImageOpaque, 0, 0xAB000000, 0, 0x11FFFFFF, 0x0000FF80, Word(127, 0, 255)},
      {"opaque at level 128 first blends", kImageOpaque, 128, 0xAB646464, 0, 0x11C8C8C8, kWhite,
       Word(149, 149, 149)},
      {"transparent kept pixel writes nothing", kImageTransparent, 0, 0xAB000000, kWhite, 0x11FFFFFF, kWhite,
       0x11FFFFFF},
      {"transparent blend then weight", kImageTransparent, 0, 0xAB000000, 0x00808080, 0x11FFFFFF, 0x00808080,
       Word(191, 191, 191)},
      {"transparent copy then weight", kImageTransparent, 0, 0xAB000000, 0, 0x11FFFFFF, 0x00808080,
       Word(127, 127, 127)},
      {"additive draws nothing", kImageAdditive, 0, 0xAB000000, 0, 0x11FFFFFF, kWhite, 0x11FFFFFF},
      {"subtractive draws nothing", kImageSubtractive, 0, 0xAB000000, 0, 0x11FFFFFF, kWhite, 0x11FFFFFF},
  };
  for (const Case& c : cases) {
    Image weight;
    // The weight image has the size of the destination row that DrawRow makes.
    Make(weight, 19, 1, kImageOpaque, c.p);
    const auto result = DrawRow(
        [&](Image& dst, const Image& src) { ImageBlitWeighted(dst, 0, 0, src, 0, 0, 19, 1, c.t, weight); }, c.kind,
        c.s, c.m, c.d);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(*result, c.expected) << c.what << std::hex << " got " << *result;
  }
}

// The blit is placed at (2, 1), so reading the weights by source position would find zeros at (0,
// 0) and (1, 1) and draw nothing there. Destination (2, 2) has a white weight, which shows that it
// is the key that keeps this pixel and not the weight.
TEST(ImageBlitWeighted, WeightIndexedLikeTheDestination) {
  Image src, dst, weight;
  Make(src, 2, 2, kImageColourKey, 0x00000001);
  At(src, 0, 1) = 0x00000099;  // the key, bottom-left
  Make(dst, 4, 3, kImageOpaque, 0x00FFFFFF);
  Make(weight, 4, 3, kImageOpaque, 0);
  At(weight, 3, 2) = kWhite;
  At(weight, 2, 1) = kWhite;
  At(weight, 2, 2) = kWhite;
  ImageBlitWeighted(dst, 2, 1, src, 0, 0, 2, 2, 0, weight);
  EXPECT_EQ(At(dst, 2, 1), 0x00000001u);  // source (0, 0) under a white weight
  EXPECT_EQ(At(dst, 3, 2), 0x00000001u);  // source (1, 1) under a white weight
  EXPECT_EQ(At(dst, 3, 1), kWhite);       // source (1, 0) under a zero weight
  EXPECT_EQ(At(dst, 2, 2), kWhite);       // the key pixel (0, 1)

  Image small;
  Make(small, 3, 3, kImageOpaque, kWhite);
  Make(dst, 4, 3, kImageOpaque, kUntouched);
  // The weight image is one column narrower than the destination. The call is refused even though
  // the 2 x 2 area drawn would fit inside both.
  EXPECT_FALSE(ImageBlitWeighted(dst, 0, 0, src, 0, 0, 2, 2, 0, small));
  EXPECT_EQ(At(dst, 0, 0), kUntouched);
}

// Each channel becomes d x w / 256, rounded down, as if a black source were blended in. At level
// 128 the weight is 127, so 0xC8 gives 99, 0xFF gives 126 and 2 gives 0. Where the weight is 0 the
// whole word becomes 0, fourth byte included.
TEST(ImageBlitDarken, DarkensWithoutReadingTheSourceColour) {
  struct Case {
    const char* what;
    int32_t kind, t;
    uint32_t m, d, expected;
  };
  const Case cases[] = {
      {"opaque at level 0 gives black", kImageOpaque, 0, 0, 0x11FFFFFF, 0},
      {"opaque at level 128: weight 127", kImageOpaque, 128, 0, 0x11C8FF02, Word(0, 126, 99)},
      {"white transparency keeps", kImageTransparent, 0, kWhite, 0x11C8FF02, 0x11C8FF02},
      {"zero transparency gives black", kImageTransparent, 0, 0, 0x11C8FF02, 0},
      {"per-channel weights", kImageTransparent, 0, 0x00FF8001, 0x11FFFFFF, Word(0, 127, 254)},
      {"level raises the weights", kImageTransparent, 128, 0x00808080, 0x11FFFFFF, Word(190, 190, 190)},
      {"additive draws nothing", kImageAdditive, 0, 0, 0x11FFFFFF, 0x11FFFFFF},
      {"subtractive draws nothing", kImageSubtractive, 0, 0, 0x11FFFFFF, 0x11FFFFFF},
  };
  for (const Case& c : cases) {
    std::optional<uint32_t> first;
    // Two very different source colours must give the same result, since for these kinds only the
    // mask and the level count.
    for (uint32_t colour : {0x00000000u, 0xFF123456u}) {
      const auto result = DrawRow(
          [&](Image& dst, const Image& src) { ImageBlitDarken(dst, 0, 0, src, 0, 0, 19, 1, c.t); }, c.kind, colour,
          c.m, c.d);
      ASSERT_TRUE(result) << c.what;
      EXPECT_EQ(*result, c.expected) << c.what << std::hex << " got " << *result;
    }
  }
  // Colour key: non-key pixels darken to black, key pixels keep.
  Image src, dst;
  Make(src, 2, 1, kImageColourKey, 0x00ABCDEF);
  // With a single row the bottom-left pixel is (0, 0), so 0x00ABCDEF is the key and this pixel is
  // the one that darkens. Here the source colours do matter, but only to tell key pixels from the
  // rest.
  At(src, 1, 0) = 0x00000001;
  Make(dst, 2, 1, kImageOpaque, 0x11FFFFFF);
  ImageBlitDarken(dst, 0, 0, src, 0, 0, 2, 1, 0);
  EXPECT_EQ(At(dst, 0, 0), 0x11FFFFFFu);
  EXPECT_EQ(At(dst, 1, 0), 0u);
}

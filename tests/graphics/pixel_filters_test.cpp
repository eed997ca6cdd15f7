// Colour filters and stretching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/display_state.h"
#include "graphics/pixel_ops.h"
#include "tests/graphics/pixel_test_support.h"

using namespace pixel_test;

namespace {

// Checks the sepia, grey and negative filters and the area-averaging stretch against results
// worked out independently here. The filters run first on single words, then as row kernels over
// all 2^24 colours, then through the image calls that clip a rectangle. The ImageStretchBlit tests
// draw into a destination filled beforehand with a marker word, so that pixels wrongly drawn and
// pixels wrongly skipped both show when the rows are read back and compared. Expected pixels come
// from short tables or from StretchByFormula. The image filters also depend on the global
// gDirect3DActive, which has to be false for them to change anything.
uint32_t& At(Image& image, int32_t x, int32_t y) { return image.colourPixels()[image.WordIndex(x, y)]; }

// Sepia written out as the filter defines it, in double precision with
// single-precision constants.
uint32_t SepiaByFormula(uint32_t word) {
  // Bytes 0, 1 and 2 are blue, green and red; byte 3 passes through unchanged.
  const double b = Byte(word, 0), g = Byte(word, 1), r = Byte(word, 2);
  // The constants must stay float literals: 0.114f and 0.114 differ slightly, and near a whole
  // number that can tip the truncation below to another byte.
  const double y = b * 0.003921569f * 0.114f + r * 0.003921569f * 0.299f + g * 0.003921569f * 0.587f;
  // Clamps to 0..1 before scaling, then truncates. White has y of about 1, so its blue is 0.838748
  // * 255 = 213.88, giving 213, while its red of 1.078512 clamps to 255. For black, blue and green
  // are negative and clamp to 0, and red is 0.078512 * 255 = 20.02, giving 20.
  const auto channel = [](double v) { return static_cast<uint32_t>(std::min(1.0, std::max(0.0, v)) * 255); };
  return Word(channel(y - 0.161252f), channel(y - 0.00868f), channel(y + 0.078512f), Byte(word, 3));
}

}  // namespace

// Grey is (3R + 6G + B) / 10 in whole numbers: R 10, G 20, B 30 gives 180 / 10 = 18, and a lone
// red of 3 gives 9 / 10 = 0.
TEST(ImageFilter, PixelFormulas) {
  struct Case {
    const char* what;
    uint32_t (*filter)(uint32_t);
    uint32_t in, out;
  };
  const Case cases[] = {
      {"sepia of white", PixelSepia, 0xAAFFFFFF, Word(213, 252, 255, 0xAA)},
      {"sepia of black", PixelSepia, 0x00000000, Word(0, 0, 20)},
      {"grey (R 10, G 20, B 30)", PixelGrey, Word(30, 20, 10, 0x55), Word(18, 18, 18, 0x55)},
      {"grey truncates", PixelGrey, Word(0, 0, 3), Word(0, 0, 0)},
      {"grey of white", PixelGrey, 0x00FFFFFF, 0x00FFFFFF},
      {"negative", PixelNegative, Word(0, 100, 255, 0x66), Word(255, 155, 0, 0x66)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.filter(c.in), c.out) << c.what << std::hex << " got " << c.filter(c.in);
}

TEST(ImageFilter, SepiaMatchesTheFormulaForEveryColour) {
  uint64_t mismatches = 0;
  uint32_t first = 0;
  for (uint32_t colour = 0; colour < (1u << 24); ++colour) {
    // The non-zero fourth byte takes part in the whole-word compare, so losing it counts as a
    // mismatch.
    const uint32_t word = colour | 0x5A000000u;
    // The increment sits behind the &&, so it runs for mismatches only, and its old value of 0
    // lets just the first one set the reported word.
    if (PixelSepia(word) != SepiaByFormula(word) && mismatches++ == 0) first = word;
  }
  EXPECT_EQ(mismatches, 0u) << std::hex << "first " << first;
}

// The weights 3, 6 and 1 add up to the divisor, so white stays 255 and no clamp is needed.
uint32_t GreyByFormula(uint32_t word) {
  const uint32_t v = (3 * Byte(word, 2) + 6 * Byte(word, 1) + Byte(word, 0)) / 10;
  return Word(v, v, v, Byte(word, 3));
}

// Every kernel level over every colour, in rows whose lengths leave a tail.
TEST(ImageFilter, KernelsMatchTheFormulasForEveryColour) {
  // 4093 leaves 1, 5 and 13 pixels over after groups of 4, 8 and 16. The 2^24 colours fill 4099
  // such rows and leave a last one of 9 pixels, which is why n is cut below.
  constexpr uint32_t kRow = 4093;
  std::vector<uint32_t> words(kRow), sepia(kRow), grey(kRow), got(kRow);
  for (PixelSimdLevel level : AvailableLevels()) {
    const PixelRowKernels& k = *PixelKernelsFor(level);
    SCOPED_TRACE(k.name);
    uint64_t sepiaMismatches = 0, greyMismatches = 0;
    for (uint32_t start = 0; start < (1u << 24); start += kRow) {
      const uint32_t n = std::min(kRow, (1u << 24) - start);
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t colour = start + i;
        // The fourth byte takes bits 5 to 12 of the colour, so it varies along the row and a
        // kernel that drops it or mixes it into a channel is caught. Colour 0x20 becomes
        // 0x01000020.
        words[i] = colour | ((colour >> 5) & 0xFF) << 24;
        sepia[i] = SepiaByFormula(words[i]);
        grey[i] = GreyByFormula(words[i]);
      }
      // The kernels overwrite their row, so each starts from a fresh copy; the assign also
      // shortens got to n for the last row.
      got.assign(words.begin(), words.begin() + n);
      k.sepia(got.data(), static_cast<int32_t>(n));
      for (uint32_t i = 0; i < n; ++i) sepiaMismatches += got[i] != sepia[i];
      got.assign(words.begin(), words.begin() + n);
      k.grey(got.data(), static_cast<int32_t>(n));
      for (uint32_t i = 0; i < n; ++i) greyMismatches += got[i] != grey[i];
    }
    EXPECT_EQ(sepiaMismatches, 0u);
    EXPECT_EQ(greyMismatches, 0u);
  }
}

// Right and bottom are exclusive: {2, 1, 99, 99} on the 4 x 3 image changes columns 2 and 3 of
// rows 1 and 2. Where nothing may change, the expected part is the empty 0, 0, 0, 0.
TEST(ImageFilter, RectangleClippedToTheImage) {
  struct Case {
    PixelRect rect;
    int32_t left, top, right, bottom;  // the part that changes
  };
  const Case cases[] = {
      {{1, 1, 3, 2}, 1, 1, 3, 2},
      {{-5, -5, 2, 1}, 0, 0, 2, 1},
      {{2, 1, 99, 99}, 2, 1, 4, 3},
      {{3, 0, 1, 3}, 0, 0, 0, 0},  // left above right
      {{9, 9, 12, 12}, 0, 0, 0, 0},
  };
  // These two arrays must keep the same order, since pixel[f] predicts what filters[f] writes
  // inside the rectangle.
  bool (*filters[])(Image&, const PixelRect&) = {ImageFilterSepia, ImageFilterGrey, ImageFilterNegative};
  uint32_t (*pixel[])(uint32_t) = {PixelSepia, PixelGrey, [](uint32_t w) { return PixelNegative(w); }};
  for (int f = 0; f < 3; ++f) {
    for (const Case& c : cases) {
      Image image;
      ASSERT_TRUE(ImageCreate(image, 4, 3, 32));
      for (int32_t y = 0; y < 3; ++y) {
        // All twelve pixels get different words, so a result landing at the wrong position shows
        // up.
        for (int32_t x = 0; x < 4; ++x) At(image, x, y) = Word(40 * x, 50 * y, 200, 0x10 * (x + y));
      }
      filters[f](image, c.rect);
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
          const uint32_t original = Word(40 * x, 50 * y, 200, 0x10 * (x + y));
          const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
          EXPECT_EQ(At(image, x, y), inside ? pixel[f](original) : original) << f << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(ImageFilter, NothingWhileTheGpuDraws) {
  Image image;
  ASSERT_TRUE(ImageCreate(image, 2, 2, 32));
  ImageFill(image, 0x00102030);
  gDirect3DActive = true;
  ImageFilterSepia(image, {0, 0, 2, 2});
  ImageFilterGrey(image, {0, 0, 2, 2});
  ImageFilterNegative(image, {0, 0, 2, 2});
  // The flag is global, so it is cleared before the checks; left set, it would also hold back the
  // negation below.
  gDirect3DActive = false;
  EXPECT_EQ(At(image, 1, 1), 0x00102030u);
  // The same call now has an effect (0x10 becomes 0xEF, 0x20 becomes 0xDF, 0x30 becomes 0xCF),
  // which shows that the flag was what stopped it before.
  ImageFilterNegative(image, {0, 0, 2, 2});
  EXPECT_EQ(At(image, 1, 1), 0x00EFDFCFu);
}

namespace {

// A source whose words are given top row first.
void MakeRows(Image& image, int32_t width, const std::vector<uint32_t>& words) {
  // The word count has to be a multiple of width; the division drops an incomplete last row.
  const int32_t height = static_cast<int32_t>(words.size()) / width;
  // A failed ASSERT_TRUE returns from this helper only, so the calling test carries on.
  ASSERT_TRUE(ImageCreate(image, width, height, 32));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) At(image, x, y) = words[static_cast<size_t>(y) * width + x];
  }
}

// Reads in the order MakeRows writes, through At, so the comparisons do not depend on how a plane
// stores its rows.
std::vector<uint32_t> Rows(Image& image) {
  std::vector<uint32_t> words;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) words.push_back(At(image, x, y));
  }
  return words;
}

// Marks pixels a stretch must leave alone. Stretched pixels get a fourth byte of 0, so none of
// them can equal this word with its 0xDE.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// A stretch's rectangles: destination, then source.
struct StretchCase {
  const char* what;
  int32_t dx, dy, dw, dh, sx, sy, sw, sh;
};

}  // namespace

TEST(ImageStretchBlit, AveragesTheCoveredSourcePixels) {
  struct Case {
    const char* what;
    int32_t srcWidth;
    std::vector<uint32_t> src;
    int32_t dx, dy, dw, dh, dstWidth, dstHeight;
    int32_t sx, sy, sw, sh;
    std::vector<uint32_t> expected;
  };
  // The first case sums 1 + 2 + 3 + 4 = 10 and rounds 10 / 4 up to 3. In three into two, a
  // destination pixel covers one and a half source pixels: (2 * 0 + 1 * 90) / 3 = 30 and (1 * 90 +
  // 2 * 180) / 3 = 150. A source region of width 4 over a picture of width 2 divides by the two
  // pixels present, (10 + 20) / 2 = 15, not by four.
  const Case cases[] = {
      {"halving averages 2 x 2 blocks, rounded",
       4,
       {Word(1, 0, 0), Word(2, 0, 0), Word(0, 10, 0), Word(0, 30, 0),  //
        Word(3, 0, 0), Word(4, 0, 0), Word(0, 50, 0), Word(0, 70, 0)},
       0, 0, 2, 1, 2, 1, 0, 0, 4, 2,
       {Word(3, 0, 0), Word(0, 40, 0)}},
      {"doubling repeats every pixel",
       2,
       {Word(10, 20, 30, 0x99), Word(40, 50, 60, 0x99)},
       0, 0, 4, 2, 4, 2, 0, 0, 2, 1,
       {Word(10, 20, 30), Word(10, 20, 30), Word(40, 50, 60), Word(40, 50, 60),  //
        Word(10, 20, 30), Word(10, 20, 30), Word(40, 50, 60), Word(40, 50, 60)}},
      {"three into two weighs the shared pixel by its cover",
       3,
       {Word(0, 0, 0), Word(90, 0, 0), Word(180, 0, 0)},
       0, 0, 2, 1, 2, 1, 0, 0, 3, 1,
       {Word(30, 0, 0), Word(150, 0, 0)}},
      {"the same size copies the colours, fourth byte 0",
       2,
       {Word(1, 2, 3, 0x44), Word(4, 5, 6, 0x44)},
       0, 0, 2, 1, 2, 1, 0, 0, 2, 1,
       {Word(1, 2, 3), Word(4, 5, 6)}},
      {"a destination partly outside draws its inside",
       2,
       {Word(10, 0, 0), Word(20, 0, 0)},
       -2, 0, 4, 1, 3, 1, 0, 0, 2, 1,
       {Word(20, 0, 0), Word(20, 0, 0), kUntouched}},
      {"source pixels outside the source are left out",
       2,
       {Word(10, 0, 0), Word(20, 0, 0)},
       0, 0, 2, 1, 2, 1, 1, 0, 2, 1,
       {Word(20, 0, 0), kUntouched}},
      {"a source region wider than the picture averages what is there",
       2,
       {Word(10, 0, 0), Word(20, 0, 0)},
       0, 0, 1, 1, 1, 1, 0, 0, 4, 1,
       {Word(15, 0, 0)}},
      {"rows count from the top",
       1,
       {Word(0, 0, 100), Word(0, 0, 200)},
       0, 0, 1, 2, 1, 2, 0, 0, 1, 2,
       {Word(0, 0, 100), Word(0, 0, 200)}},
  };
  for (const Case& c : cases) {
    Image src, dst;
    MakeRows(src, c.srcWidth, c.src);
    ASSERT_TRUE(ImageCreate(dst, c.dstWidth, c.dstHeight, 32));
    ImageFill(dst, kUntouched);
    EXPECT_TRUE(ImageStretchBlit(dst, c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh)) << c.what;
    EXPECT_EQ(Rows(dst), c.expected) << c.what;
  }
}

namespace {

// The stretch written out: every source pixel inside its plane weighs by its
// overlap with the destination pixel (in units of 1 / (dw x dh) of a source
// pixel's area); a destination pixel that nothing covers is left alone.
void StretchByFormula(Image& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, Image& src, int32_t sx,
                      int32_t sy, int32_t sw, int32_t sh) {
  // Puts both pixels on one whole-number scale: destination pixel i spans i * sn to (i + 1) * sn
  // and source pixel j spans j * dn to (j + 1) * dn. For three into two, destination 0 spans 0 to
  // 3 and source 1 spans 2 to 4, an overlap of 1. Disjoint spans would come out negative, hence
  // the max with 0.
  const auto overlap = [](int64_t i, int64_t sn, int64_t j, int64_t dn) {
    return std::max<int64_t>(0, std::min((i + 1) * sn, (j + 1) * dn) - std::max(i * sn, j * dn));
  };
  for (int32_t y = std::max(dy, 0); y < std::min(dy + dh, dst.height); ++y) {
    for (int32_t x = std::max(dx, 0); x < std::min(dx + dw, dst.width); ++x) {
      int64_t sums[3] = {}, total = 0;
      for (int32_t v = 0; v < src.height; ++v) {
        // Source pixels outside the requested region need no test of their own: relative to the
        // region they overlap no destination pixel, so their weight is 0.
        const int64_t rowWeight = overlap(y - dy, sh, v - sy, dh);
        for (int32_t u = 0; u < src.width && rowWeight; ++u) {
          const int64_t weight = rowWeight * overlap(x - dx, sw, u - sx, dw);
          for (int c = 0; c < 3; ++c) sums[c] += weight * Byte(At(src, u, v), c);
          total += weight;
        }
      }
      // Keeps the marker where no source pixel contributes, and keeps the division below away from
      // zero.
      if (total == 0) continue;
      uint32_t word = 0;
      // Adding half the total rounds to nearest, with halves going up. The fourth byte stays 0.
      for (int c = 0; c < 3; ++c) word |= static_cast<uint32_t>((sums[c] + total / 2) / total) << (8 * c);
      At(dst, x, y) = word;
    }
  }
}

}  // namespace

// Whole-factor and halving stretches take their own paths; all of them, and
// the general one, against the formula, inside and across the plane edges.
TEST(ImageStretchBlit, EveryPathMatchesTheFormula) {
  // The source is 22 x 17 and both targets are 26 x 21. In the case with the source beyond its
  // plane, columns 10 to 25 are asked for but only those up to 21 exist, so destination columns 6
  // and 7 must keep the marker.
  const StretchCase cases[] = {
      {"half", 0, 0, 10, 7, 0, 0, 20, 14},
      {"half, moved on both sides", 3, 2, 6, 4, 5, 3, 12, 8},
      {"half, destination cut at the top left", -3, -2, 8, 6, 0, 0, 16, 12},
      {"half, destination cut at the bottom right", 18, 15, 8, 6, 2, 1, 16, 12},
      {"half, source beyond its plane", 0, 0, 8, 6, 10, 6, 16, 12},
      {"half across, same height", 0, 0, 8, 12, 0, 0, 16, 12},
      {"same width, half down", 1, 1, 16, 6, 0, 0, 16, 12},
      {"double", 0, 0, 24, 20, 0, 0, 12, 10},
      {"double, moved and cut", -5, 7, 24, 20, 3, 2, 12, 10},
      {"triple", 2, 2, 21, 15, 0, 0, 7, 5},
      {"double across, half down", 0, 0, 20, 5, 0, 0, 10, 10},
      {"same size, moved", 4, 3, 10, 8, 2, 1, 10, 8},
      {"three into two", 0, 0, 8, 8, 0, 0, 12, 12},
      {"seven into three", 1, 0, 3, 9, 0, 0, 7, 21},
      {"two into five", 0, 0, 25, 10, 0, 0, 10, 4},
      {"half of an odd width", 0, 0, 7, 6, 0, 0, 15, 12},
  };
  Image src;
  ASSERT_TRUE(ImageCreate(src, 22, 17, 32));
  uint32_t state = 5;
  for (int32_t i = 0; i < src.width * src.height; ++i) {
    // Unsigned arithmetic wraps at 2^32, so the fixed seed gives the same picture on every run.
    // The fourth bytes are filled too, and must not reach the output.
    state = state * 1664525u + 1013904223u;
    src.colourPixels()[i] = state;
  }
  for (const StretchCase& c : cases) {
    Image got, want;
    ASSERT_TRUE(ImageCreate(got, 26, 21, 32));
    ASSERT_TRUE(ImageCreate(want, 26, 21, 32));
    // Both targets start from the same marker, so the compare also covers pixels that neither side
    // may draw.
    ImageFill(got, kUntouched);
    ImageFill(want, kUntouched);
    ImageStretchBlit(got, c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh);
    StretchByFormula(want, c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh);
    EXPECT_EQ(Rows(got), Rows(want)) << c.what;
  }
}

TEST(ImageStretchBlit, DrawsNothingWhenRefused) {
  Image src, dst;
  MakeRows(src, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(ImageCreate(dst, 4, 2, 32));
  ImageFill(dst, kUntouched);
  const StretchCase cases[] = {
      {"origin beyond the width", 0, 0, 4, 2, 3, 0, 2, 2},
      {"origin beyond the height", 0, 0, 4, 2, 0, 2, 2, 1},
      {"empty destination", 0, 0, 0, 2, 0, 0, 4, 2},
      {"negative source size", 0, 0, 4, 2, -4, 0, -2, 2},
      {"destination wholly outside", 4, 0, 4, 2, 0, 0, 4, 2},
      {"source wholly outside", 0, 0, 4, 2, 1, 5, 4, 9},
      {"size beyond the limit", 0, 0, 4, 2, 0, 0, kStretchMaxExtent + 1, 2},
  };
  for (const StretchCase& c : cases) {
    EXPECT_FALSE(ImageStretchBlit(dst, c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh)) << c.what;
    // dst is not refilled between cases, so a stray write would also fail the cases after it.
    EXPECT_EQ(Rows(dst), std::vector<uint32_t>(8, kUntouched)) << c.what;
  }
  // The rectangles here are plain and in range, so the refusal can only come from the kind of the
  // source.
  for (int32_t kind : {kImageEmpty, kImageTransparent, kImageColourKey, kImageAdditive, kImageSubtractive}) {
    src.kind = kind;
    EXPECT_FALSE(ImageStretchBlit(dst, 0, 0, 4, 2, src, 0, 0, 4, 2)) << kind;
  }
  EXPECT_EQ(Rows(dst), std::vector<uint32_t>(8, kUntouched));
}

TEST(PlaneStretchBlit, StretchesTransparencyPlanesOfAnyKind) {
  Image src, dst;
  MakeRows(src, 2, {0, 0x00FFFFFF});
  src.kind = kImageTransparent;
  ASSERT_TRUE(ImageMaskPlaneCreate(src));
  std::copy_n(src.colourPixels(), 2, src.secondPixels());
  ASSERT_TRUE(ImageCreate(dst, 3, 1, 32));
  // Takes bare planes with their sizes and no Image, so the kind that makes ImageStretchBlit
  // refuse has no bearing here.
  ASSERT_TRUE(PlaneStretchBlit(dst.colourPixels(), 3, 1, 0, 0, 3, 1, src.secondPixels(), 2, 1, 0, 0, 2, 1));
  // Thirds: 0, (0 + 255) / 2 rounded, 255.
  EXPECT_EQ(Rows(dst), (std::vector<uint32_t>{0, 0x00808080, 0x00FFFFFF}));
}

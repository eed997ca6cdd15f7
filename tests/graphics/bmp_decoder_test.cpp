// BMP files of every depth and compression into images, damaged BMP files,
// and the thumbnail writer read back.
#include <algorithm>
#include <gtest/gtest.h>

#include <climits>

#include "graphics/image_decode.h"
#include "tests/graphics/test_pictures.h"

namespace {

// Entry 0 is deliberately distinguishable from black: the RLE cases expect 0 for pixels the stream
// never writes, so a decoder that filled gaps with palette index 0 would give 0x102030 and fail.
const std::vector<uint32_t> kPalette = {0x102030, 0xA0B0C0, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x804020};

// Entry i repeats the digit i in every nibble, so index 5 must decode to 0x555555.
std::vector<uint32_t> Grey16() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 16; ++i) p.push_back(i * 0x111111);
  return p;
}

// Red rises while green falls and blue rises at half speed, so a wrong index or swapped channels
// show up: entry 200 is 0xC83764.
std::vector<uint32_t> Ramp256() {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < 256; ++i) p.push_back(i << 16 | (255 - i) << 8 | i / 2);
  return p;
}

struct BmpCase {
  const char* name;
  BmpLayout layout;
  std::vector<uint32_t> expected;  // words from the top
};

// A negative h describes rows stored from the top. The 12-byte core header has no colour count
// field, so the count is set just for the longer headers; without a palette it becomes 0.
BmpLayout Layout(int32_t w, int32_t h, uint16_t bits, Bytes data, std::vector<uint32_t> palette = {},
             uint32_t compression = 0, uint32_t headerSize = 40) {
  BmpLayout s;
  s.width = w;
  s.height = h;
  s.bitCount = bits;
  s.bits = std::move(data);
  s.palette = std::move(palette);
  s.compression = compression;
  s.headerSize = headerSize;
  if (headerSize != 12) s.colourCount = static_cast<uint32_t>(s.palette.size());
  return s;
}

// Works on its own copy of the layout. The masks go with compression 3 in the cases below; a left
// at 0 means no alpha mask is declared.
BmpLayout WithMasks(BmpLayout s, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0) {
  s.masks[0] = r;
  s.masks[1] = g;
  s.masks[2] = b;
  s.masks[3] = a;
  return s;
}

std::vector<BmpCase> Cases() {
  const auto g = Grey16();
  const auto ramp = Ramp256();
  // Index 5 lies beyond the two colours given, so its pixel is expected as 0.
  BmpLayout fewColours = Layout(3, 1, 8, BmpPackRows({{0, 1, 5}}, 8, true), {0x112233, 0x445566});
  fewColours.colourCount = 2;
  // Five- and six-bit channels widen by repeating their top bits: blue 16 of 31 gives 16 << 3 | 16
  // >> 2 = 0x84, and green 32 of 63 gives 32 << 2 | 32 >> 4 = 0x82. RLE streams start at the
  // bottom row, while the expected words start at the top. In "RLE8 moving up past a row", 1,4
  // writes the bottom-left pixel and leaves x at 1; the move 0,2,0,2 climbs two rows, so index 5
  // lands at the right of the top row.
  return {
      {"1 bit", Layout(3, 2, 1, BmpPackRows({{0, 1, 1}, {1, 0, 0}}, 1, true), {0x102030, 0xA0B0C0}),
       {0x102030, 0xA0B0C0, 0xA0B0C0, 0xA0B0C0, 0x102030, 0x102030}},
      {"2 bits", Layout(4, 1, 2, BmpPackRows({{3, 2, 1, 0}}, 2, true), {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}),
       {0xFFFFFF, 0xAAAAAA, 0x555555, 0x000000}},
      {"4 bits", Layout(3, 2, 4, BmpPackRows({{0, 5, 15}, {9, 3, 1}}, 4, true), g),
       {0, 0x555555, 0xFFFFFF, 0x999999, 0x333333, 0x111111}},
      {"8 bits", Layout(3, 1, 8, BmpPackRows({{0, 200, 255}}, 8, true), ramp), {ramp[0], ramp[200], ramp[255]}},
      {"8 bits, index past the used colours is black", fewColours, {0x112233, 0x445566, 0}},
      {"16 bits 555", Layout(4, 1, 16, BmpPackRows({{0x7FFF, 0x7C00, 0x0010, 0x03E0}}, 16, true)),
       {0xFFFFFF, 0xFF0000, 0x000084, 0x00FF00}},
      {"16 bits 565 bit fields",
       WithMasks(Layout(4, 1, 16, BmpPackRows({{0xF800, 0x07E0, 0x001F, 0x8410}}, 16, true), {}, 3), 0xF800, 0x07E0,
                 0x001F),
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848284}},
      {"24 bits", Layout(2, 2, 24, BmpPackRows({{0x010203, 0xFFFFFF}, {0x800000, 0x00007F}}, 24, true)),
       {0x010203, 0xFFFFFF, 0x800000, 0x00007F}},
      {"24 bits top-down", Layout(2, -2, 24, BmpPackRows({{0x010203, 0xFFFFFF}, {0x800000, 0x00007F}}, 24, false)),
       {0x010203, 0xFFFFFF, 0x800000, 0x00007F}},
      {"32 bits keep the fourth byte", Layout(2, 1, 32, BmpPackRows({{0x80112233, 0xFF000000}}, 32, true)),
       {0x80112233, 0xFF000000}},
      {"32 bits bit fields, version 5 header",
       WithMasks(Layout(2, 1, 32, BmpPackRows({{0x7F112233, 0x00FFFFFF}}, 32, true), {}, 3, 124), 0xFF0000,
                 0x00FF00, 0x0000FF, 0xFF000000),
       {0x7F112233, 0x00FFFFFF}},
      {"32 bits bit fields, red in the low byte",
       WithMasks(Layout(1, 1, 32, BmpPackRows({{0x7F332211}}, 32, true), {}, 3), 0x0000FF, 0x00FF00, 0xFF0000),
       {0x7F112233}},
      {"core header", Layout(2, 1, 1, BmpPackRows({{1, 0}}, 1, true), {0x0000FF, 0xABCDEF}, 0, 12),
       {0xABCDEF, 0x0000FF}},
      {"full colour table without a count", [] {
         BmpLayout s = Layout(2, 1, 4, BmpPackRows({{15, 1}}, 4, true), Grey16());
         // Clears the 16 that Layout stored. In a BMP a count of 0 stands for the full table, here
         // 2^4 = 16 entries, so index 15 must still find white.
         s.colourCount = 0;
         return s;
       }(),
       {0xFFFFFF, 0x111111}},
      {"version 4 header", Layout(1, 1, 24, BmpPackRows({{0x123456}}, 24, true), {}, 0, 108), {0x123456}},
      // Bottom row: a run; middle: literal pixels; top: a move, then one pixel.
      {"RLE8",
       Layout(4, 3, 8, {3, 1, 0, 0, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 2, 0, 1, 5, 0, 1}, kPalette, 1),
       {0, 0, kPalette[5], 0, kPalette[2], kPalette[3], kPalette[4], 0, kPalette[1], kPalette[1], kPalette[1], 0}},
      {"RLE8 moving up past a row", Layout(2, 3, 8, {1, 4, 0, 2, 0, 2, 1, 5, 0, 1}, kPalette, 1),
       {0, kPalette[5], 0, 0, kPalette[4], 0}},
      {"RLE8 stream that ends early", Layout(3, 1, 8, {2, 4, 0}, kPalette, 1), {kPalette[4], kPalette[4], 0}},
      {"RLE4", Layout(5, 2, 4, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}, Grey16(), 2),
       {0x333333, 0x444444, 0x555555, 0, 0, 0x111111, 0x222222, 0x111111, 0x222222, 0x111111}},
      {"last row without its padding", Layout(1, 2, 24, {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66}), {0x665544, 0x332211}},
      // Pictures stored in ways that are not converted stay black.
      {"JPEG inside a BMP", Layout(2, 1, 24, {0xFF, 0xD8, 0xFF, 0xE0}, {}, 4), {0, 0}},
      {"unknown depth", Layout(2, 1, 7, {1, 2, 3, 4}), {0, 0}},
      {"RLE8 top-down", Layout(2, -1, 8, {2, 1, 0, 1}, kPalette, 1), {0, 0}},
  };
}

// Each case is built into file bytes and decoded twice, directly and through ImageDecodeBuffer.
// Both results must match the same expected words.
TEST(BmpDecode, DecodesEveryLayout) {
  for (const BmpCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    Image image;
    const Bytes file = BmpBuild(c.layout);
    // A failed decode skips to the next case, so one bad layout neither hides the others nor has
    // its missing pixels compared.
    if (!BmpDecode(image, file.data(), file.size())) {
      ADD_FAILURE() << "not decoded";
      continue;
    }
    EXPECT_EQ(image.kind, kImageOpaque);
    EXPECT_EQ(image.width, c.layout.width);
    // The image height is positive for either row order: a stored -2 gives 2.
    EXPECT_EQ(image.height, c.layout.height < 0 ? -c.layout.height : c.layout.height);
    // Even a 32-bit file with a used fourth byte stays opaque and gets no transparency plane.
    EXPECT_EQ(image.secondPixels(), nullptr);
    EXPECT_EQ(PlaneTopDown(image), c.expected);
    // The same file goes through the decoding by signature.
    Image again;
    EXPECT_TRUE(ImageDecodeBuffer(again, file.data(), file.size()));
    EXPECT_EQ(PlaneTopDown(again), c.expected);
  }
}

TEST(BmpDecode, RefusesDamagedFiles) {
  // Six palette colours put the pixels at 14 + 40 + 24 = 78, followed by two rows of 4 bytes,
  // padding included.
  const Bytes good = BmpBuild(Layout(2, 2, 8, BmpPackRows({{0, 1}, {1, 0}}, 8, true), kPalette));
  // The good file with 32-bit fields written over.
  auto patched = [&](std::initializer_list<std::pair<size_t, uint32_t>> fields) {
    Bytes b = good;
    for (auto [at, v] : fields) {
      // BMP fields are little-endian, so the low byte goes first: 20 at offset 14 becomes 14 00 00
      // 00 in hex.
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    return b;
  };
  // The patched offsets are 10 for the pixel offset, 14 for the header size, 18 for the width and
  // 22 for the height. Height 0x80000000 is the one negative value whose sign cannot be flipped in
  // 32 bits. Dropping 5 bytes cuts into real pixels, unlike the accepted case that lacks just the
  // last padding.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"file header only", Bytes(good.begin(), good.begin() + 14)},
      {"information header cut", Bytes(good.begin(), good.begin() + 30)},
      {"unknown header size", patched({{14, 20}})},
      {"width 0", patched({{18, 0}})},
      {"negative width", patched({{18, 0xFFFFFFFF}})},
      {"height 0", patched({{22, 0}})},
      {"smallest height", patched({{22, 0x80000000}})},
      {"huge width", patched({{18, 100000}})},
      {"too many pixels", patched({{18, 16384}, {22, 16384}})},
      {"pixel offset past the end", patched({{10, 100000}})},
      {"rows cut short", Bytes(good.begin(), good.end() - 5)},
      {"colour table past the end", Bytes(good.begin(), good.begin() + 14 + 40 + 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    EXPECT_FALSE(BmpDecode(image, c.file.data(), c.file.size()));
    // A refusal must also leave the image without a colour plane.
    EXPECT_EQ(image.colourPixels(), nullptr);
  }
}

TEST(BmpMaskDecode, FillsTheTopLeftOfTheTransparencyPlane) {
  Image image;
  const Bytes colour = BmpBuild(Layout(3, 3, 24, BmpPackRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 24, true)));
  ASSERT_TRUE(BmpDecode(image, colour.data(), colour.size()));
  // Index 4 is white and index 0 is 0x102030, so the plane must receive palette colours rather
  // than raw indices.
  const Bytes mask = BmpBuild(Layout(2, 2, 8, BmpPackRows({{4, 0}, {0, 4}}, 8, true), kPalette));
  ASSERT_TRUE(BmpMaskDecode(image, mask.data(), mask.size()));
  EXPECT_EQ(image.kind, kImageTransparent);
  // The 2 x 2 mask covers the top-left corner; the third column and third row stay 0.
  EXPECT_EQ(PlaneTopDown(image, true),
            (std::vector<uint32_t>{0xFFFFFF, 0x102030, 0, 0x102030, 0xFFFFFF, 0, 0, 0, 0}));
  // Adding the mask must leave the colour plane as it was.
  EXPECT_EQ(PlaneTopDown(image), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // A mask larger than the picture is clipped to it.
  const Bytes large = BmpBuild(Layout(4, 4, 24, BmpPackRows(PixelRows(4, {0xFFFFFF, 1, 2, 3}), 24, true)));
  // This second mask goes into an image that already has one and replaces its values. The fourth
  // column, value 3, falls outside the 3-pixel width.
  ASSERT_TRUE(BmpMaskDecode(image, large.data(), large.size()));
  EXPECT_EQ(PlaneTopDown(image, true),
            (std::vector<uint32_t>{0xFFFFFF, 1, 2, 0xFFFFFF, 1, 2, 0xFFFFFF, 1, 2}));

  Image empty;
  // A mask needs a decoded picture to attach to; on an empty image it is refused and the image
  // stays empty.
  EXPECT_FALSE(BmpMaskDecode(empty, mask.data(), mask.size()));
  EXPECT_EQ(empty.secondPixels(), nullptr);
  EXPECT_EQ(empty.kind, kImageEmpty);
}

TEST(ImageToBmpFile, WritesPaddedBottomUpRows) {
  // Rows are padded to 4 bytes: 80 pixels take exactly 240, while 81 take 243 and need one more.
  for (int32_t width : {80, 81}) {
    SCOPED_TRACE(width);
    Image image;
    ASSERT_TRUE(ImageCreate(image, width, 60, 32));
    for (int32_t y = 0; y < 60; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // Red holds x and green holds y, both small enough for a byte, so each pixel is unique.
        // The 0xAB on top must not reach the 24-bit file.
        image.colourPixels()[image.WordIndex(x, y)] = 0xAB000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x5A;
      }
    }
    Bytes file;
    ASSERT_TRUE(ImageToBmpFile(image, file));
    const size_t rowBytes = width == 80 ? 240 : 244;
    ASSERT_EQ(file.size(), 54 + rowBytes * 60);
    // Two size bytes are enough because the files stay below 65536 bytes: width 81 gives 54 + 244
    // * 60 = 14694.
    const uint8_t header[30] = {'B', 'M', uint8_t(file.size()), uint8_t(file.size() >> 8), 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                                40, 0, 0, 0, uint8_t(width), 0, 0, 0, 60, 0, 0, 0, 1, 0, 24, 0};
    EXPECT_TRUE(std::equal(header, header + 30, file.begin()));
    EXPECT_TRUE(std::all_of(file.begin() + 30, file.begin() + 54, [](uint8_t b) { return b == 0; }));
    // The first row in the file is the bottom one; its padding is zero.
    EXPECT_EQ(file[54], 0x5A);
    // Pixels are stored blue, green, red, so the second byte is the green of pixel (0, 59), its y.
    EXPECT_EQ(file[55], 59);
    EXPECT_EQ(file[56], 0);
    if (width == 81) {
      EXPECT_EQ(file[54 + 243], 0);
    }

    // Read back, the pixels are the same without their fourth byte.
    Image back;
    ASSERT_TRUE(BmpDecode(back, file.data(), file.size()));
    std::vector<uint32_t> expected = PlaneTopDown(image);
    for (uint32_t& w : expected) w &= 0xFFFFFF;
    EXPECT_EQ(PlaneTopDown(back), expected);
  }

  Image empty;
  Bytes file;
  // An empty image still succeeds and gives the two headers alone, 14 + 40 bytes.
  ASSERT_TRUE(ImageToBmpFile(empty, file));
  EXPECT_EQ(file.size(), 54u);
}

}  // namespace

// PNG files written by libpng into images: every colour type and depth,
// interlacing, transparency, and damaged files.
#include <algorithm>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "graphics/image_decode.h"
#include "tests/graphics/test_pictures.h"

namespace {

struct PngCase {
  const char* name;
  PngLayout layout;
  std::vector<uint32_t> colour;  // words from the top
  std::vector<uint32_t> mask;    // empty: kind 1 without a transparency plane
};

PngLayout Layout(uint32_t w, uint32_t h, int type, int depth, PixelRows samples, std::vector<uint32_t> palette = {}) {
  PngLayout s;
  s.width = w;
  s.height = h;
  s.colourType = type;
  s.bitDepth = depth;
  s.samples = std::move(samples);
  s.palette = std::move(palette);
  return s;
}

PngLayout Transparent(PngLayout s, std::vector<uint8_t> alpha) {
  s.transparency = std::move(alpha);
  return s;
}

PngLayout Keyed(PngLayout s) {
  s.greyKey = true;
  return s;
}

PngLayout Interlaced(uint32_t w, uint32_t h) {
  PixelRows rows;
  for (uint32_t y = 0; y < h; ++y) {
    rows.emplace_back();
    for (uint32_t x = 0; x < w; ++x) rows.back().insert(rows.back().end(), {x * 30, y * 30, x + y});
  }
  PngLayout s = Layout(w, h, PNG_COLOR_TYPE_RGB, 8, rows);
  s.interlaced = true;
  return s;
}

std::vector<uint32_t> InterlacedColours(uint32_t w, uint32_t h) {
  std::vector<uint32_t> out;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) out.push_back((x * 30) << 16 | (y * 30) << 8 | (x + y));
  }
  return out;
}

// Every alpha level over rows of an odd width, with the colour and the
// transparency plane each pixel must give.
PngCase EveryAlphaLevel() {
  const uint32_t w = 7, h = 37;
  PngCase c{"RGBA, every alpha level", {}, {}, {}};
  PixelRows rows(h);
  for (uint32_t i = 0; i < w * h; ++i) {
    const uint32_t r = i * 3 & 0xFF, g = i * 5 & 0xFF, b = i * 11 & 0xFF, a = i & 0xFF;
    rows[i / w].insert(rows[i / w].end(), {r, g, b, a});
    c.colour.push_back(a << 24 | r << 16 | g << 8 | b);
    c.mask.push_back(a << 24 | (255 - a) * 0x010101u);
  }
  c.layout = Layout(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
  return c;
}

const std::vector<uint32_t> kPalette = {0x112233, 0x445566, 0x778899};

std::vector<PngCase> Cases() {
  return {
      {"grey 1 bit", Layout(3, 1, PNG_COLOR_TYPE_GRAY, 1, {{0, 1, 0}}), {0, 0xFFFFFF, 0}, {}},
      {"grey 2 bits", Layout(4, 1, PNG_COLOR_TYPE_GRAY, 2, {{0, 1, 2, 3}}), {0, 0x555555, 0xAAAAAA, 0xFFFFFF}, {}},
      {"grey 4 bits", Layout(3, 1, PNG_COLOR_TYPE_GRAY, 4, {{0, 7, 15}}), {0, 0x777777, 0xFFFFFF}, {}},
      {"grey 8 bits", Layout(2, 2, PNG_COLOR_TYPE_GRAY, 8, {{0x12, 0xFE}, {0, 0x80}}),
       {0x121212, 0xFEFEFE, 0, 0x808080}, {}},
      {"grey 16 bits", Layout(3, 1, PNG_COLOR_TYPE_GRAY, 16, {{0x1234, 0xFFFF, 0x00FF}}), {0x121212, 0xFFFFFF, 0}, {}},
      {"grey with a transparent level", Keyed(Layout(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{0, 9}})), {0, 0x090909}, {}},
      {"palette 1 bit", Layout(2, 1, PNG_COLOR_TYPE_PALETTE, 1, {{1, 0}}, {0x112233, 0x445566}), {0x445566, 0x112233}, {}},
      {"palette 2 bits", Layout(3, 1, PNG_COLOR_TYPE_PALETTE, 2, {{2, 0, 1}}, kPalette),
       {0x778899, 0x112233, 0x445566}, {}},
      {"palette 4 bits", Layout(2, 2, PNG_COLOR_TYPE_PALETTE, 4, {{2, 2}, {1, 0}}, kPalette),
       {0x778899, 0x778899, 0x445566, 0x112233}, {}},
      {"palette 8 bits", Layout(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1, 2}}, kPalette),
       {0x112233, 0x445566, 0x778899}, {}},
      {"palette with transparency", Transparent(Layout(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}}, kPalette), {0, 128}),
       {0x112233, 0x445566}, {}},
      {"RGB", Layout(2, 1, PNG_COLOR_TYPE_RGB, 8, {{0x12, 0x34, 0x56, 0xFF, 0, 0x80}}), {0x123456, 0xFF0080}, {}},
      {"RGB with a transparent colour", Keyed(Layout(1, 1, PNG_COLOR_TYPE_RGB, 8, {{0, 0, 0}})), {0}, {}},
      {"RGB 16 bits", Layout(1, 1, PNG_COLOR_TYPE_RGB, 16, {{0x1234, 0x5678, 0x9ABC}}), {0x12569A}, {}},
      {"RGBA", Layout(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{0x12, 0x34, 0x56, 0xFF, 0xA0, 0xB0, 0xC0, 0x40}}),
       {0xFF123456, 0x40A0B0C0}, {0xFF000000, 0x40BFBFBF}},
      {"RGBA 16 bits", Layout(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{0x1200, 0x34FF, 0x5601, 0x0010}}), {0x00123456},
       {0x00FFFFFF}},
      {"grey with alpha", Layout(2, 1, PNG_COLOR_TYPE_GA, 8, {{0x20, 0xFF, 0x80, 0}}), {0x202020, 0x808080},
       {0, 0xFFFFFF}},
      {"interlaced", Interlaced(8, 8), InterlacedColours(8, 8), {}},
      {"interlaced, smaller than one block", Interlaced(3, 2), InterlacedColours(3, 2), {}},
      EveryAlphaLevel(),
  };
}

TEST(PngDecode, DecodesEveryColourType) {
  for (const PngCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = PngBuild(c.layout);
    Image image;
    if (!PngDecode(image, file.data(), file.size())) {
      ADD_FAILURE() << "not decoded";
      continue;
    }
    EXPECT_EQ(image.width, static_cast<int32_t>(c.layout.width));
    EXPECT_EQ(image.height, static_cast<int32_t>(c.layout.height));
    EXPECT_EQ(PlaneTopDown(image), c.colour);
    if (c.mask.empty()) {
      EXPECT_EQ(image.kind, kImageOpaque);
      EXPECT_EQ(image.secondPixels(), nullptr);
    } else {
      EXPECT_EQ(image.kind, kImageTransparent);
      EXPECT_EQ(PlaneTopDown(image, true), c.mask);
    }
    Image again;
    EXPECT_TRUE(ImageDecodeBuffer(again, file.data(), file.size()));
    EXPECT_EQ(PlaneTopDown(again), c.colour);
  }
}

// The file with the IHDR width and height written over and its CRC made right.
Bytes WithSize(Bytes file, uint32_t width, uint32_t height) {
  const uint32_t fields[2] = {width, height};
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < 4; ++i) file[16 + f * 4 + i] = static_cast<uint8_t>(fields[f] >> (24 - 8 * i));
  }
  const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + 12, 17));
  for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  return file;
}

TEST(PngDecode, RefusesDamagedFiles) {
  const Bytes good = PngBuild(Layout(16, 16, PNG_COLOR_TYPE_RGB, 8, PixelRows(16, std::vector<uint32_t>(48, 7))));
  const Bytes alpha =
      PngBuild(Layout(16, 16, PNG_COLOR_TYPE_RGB_ALPHA, 8, PixelRows(16, std::vector<uint32_t>(64, 9))));
  Bytes badCrc = good;
  badCrc[20] ^= 1;
  Bytes reversed = good;
  std::copy_n("GNP", 3, reversed.begin() + 1);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 20)},
      {"cut inside the data", Bytes(good.begin(), good.end() - 20)},
      {"alpha picture cut inside the data", Bytes(alpha.begin(), alpha.end() - 20)},
      {"header checksum wrong", badCrc},
      {"wider than any picture", WithSize(good, 20000, 16)},
      {"too many pixels", WithSize(good, 16384, 16384)},
      {"letters reversed", reversed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    EXPECT_FALSE(PngDecode(image, c.file.data(), c.file.size()));
    EXPECT_EQ(image.colourPixels(), nullptr);  // no partial picture
    EXPECT_EQ(image.secondPixels(), nullptr);
    EXPECT_FALSE(ImageDecodeBuffer(image, c.file.data(), c.file.size()));
    EXPECT_EQ(image.kind, kImageEmpty);
  }
}

TEST(PngMaskDecode, FillsTheTopLeftOfTheTransparencyPlane) {
  Image image;
  const Bytes colour = PngBuild(Layout(3, 2, PNG_COLOR_TYPE_GRAY, 8, {{1, 2, 3}, {4, 5, 6}}));
  ASSERT_TRUE(PngDecode(image, colour.data(), colour.size()));
  // An RGBA file as a mask is taken as its colour, alpha not applied.
  const Bytes mask = PngBuild(Layout(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {{0xFF, 0xFF, 0xFF, 0x10, 0x40, 0x40, 0x40, 0}}));
  ASSERT_TRUE(PngMaskDecode(image, mask.data(), mask.size()));
  EXPECT_EQ(image.kind, kImageTransparent);
  EXPECT_EQ(PlaneTopDown(image, true), (std::vector<uint32_t>{0x10FFFFFF, 0x404040, 0, 0, 0, 0}));
  EXPECT_EQ(PlaneTopDown(image), (std::vector<uint32_t>{0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x060606}));

  Image empty;
  EXPECT_FALSE(PngMaskDecode(empty, mask.data(), mask.size()));
  EXPECT_EQ(empty.secondPixels(), nullptr);
}

}  // namespace

// QZG containers assembled from BMP and PNG pictures and a frame table.
#include <algorithm>
#include <gtest/gtest.h>
#include <png.h>

#include "graphics/image_decode.h"
#include "tests/graphics/test_pictures.h"

namespace {

// A 2 x 2 picture in colour and a 2 x 2 grey mask, as BMP and as PNG.
const std::vector<uint32_t> kColour = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
const std::vector<uint32_t> kMask = {0xFFFFFF, 0x808080, 0x000000, 0x404040};

Bytes ColourBmp() {
  BmpLayout s;
  s.width = 2;
  s.height = 2;
  s.bitCount = 24;
  s.bits = BmpPackRows({{kColour[0], kColour[1]}, {kColour[2], kColour[3]}}, 24, true);
  return BmpBuild(s);
}
Bytes MaskBmp() {
  BmpLayout s;
  s.width = 2;
  s.height = 2;
  s.bitCount = 24;
  s.bits = BmpPackRows({{kMask[0], kMask[1]}, {kMask[2], kMask[3]}}, 24, true);
  return BmpBuild(s);
}
Bytes ColourPng() {
  PngLayout s;
  s.width = s.height = 2;
  s.colourType = PNG_COLOR_TYPE_RGB;
  for (int r = 0; r < 2; ++r) {
    s.samples.emplace_back();
    for (int c = 0; c < 2; ++c) {
      const uint32_t w = kColour[r * 2 + c];
      s.samples.back().insert(s.samples.back().end(), {w >> 16, (w >> 8) & 0xFF, w & 0xFF});
    }
  }
  return PngBuild(s);
}
Bytes MaskPng() {
  PngLayout s;
  s.width = s.height = 2;
  s.colourType = PNG_COLOR_TYPE_GRAY;
  s.samples = {{0xFF, 0x80}, {0x00, 0x40}};
  return PngBuild(s);
}
Bytes Reversed(Bytes png) {
  std::copy_n("GNP", 3, png.begin() + 1);
  return png;
}

const FrameItem kA{0, 0, 2, 2, 100, 0, 0, 0};
const FrameItem kB{1, 1, 1, 1, 50, 3, 0, 0};
const FrameItem kZero{};

TEST(QzgRead, ReadsEachPictureKind) {
  const struct {
    const char* name;
    Bytes colour;
    Bytes mask;
  } cases[] = {
      {"BMP and BMP", ColourBmp(), MaskBmp()},
      {"PNG and PNG", ColourPng(), MaskPng()},
      {"PNG with reversed letters", Reversed(ColourPng()), Reversed(MaskPng())},
      {"BMP and PNG", ColourBmp(), Reversed(MaskPng())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QzgLayout layout;
    layout.colour = c.colour;
    layout.mask = c.mask;
    layout.frames = FrameItemBytes({kA, kA, kA, kZero, kB, kB, kZero, kA});
    const Bytes file = QzgBuild(layout);
    Image image;
    ASSERT_TRUE(ImageDecodeBuffer(image, file.data(), file.size()));
    EXPECT_EQ(image.kind, kImageTransparent);
    EXPECT_EQ(PlaneTopDown(image), kColour);
    EXPECT_EQ(PlaneTopDown(image, true), kMask);
    EXPECT_EQ(image.frameTable.itemCount, 8);
    EXPECT_EQ(image.frameTable.sequenceStarts, (std::vector<int32_t>{0, 4, 7}));
    EXPECT_EQ(image.frameTable.sequenceLengths, (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(image.frameTable.items[4].motionMode, 3);
  }
}

TEST(QzgRead, HeaderDecidesWhatIsRead) {
  QzgLayout colourOnly;
  colourOnly.colour = ColourPng();
  QzgLayout keyed = colourOnly;
  keyed.mask = MaskBmp();
  keyed.flags = 2;
  QzgLayout otherFlags = keyed;
  otherFlags.flags = 3;
  // With a header of 48 bytes the mask and frame fields read as zero.
  QzgLayout shortHeader = keyed;
  shortHeader.flags = 0;
  shortHeader.headerSize = 48;
  shortHeader.frames = FrameItemBytes({kA});
  QzgLayout unknownPart;
  unknownPart.colour = {'G', 'I', 'F', '8', '9', 'a'};
  QzgLayout nothing;
  const struct {
    const char* name;
    QzgLayout layout;
    int32_t kind;
    bool mask;
    int32_t frames;
  } cases[] = {
      {"colour only", colourOnly, kImageOpaque, false, 0},
      {"flags 2 make a colour key", keyed, kImageColourKey, true, 0},
      {"other flags do not", otherFlags, kImageTransparent, true, 0},
      {"header of 48 bytes", shortHeader, kImageOpaque, false, 0},
      {"unknown part type skipped", unknownPart, kImageEmpty, false, 0},
      {"no parts", nothing, kImageEmpty, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = QzgBuild(c.layout);
    Image image;
    ASSERT_TRUE(ImageDecodeBuffer(image, file.data(), file.size()));
    EXPECT_EQ(image.kind, c.kind);
    EXPECT_EQ(image.secondPixels() != nullptr, c.mask);
    EXPECT_EQ(image.frameTable.itemCount, c.frames);
  }
}

TEST(QzgRead, RefusesPartsOutsideTheFile) {
  QzgLayout layout;
  layout.colour = ColourBmp();
  layout.mask = MaskBmp();
  layout.frames = FrameItemBytes({kA});
  const Bytes good = QzgBuild(layout);
  auto patched = [&](size_t at, uint32_t v) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  QzgLayout maskOnly;
  maskOnly.mask = MaskBmp();
  QzgLayout brokenColour;
  brokenColour.colour = ColourBmp();
  brokenColour.colour.resize(20);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"colour offset past the end", patched(0x28, 0x10000)},
      {"colour size past the end", patched(0x2C, 0xFFFFFFF0)},
      {"mask offset past the end", patched(0x30, 0xFFFFFFFF)},
      {"mask size past the end", patched(0x34, static_cast<uint32_t>(good.size()))},
      {"frame table past the end", patched(0x3C, 33)},
      {"file cut short", Bytes(good.begin(), good.end() - 1)},
      {"mask without a colour picture", QzgBuild(maskOnly)},
      {"colour picture broken", QzgBuild(brokenColour)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image;
    EXPECT_FALSE(ImageDecodeBuffer(image, c.file.data(), c.file.size()));
  }
  // A header cut short reads as zero past the end: nothing to read.
  const Bytes stub = {'Q', 'Z', 'G', 0, 0, 0, 0, 0, 64};
  Image image;
  EXPECT_TRUE(ImageDecodeBuffer(image, stub.data(), stub.size()));
  EXPECT_EQ(image.kind, kImageEmpty);
}

TEST(QzgRead, LettersReversedOnlyInsideTheContainer) {
  const Bytes alone = Reversed(ColourPng());
  Image image;
  EXPECT_FALSE(ImageDecodeBuffer(image, alone.data(), alone.size()));
}

TEST(QzgRead, LaterPictureWithoutFramesKeepsTheFrameTable) {
  QzgLayout layout;
  layout.colour = ColourBmp();
  layout.frames = FrameItemBytes({kA, kB});
  const Bytes qzg = QzgBuild(layout);
  Image image;
  ASSERT_TRUE(ImageDecodeBuffer(image, qzg.data(), qzg.size()));
  const Bytes bmp = MaskBmp();
  ASSERT_TRUE(ImageDecodeBuffer(image, bmp.data(), bmp.size()));
  EXPECT_EQ(PlaneTopDown(image), kMask);
  EXPECT_EQ(image.frameTable.itemCount, 2);
  EXPECT_EQ(image.frameTable.sequenceLengths, (std::vector<int32_t>{2}));
}

}  // namespace

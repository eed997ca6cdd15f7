/*
 * Checks how pictures are created, cleared, filled and listed, and how a frame table is cut into
 * sequences. A picture has a colour plane and an optional second plane of 32-bit words, stored
 * bottom row first; the tests write through the plane pointers and find pixels with WordIndex. The
 * colour plane has to be created before the second one, and the picture's kind decides whether a
 * fill or mask clear acts at all. Frame tables are packed into bytes by a helper, parsed, and
 * compared by their starts and lengths.
 */
#include "graphics/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Writes eight 32-bit fields, 32 bytes an item, lowest byte first. The extra bytes at the end form
// an incomplete item for the parser to ignore.
std::vector<uint8_t> TableBytes(const std::vector<FrameItem>& items, size_t extra = 0) {
  std::vector<uint8_t> bytes;
  for (const FrameItem& item : items) {
    const int32_t fields[8] = {item.x, item.y, item.w, item.h, item.duration, item.motionMode, item.reserved,
                               item.itemKind};
    for (int32_t f : fields) {
      // The cast to unsigned keeps the sign bit out of the shift: -5 becomes FB FF FF FF.
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(f) >> (8 * b)));
    }
  }
  bytes.resize(bytes.size() + extra, 0xAB);
  return bytes;
}

FrameItem Frame(int32_t x) { return {x, 0, 16, 16, 100, 0, 0, 0}; }
// An item with all fields zero ends a sequence. Frame() always sets a size and duration, so it
// cannot be mistaken for one.
const FrameItem kSeparator{};

}  // namespace

TEST(Image, ListedFromConstructionToDestruction) {
  size_t before;
  {
    // Global images may already be listed, so positions are counted from this size. The lock is
    // let go before pictures are made or deleted, because that changes the same list.
    std::lock_guard lock(gImageList.lock);
    before = gImageList.images.size();
  }
  auto* a = new Image;
  auto* b = new Image;
  {
    std::lock_guard lock(gImageList.lock);
    ASSERT_EQ(gImageList.images.size(), before + 2);
    EXPECT_EQ(gImageList.images[before], a);
    EXPECT_EQ(gImageList.images[before + 1], b);
  }
  delete a;
  {
    std::lock_guard lock(gImageList.lock);
    ASSERT_EQ(gImageList.images.size(), before + 1);
    // Deleting the earlier picture moves the later one up, so the list stays in order of creation.
    EXPECT_EQ(gImageList.images[before], b);
  }
  delete b;
}

TEST(Image, RowsRunBottomUp) {
  Image image;
  ASSERT_TRUE(ImageCreate(image, 4, 3, 32));
  EXPECT_EQ(image.kind, kImageOpaque);
  // Row y is stored at height - 1 - y: (3 - 1 - 0) * 4 + 0 = 8 for the top-left pixel of a 4 x 3
  // picture.
  EXPECT_EQ(image.WordIndex(0, 0), 8u);  // top-left
  EXPECT_EQ(image.WordIndex(0, 2), 0u);  // bottom-left, the colour key of kind 3
  EXPECT_EQ(image.WordIndex(3, 0), 11u);
}

TEST(Image, FailedCreationLeavesItEmptyWithSizesStored) {
  Image image;
  EXPECT_FALSE(ImageCreate(image, 0, 10, 32));
  EXPECT_EQ(image.kind, kImageEmpty);
  EXPECT_EQ(image.height, 10);
  // This would need 2^60 pixels, or 2^62 bytes, far beyond 32-bit arithmetic. The size must be
  // refused and not wrap round to a small allocation.
  EXPECT_FALSE(ImageCreate(image, 1 << 30, 1 << 30, 32));
  EXPECT_EQ(image.kind, kImageEmpty);
  EXPECT_EQ(image.colourPixels(), nullptr);
  // Without a colour plane there is nothing for a mask to belong to, so the call fails although
  // sizes are stored.
  EXPECT_FALSE(ImageMaskPlaneCreate(image));
}

TEST(Image, ClearKeepsSizesAndFrameTable) {
  Image image;
  ASSERT_TRUE(ImageCreate(image, 2, 2, 32));
  ASSERT_TRUE(ImageMaskPlaneCreate(image));
  image.fileName = "a.qzg";
  image.tiles.push_back({1, 0, 0});
  auto bytes = TableBytes({Frame(1)});
  ImageFrameTableParse(image.frameTable, bytes.data(), bytes.size());
  ImageClear(image);
  EXPECT_EQ(image.kind, kImageEmpty);
  EXPECT_EQ(image.colourPixels(), nullptr);
  EXPECT_EQ(image.secondPixels(), nullptr);
  EXPECT_FALSE(image.fileName);
  EXPECT_TRUE(image.tiles.empty());
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.frameTable.itemCount, 1);
}

TEST(Image, MaskClearOnlyForKindsWithTransparency) {
  for (int32_t kind : {kImageOpaque, kImageTransparent, kImageColourKey, kImageAdditive, kImageSubtractive}) {
    Image image;
    ASSERT_TRUE(ImageCreate(image, 3, 2, 32));
    ASSERT_TRUE(ImageMaskPlaneCreate(image));
    image.kind = kind;
    ImageMaskClear(image);
    const bool cleared = kind == kImageTransparent || kind == kImageAdditive || kind == kImageSubtractive;
    // A new second plane is all zero, which means opaque. Kinds that use transparency are set to
    // fully transparent, and for the others the zeros must remain.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image.secondPixels()[i], cleared ? 0x00FFFFFFu : 0u) << kind;
  }
}

TEST(Image, FillRectUsesColourReferenceAndClips) {
  Image image;
  ASSERT_TRUE(ImageCreate(image, 4, 4, 32));
  ImageFill(image, 0xAA000000);
  // The arguments are x, y, width and height. Rows -1 and 0 are asked for and row 0 is left;
  // columns 2 to 11 are cut to 2 and 3. The colour has red lowest, so 0x00332211 is stored as
  // 0x00112233.
  ImageFillRect(image, 2, -1, 10, 2, 0x00332211);  // BBGGRR
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint32_t expected = (x >= 2 && y == 0) ? 0x00112233u : 0xAA000000u;
      EXPECT_EQ(image.colourPixels()[image.WordIndex(x, y)], expected) << x << "," << y;
    }
  }
  // Kind 3 and plain planes are left alone.
  image.kind = kImageColourKey;
  ImageFillRect(image, 0, 0, 4, 4, 0);
  EXPECT_EQ(image.colourPixels()[0], 0xAA000000u);
  Image plain;
  ASSERT_TRUE(ImageCreatePlain(plain, 2, 2, 32));
  ImageFill(plain, 7);
  ImageFillRect(plain, 0, 0, 2, 2, 0);
  EXPECT_EQ(plain.colourPixels()[3], 7u);
}

// Planes of a freed picture serve the next picture of the same size: a new
// bitmap and a new bitmap's mask still start cleared, whatever the last
// picture left in them.
TEST(Image, PlanesOfAFreedPictureStartClearedWhenMadeAgain) {
  const int32_t w = 640, h = 480;  // large enough to be kept for reuse
  // From the second round on, the planes may be the ones filled with junk at the end of the round
  // before, so the zero checks would catch reuse without clearing.
  for (int round = 0; round < 3; ++round) {
    Image image;
    ASSERT_TRUE(ImageCreate(image, w, h, 32));
    ASSERT_TRUE(ImageMaskPlaneCreate(image));
    const size_t words = static_cast<size_t>(w) * h;
    EXPECT_TRUE(std::all_of(image.colourPixels(), image.colourPixels() + words, [](uint32_t p) { return p == 0; }));
    EXPECT_TRUE(std::all_of(image.secondPixels(), image.secondPixels() + words, [](uint32_t p) { return p == 0; }));
    std::fill_n(image.colourPixels(), words, 0xDEADBEEFu);
    std::fill_n(image.secondPixels(), words, 0x12345678u);
  }
  // Two pictures alive at once never share a plane.
  Image a, b;
  ASSERT_TRUE(ImageCreate(a, w, h, 32));
  ASSERT_TRUE(ImageMaskPlaneCreate(a));
  ASSERT_TRUE(ImageCreate(b, w, h, 32));
  ASSERT_TRUE(ImageMaskPlaneCreate(b));
  const std::vector<uint32_t*> planes = {a.colourPixels(), a.secondPixels(), b.colourPixels(), b.secondPixels()};
  for (size_t i = 0; i < planes.size(); ++i) {
    for (size_t j = i + 1; j < planes.size(); ++j) EXPECT_NE(planes[i], planes[j]);
  }
}

TEST(Image, PlanesSwap) {
  Image image;
  ASSERT_TRUE(ImageCreatePlain(image, 2, 1, 32));
  ASSERT_TRUE(ImageMaskPlaneCreate(image));
  uint32_t* colour = image.colourPixels();
  uint32_t* second = image.secondPixels();
  ImagePlanesSwap(image);
  // The pointers change places and no pixels are copied, so a pointer taken before the swap now
  // belongs to the other plane.
  EXPECT_EQ(image.colourPixels(), second);
  EXPECT_EQ(image.secondPixels(), colour);
}

TEST(FrameTable, SequencesOfWellFormedAndOddTables) {
  struct Case {
    const char* what;
    std::vector<FrameItem> items;
    size_t extraBytes;
    int32_t itemCount;
    // A final separator opens no further sequence, so nine items still give three. With odd tables
    // the count can exceed what is filled: frame, separator, separator, frame gives three
    // sequences, of which the second starts at item 2, itself a separator, with length 1, and the
    // third stays at 0 and 0.
    std::vector<int32_t> starts, lengths;
  } cases[] = {
      {"three groups", {Frame(1), Frame(2), Frame(3), kSeparator, Frame(4), Frame(5), kSeparator, Frame(6)}, 0, 8,
       {0, 4, 7}, {3, 2, 1}},
      {"final separator",
       {Frame(1), Frame(2), Frame(3), kSeparator, Frame(4), Frame(5), kSeparator, Frame(6), kSeparator}, 0, 9,
       {0, 4, 7}, {3, 2, 1}},
      {"no separator", {Frame(1), Frame(2), Frame(3)}, 0, 3, {0}, {3}},
      {"one separator only", {kSeparator}, 0, 1, {0}, {0}},
      {"trailing bytes ignored", {Frame(1)}, 8, 1, {0}, {1}},
      {"empty", {}, 0, 0, {}, {}},
      {"leading separator", {kSeparator, Frame(1)}, 0, 2, {0, 0}, {1, 0}},
      {"separator run", {Frame(1), kSeparator, kSeparator, Frame(2)}, 0, 4, {0, 2, 0}, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    FrameTable table;
    auto bytes = TableBytes(c.items, c.extraBytes);
    ASSERT_TRUE(ImageFrameTableParse(table, bytes.data(), static_cast<int64_t>(bytes.size()))) << c.what;
    EXPECT_EQ(table.itemCount, c.itemCount) << c.what;
    EXPECT_EQ(table.sequenceCount, static_cast<int32_t>(c.starts.size())) << c.what;
    EXPECT_EQ(table.sequenceStarts, c.starts) << c.what;
    EXPECT_EQ(table.sequenceLengths, c.lengths) << c.what;
  }
}

TEST(FrameTable, FieldsAreReadLittleEndian) {
  FrameTable table;
  // A negative number and one with four different bytes would both come out wrong if the byte
  // order or sign were mishandled.
  FrameItem item{-5, 6, 7, 8, 1000, 3, 0x12345678, 2};
  auto bytes = TableBytes({item});
  ImageFrameTableParse(table, bytes.data(), static_cast<int64_t>(bytes.size()));
  ASSERT_EQ(table.items.size(), 1u);
  EXPECT_EQ(table.items[0].x, -5);
  EXPECT_EQ(table.items[0].duration, 1000);
  EXPECT_EQ(table.items[0].reserved, 0x12345678);
  EXPECT_EQ(table.items[0].itemKind, 2);
  FrameTableRelease(table);
  EXPECT_EQ(table.itemCount, 0);
  EXPECT_TRUE(table.sequenceStarts.empty());
}

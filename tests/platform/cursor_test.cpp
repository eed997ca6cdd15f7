/*
 * Builds cursor files byte by byte in memory, so that the hotspot, size and colour are known, and
 * has the cursor functions decode them. CursorFile supplies both the single cursor and the frames
 * of the animated one, and CursorInfoGet reads back what was understood. Damaged input must give
 * the handle 0.
 */
#include "platform/window/cursor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Low byte first, as the file format wants; the cast drops the higher bits.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v)), out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) { Put16(out, v & 0xFFFF), Put16(out, v >> 16); }

// A cursor file of one 32 x 32 picture with 32 bits per pixel and its mask.
std::vector<uint8_t> CursorFile(uint16_t hotspotX, uint16_t hotspotY, uint32_t colour) {
  std::vector<uint8_t> file;
  // The file header: a reserved zero, type 2 for a cursor, and one picture.
  Put16(file, 0), Put16(file, 2), Put16(file, 1);
  // The mask has one bit per pixel, so a row is 4 bytes: 40 + 4096 + 128 = 4264.
  const uint32_t pixelBytes = 32 * 32 * 4, maskBytes = 32 * 4, size = 40 + pixelBytes + maskBytes;
  file.push_back(32), file.push_back(32), file.push_back(0), file.push_back(0);
  // In a cursor's directory entry the hotspot stands where an icon has its planes and bit depth.
  // The picture starts after the 6-byte header and this 16-byte entry, at 22.
  Put16(file, hotspotX), Put16(file, hotspotY), Put32(file, size), Put32(file, 6 + 16);
  // The height is 64 because it counts the colour rows and the mask rows together.
  Put32(file, 40), Put32(file, 32), Put32(file, 64), Put16(file, 1), Put16(file, 32);
  // The fields so far take 16 bytes; six zeros of 4 bytes fill the header to its stated 40.
  for (int i = 0; i < 6; ++i) Put32(file, 0);
  for (uint32_t i = 0; i < 32 * 32; ++i) Put32(file, colour);
  file.insert(file.end(), maskBytes, 0);
  return file;
}

}  // namespace

TEST(Cursor, CursorFilesDecodeWithTheHotspotOfTheirDirectory) {
  const std::vector<uint8_t> file = CursorFile(3, 5, 0xFF204080);
  const CursorHandle cursor = CursorCreateFromFile(file.data(), file.size());
  ASSERT_NE(cursor, 0u);
  int32_t hx = 0, hy = 0, w = 0, h = 0;
  size_t frames = 0;
  ASSERT_TRUE(CursorInfoGet(cursor, hx, hy, w, h, frames));
  EXPECT_EQ(hx, 3);
  EXPECT_EQ(hy, 5);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(frames, 1u);
  const CursorHandle previous = CursorSet(cursor);
  EXPECT_EQ(CursorCurrent(), cursor);
  CursorDestroy(cursor);
  EXPECT_EQ(CursorCurrent(), CursorArrow()) << "a destroyed cursor is not left in use";
  CursorSet(previous);

  // Damaged files: an icon instead of a cursor, and a picture past the end.
  std::vector<uint8_t> icon = file;
  // Byte 2 is the low byte of the type, and 1 means an icon.
  icon[2] = 1;
  EXPECT_EQ(CursorCreateFromFile(icon.data(), icon.size()), 0u);
  // One byte less and the picture, which should end at 22 + 4264 = 4286, no longer fits.
  EXPECT_EQ(CursorCreateFromFile(file.data(), file.size() - 1), 0u);
}

TEST(Cursor, AnimatedCursorsTakeFramesStepsAndRates) {
  CursorAnimation animation;
  animation.frames = {CursorFile(1, 2, 0xFFFF0000), CursorFile(1, 2, 0xFF00FF00)};
  animation.steps = {0, 1, 1};
  animation.rates = {6, 12, 6};
  const CursorHandle cursor = CursorCreateAnimated(animation);
  ASSERT_NE(cursor, 0u);
  int32_t hx = 0, hy = 0, w = 0, h = 0;
  size_t steps = 0;
  ASSERT_TRUE(CursorInfoGet(cursor, hx, hy, w, h, steps));
  // The count is that of the steps, not of the two pictures: the second frame is shown twice.
  EXPECT_EQ(steps, 3u);
  EXPECT_EQ(hy, 2);
  CursorDestroy(cursor);
  animation.steps = {0, 2};  // no third frame
  EXPECT_EQ(CursorCreateAnimated(animation), 0u);
}

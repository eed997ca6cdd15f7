// The story's text as the player sees it: the real Fernmoor binary plays a
// fixture game that writes lines into the message window and a second text
// layer, and the picture of its window at the end shows ink exactly in the
// cells the text stands in.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

// A 1 x 1 24-bit BMP: the game's "system.qzg".
const std::string kOnePixelBmp("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0"
                               "\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                               58);

// In CP932: four あ, a line feed, two い into the message window (layer 10 at
// 24, 382 with its text area from 10, 5); then one う into layer 11 (at 0, 0)
// with a text area from 100, 100.
const std::string kStart =
    "TextColor(0)\n"
    "StrOut(\"\x82\xa0\x82\xa0\x82\xa0\x82\xa0\")\n"
    "LF()\n"
    "StrOut(\"\x82\xa2\x82\xa2\")\n"
    "TextWindowSet(11, 100, 100, 300, 200)\n"
    "TextColor(0)\n"
    "StrOutNW(\"\x82\xa4\")\n"
    "Wait(100)\n"
    "ScriptExit(1)\n";

struct Rect {
  int left, top, right, bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class Screenshot {
 public:
  explicit Screenshot(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    data_ = bytes.str();
    if (data_.size() < 54 || data_.substr(0, 2) != "BM") return;
    offset_ = U32(10);
    width_ = static_cast<int32_t>(U32(18));
    height_ = static_cast<int32_t>(U32(22));
    bytesPerPixel_ = (static_cast<uint8_t>(data_[28]) | static_cast<uint8_t>(data_[29]) << 8) / 8;
    stride_ = (width_ * bytesPerPixel_ + 3) & ~3;
    const int64_t rows = height_ < 0 ? -int64_t{height_} : height_;
    if (bytesPerPixel_ < 3 || offset_ + stride_ * rows > data_.size()) width_ = height_ = 0;
  }
  int Width() const { return width_; }
  int Height() const { return height_ < 0 ? -height_ : height_; }
  // Dark enough to be text on the white window.
  bool Ink(int x, int y) const {
    const int row = height_ > 0 ? height_ - 1 - y : y;
    const size_t at = offset_ + static_cast<size_t>(row) * stride_ + static_cast<size_t>(x) * bytesPerPixel_;
    const int sum = static_cast<uint8_t>(data_[at]) + static_cast<uint8_t>(data_[at + 1]) +
                    static_cast<uint8_t>(data_[at + 2]);
    return sum < 3 * 128;
  }
  int InkIn(const Rect& r) const {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) count += Ink(x, y) ? 1 : 0;
    return count;
  }

 private:
  uint32_t U32(size_t at) const {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(data_[at + i]);
    return value;
  }
  std::string data_;
  size_t offset_ = 0;
  int32_t width_ = 0, height_ = 0, bytesPerPixel_ = 0, stride_ = 0;
};

TEST(MessageWindowRun, TextStandsInItsCellsOfTheWindow) {
  TempDir dir(false);
  dir.WriteFile("default.ini", "WindowSize=640,480\n");
  dir.WriteFile("system.qzg", kOnePixelBmp);
  dir.WriteFile("start.qzs", kStart);
  dir.WriteFile("answers.txt", "");
  const std::string shot = dir.path() + "/shot.bmp";
  ASSERT_EQ(ProgramRun(dir.path(), {FERNMOOR_BINARY},
                       {{"FERNMOOR_SCREENSHOT", shot},
                        {"FERNMOOR_UI_ANSWERS", dir.path() + "/answers.txt"},
                        {"FERNMOOR_UI_RECORD", dir.path() + "/record.txt"}}),
            0);
  const Screenshot picture(shot);
  ASSERT_EQ(picture.Width(), 640);
  ASSERT_EQ(picture.Height(), 480);

  // Each character's 24 x 24 cell holds ink.
  std::vector<Rect> cells;
  for (int i = 0; i < 4; ++i) cells.push_back({34 + 24 * i, 387, 58 + 24 * i, 411});
  for (int i = 0; i < 2; ++i) cells.push_back({34 + 24 * i, 411, 58 + 24 * i, 435});
  cells.push_back({100, 100, 124, 124});
  for (const Rect& cell : cells) {
    SCOPED_TRACE(std::to_string(cell.left) + "," + std::to_string(cell.top));
    EXPECT_GT(picture.InkIn(cell), 20);
  }
  // And nothing is drawn anywhere else.
  int outside = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      bool inCell = false;
      for (const Rect& cell : cells) inCell = inCell || cell.Contains(x, y);
      if (!inCell && picture.Ink(x, y)) ++outside;
    }
  }
  EXPECT_EQ(outside, 0);
}

// A white picture as large as the window: the background the layers are
// composed on.
std::string WhiteBmp(int width, int height) {
  auto le = [](uint32_t v, int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(v >> (8 * i));
    return bytes;
  };
  const uint32_t stride = (width * 3 + 3) & ~3u;
  const uint32_t size = stride * height;
  return "BM" + le(54 + size, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(width, 4) + le(height, 4) + le(1, 2) +
         le(24, 2) + le(0, 4) + le(size, 4) + le(0, 16) + std::string(size, '\xff');
}

// Three pages of one, three and six characters; then the history window
// (layer 11, text area 100, 100 to 500, 160: room for one row of 24 + 30
// pixels) opens on the last page.
const std::string kHistoryStart =
    "GraphicLoad(0, \"white.bmp\", 0, 0)\n"
    "StrOutNW(\"\x82\xa0\")\n"
    "PF()\n"
    "StrOutNW(\"\x82\xa2\x82\xa2\x82\xa2\")\n"
    "PF()\n"
    "StrOutNW(\"\x82\xa4\x82\xa4\x82\xa4\x82\xa4\x82\xa4\x82\xa4\")\n"
    "PF()\n"
    "HistoryWindowSet(11, 100, 100, 500, 160)\n"
    "HistoryTextColor(0, 0)\n"
    "HistoryMode()\n"
    "ScriptExit(1)\n";

TEST(MessageWindowRun, WheelUpInTheHistoryWindowShowsThePreviousPage) {
  TempDir dir(false);
  dir.WriteFile("default.ini", "WindowSize=640,480\n");
  dir.WriteFile("system.qzg", kOnePixelBmp);
  dir.WriteFile("start.qzs", kHistoryStart);
  dir.WriteFile("white.bmp", WhiteBmp(640, 480));
  // One notch away from the player; the picture is taken while the history
  // is shown, and then the window is closed.
  dir.WriteFile("input.txt", "2000 wheel 300 130 120\n3000 screenshot\n3500 close\n");
  dir.WriteFile("answers.txt", "\xe7\xa2\xba\xe8\xaa\x8d\t\tOK\n");  // 確認
  const std::string shot = dir.path() + "/shot.bmp";
  ASSERT_EQ(ProgramRun(dir.path(), {FERNMOOR_BINARY},
                       {{"FERNMOOR_SCREENSHOT", shot},
                        {"FERNMOOR_INPUT_SCRIPT", dir.path() + "/input.txt"},
                        {"FERNMOOR_UI_ANSWERS", dir.path() + "/answers.txt"},
                        {"FERNMOOR_UI_RECORD", dir.path() + "/record.txt"}}),
            0);
  const Screenshot picture(shot);
  ASSERT_EQ(picture.Width(), 640);
  ASSERT_EQ(picture.Height(), 480);
  // The second page's three characters stand in the window's first row; the
  // last page's longer line is gone, and so is everything else.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Rect cell{100 + 24 * i, 100, 124 + 24 * i, 124};
    if (i < 3) {
      EXPECT_GT(picture.InkIn(cell), 20);
    } else {
      EXPECT_EQ(picture.InkIn(cell), 0);
    }
  }
  EXPECT_EQ(picture.InkIn({0, 0, 640, 480}), picture.InkIn({100, 100, 172, 124}));
}

}  // namespace

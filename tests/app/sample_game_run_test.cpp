// The sample game as the build packs it, played whole by the real Fernmoor
// binary, headless, in a copy of its folder, its pages clicked through and
// its question answered: its last picture must be the moor at night that its
// cross-fade led to, with snow still falling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "graphics/image.h"
#include "graphics/image_decode.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kFlakeColour = 0xFAFAFF;  // the middle of a snowflake

bool Decode(const std::string& path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ImageDecodeBuffer(image, bytes.data(), bytes.size());
}

uint32_t At(const Image& image, int32_t x, int32_t y) { return image.colourPixels()[image.WordIndex(x, y)] & 0xFFFFFF; }

TEST(SampleGameRun, EndsOnTheNightSceneWithSnowFalling) {
  TempDir dir(false);
  const std::filesystem::path demo = FERNMOOR_DEMO_DIR;
  for (const char* name : {"FM01.dat", "default.ini", "bgm.mid"})
    std::filesystem::copy_file(demo / name, std::filesystem::path(dir.path()) / name);
  ASSERT_EQ(ProgramRun(dir.path(), {QZPACK_BINARY, "extract", dir.path() + "/FM01.dat", dir.path() + "/members"}, {}),
            0);
  dir.WriteFile("answers.txt", "");
  // Clicks away from the answers turn the pages; the key 1 answers the
  // question (and does nothing anywhere else).
  std::string clicks;
  for (int t = 500; t <= 30000; t += 250) {
    clicks += std::to_string(t) + " click 320 240\n";
    clicks += std::to_string(t) + " key press 1\n";
  }
  dir.WriteFile("clicks.input", clicks);
  const std::map<std::string, std::string> env{{"FERNMOOR_UI_ANSWERS", dir.path() + "/answers.txt"},
                                               {"FERNMOOR_INPUT_SCRIPT", dir.path() + "/clicks.input"},
                                               {"FERNMOOR_UI_RECORD", dir.path() + "/record.txt"},
                                               {"FERNMOOR_SCREENSHOT", dir.path() + "/shot.bmp"},
                                               {"TMPDIR", dir.path()}};
  ASSERT_EQ(ProgramRun(dir.path(), {FERNMOOR_BINARY}, env), 0);
  Image shot, night;
  ASSERT_TRUE(Decode(dir.path() + "/shot.bmp", shot));
  ASSERT_TRUE(Decode(dir.path() + "/members/night.bmp", night));
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  // Left of the standing picture, below the snow that has fallen so far and
  // above the message window, the screen is the night picture itself.
  int mismatches = 0;
  for (int32_t y = 300; y < 380; ++y)
    for (int32_t x = 0; x < 200; ++x)
      if (At(shot, x, y) != At(night, x, y) && ++mismatches <= 5)
        ADD_FAILURE() << x << "," << y << ": " << std::hex << At(shot, x, y) << " instead of " << At(night, x, y);
  EXPECT_EQ(mismatches, 0);
  int flakes = 0;
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 640; ++x) flakes += At(shot, x, y) == kFlakeColour;
  EXPECT_GT(flakes, 20);
}

}  // namespace

// The sample game as the build packs it, played whole by the real Fernmoor
// binary, headless, in a copy of its folder: its last picture must be the
// moor at night that its cross-fade led to, with snow still falling, once
// its question has been answered.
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
  // The key 1 answers the sample's question (and does nothing anywhere else).
  std::string keys;
  for (int ms = 500; ms <= 60000; ms += 250) keys += std::to_string(ms) + " key press 1\n";
  dir.WriteFile("keys.txt", keys);
  const std::map<std::string, std::string> env{{"FERNMOOR_UI_ANSWERS", dir.path() + "/answers.txt"},
                                               {"FERNMOOR_UI_RECORD", dir.path() + "/record.txt"},
                                               {"FERNMOOR_SCREENSHOT", dir.path() + "/shot.bmp"},
                                               {"FERNMOOR_INPUT_SCRIPT", dir.path() + "/keys.txt"},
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

// A game played by the real Fernmoor binary in drawing mode 1, the mode
// "System.dat" keeps for the SYSTEM CONFIG dialog. The game shows no picture,
// so what its window shows at the end (FERNMOOR_SCREENSHOT) tells the
// renderers apart: the ordinary mode composes nothing over the window's first,
// white picture; the device clears its back buffer to black before every
// frame. On a GL that cannot make the pixel programs the same run shows the
// device's box and plays in the ordinary mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "graphics/image_decode.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

// A 1 x 1 24-bit BMP: the game's "system.qzg".
constexpr char kOnePixelBmp[] =
    "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0"
    "\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
constexpr char kShaderBox[] =
    "Direct3D DeviceCreateError\tPixelShader Not Found\\n\\nThe graphic mode is made the ordinary mode.\tOK\tOK";

std::string FileRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "System.dat" of a first start but for the drawing mode: the header alone.
std::string SystemFileWithDrawingMode(uint32_t mode) {
  std::string header(104, '\0');
  auto put = [&header](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(value >> (8 * i));
  };
  put(16, 104);  // header size
  put(92, mode);
  return header;
}

class DrawingModeRunTest : public testing::Test {
 protected:
  DrawingModeRunTest() : root_(false) {}

  struct Run {
    Image shot;
    std::string record;
  };
  // Plays the game in the drawing mode, with extra environment.
  bool Play(const std::string& name, uint32_t mode, const std::map<std::string, std::string>& extra, Run& run) {
    const std::string folder = root_.path() + "/" + name;
    root_.WriteFile(name + "/default.ini", "WindowSize=160,120\n");
    root_.WriteFile(name + "/start.qzs", "Wait(300)\nScriptExit(1)\n");
    root_.WriteFile(name + "/system.qzg", std::string(kOnePixelBmp, sizeof kOnePixelBmp - 1));
    root_.WriteFile(name + "/System.dat", SystemFileWithDrawingMode(mode));
    root_.WriteFile(name + ".answers", "Direct3D DeviceCreateError\t\tOK\n");
    std::map<std::string, std::string> env{{"FERNMOOR_UI_ANSWERS", folder + ".answers"},
                                           {"FERNMOOR_UI_RECORD", folder + ".record"},
                                           {"FERNMOOR_SCREENSHOT", folder + ".bmp"},
                                           {"TMPDIR", root_.path()}};
    env.insert(extra.begin(), extra.end());
    if (ProgramRun(folder, {FERNMOOR_BINARY}, env) != 0) return false;
    const std::string bmp = FileRead(folder + ".bmp");
    run.record = FileRead(folder + ".record");
    return ImageDecodeBuffer(run.shot, reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
  }

  // True when every pixel of the picture is the colour.
  static bool AllOf(const Image& image, uint32_t colour) {
    if (!image.colourPixels() || image.width <= 0 || image.height <= 0) return false;
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x)
        if ((image.colourPixels()[image.WordIndex(x, y)] & 0xFFFFFF) != colour) return false;
    return true;
  }

  TempDir root_;
};

TEST_F(DrawingModeRunTest, FramesOfDrawingModeOneComeFromTheDevice) {
  Run ordinary, device, fallback;
  ASSERT_TRUE(Play("ordinary", 0, {}, ordinary));
  ASSERT_TRUE(Play("device", 1, {}, device));
  // A GL of the older generation: the programs do not compile.
  ASSERT_TRUE(Play("fallback", 1, {{"MESA_GL_VERSION_OVERRIDE", "3.3COMPAT"}, {"MESA_GLSL_VERSION_OVERRIDE", "120"}},
                   fallback));
  EXPECT_EQ(ordinary.record, "");
  EXPECT_EQ(device.record, "");
  EXPECT_EQ(fallback.record, std::string(kShaderBox) + "\n");
  for (const Run* run : {&ordinary, &device, &fallback}) {
    EXPECT_EQ(run->shot.width, 160);
    EXPECT_EQ(run->shot.height, 120);
  }
  EXPECT_TRUE(AllOf(ordinary.shot, 0xFFFFFF));
  EXPECT_TRUE(AllOf(device.shot, 0x000000));
  EXPECT_TRUE(AllOf(fallback.shot, 0xFFFFFF));
}

}  // namespace

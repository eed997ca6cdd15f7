// Small scenes played by the real Fernmoor binary, headless: a background,
// a standing picture with its transparency plane faded in to transmittance
// 300 and scrolled into place, and a marker loaded and moved; and a change
// to a night scene shown by a transition. The picture the program leaves
// (FERNMOOR_SCREENSHOT) must hold the composed pixels, worked out here from
// the blending rule; in drawing mode 1 the display device draws the same
// picture within the renderers' rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "graphics/image.h"
#include "graphics/image_decode.h"
#include "tests/graphics/pixel_test_support.h"
#include "tests/graphics/test_pictures.h"
#include "tests/support/game_folder.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr uint32_t kCharaColour = 0xFA6414;
constexpr uint32_t kMarkColour = 0x30C050;
// Transparency of the standing picture by columns of ten.
constexpr uint32_t kCharaMasks[] = {0x000000, 0x808080, 0x102030, 0xFFFFFF};
constexpr int32_t kCharaX = 20, kCharaY = 30, kCharaSize = 40;
constexpr int32_t kMarkX = 140, kMarkY = 100, kMarkSize = 8;
constexpr uint32_t kLevel = 76;  // trunc(300 x 0.255)

const char kScene[] =
    "GraphicLoad(0, \"bg.bmp\")\n"
    "GraphicLoadHide(20, \"chara.qzg\", 100, 10)\n"
    "GraphicTransmittance(20, 1000)\n"
    "GraphicShow(20)\n"
    "GraphicTransmittanceScroll(20, 300, 200)\n"
    "GraphicTransmittanceScrollWait(20)\n"
    "GraphicScroll(20, 200, 20, 30)\n"
    "GraphicScrollWait(20)\n"
    "GraphicLoad(25, \"mark.bmp\")\n"
    "GraphicMove(25, 140, 100)\n"
    "GraphicShow(0)\n"
    "ScriptExit(1)\n";

uint32_t Background(int32_t x, int32_t y) { return static_cast<uint32_t>(x << 16 | y << 8 | 0xC8); }
uint32_t Night(int32_t x, int32_t y) { return static_cast<uint32_t>(0x10 << 16 | x << 8 | y); }

// Drawing held while the scene changes to night and the standing picture
// goes; a dissolve shows the change, then a short shake.
const char kNightScene[] =
    "GraphicLoad(0, \"bg.bmp\")\n"
    "GraphicLoad(20, \"chara.qzg\", 20, 30)\n"
    "DrawStop()\n"
    "GraphicLoad(0, \"night.bmp\")\n"
    "GraphicHide(20)\n"
    "Transition(1)\n"
    "Effect(2, 20)\n"
    "ScriptExit(1)\n";

uint32_t Expected(int32_t x, int32_t y) {
  if (x >= kMarkX && x < kMarkX + kMarkSize && y >= kMarkY && y < kMarkY + kMarkSize) return kMarkColour;
  if (x >= kCharaX && x < kCharaX + kCharaSize && y >= kCharaY && y < kCharaY + kCharaSize)
    return pixel_test::BlitResult(kCharaColour, Background(x, y), pixel_test::WeightWordOf(kCharaMasks[(x - kCharaX) / 10], kLevel));
  return Background(x, y);
}

class LayerSceneRunTest : public testing::Test {
 protected:
  LayerSceneRunTest() : dir_(false) {}

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  void Write(const std::string& name, const Bytes& bytes) const {
    dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  // The scene's game folder. A test of another drawing mode adds its
  // System.dat before playing.
  void SceneWrite(const char* script = kScene) const {
    dir_.WriteFile("default.ini", "WindowSize=160,120\n");
    dir_.WriteFile("start.qzs", script);
    Write("system.qzg", Bmp24Build(1, 1, [](int32_t, int32_t) { return 0u; }));
    Write("bg.bmp", Bmp24Build(kWidth, kHeight, Background));
    QzgLayout chara;
    chara.colour = Bmp24Build(kCharaSize, kCharaSize, [](int32_t, int32_t) { return kCharaColour; });
    chara.mask = Bmp24Build(kCharaSize, kCharaSize, [](int32_t x, int32_t) { return kCharaMasks[x / 10]; });
    Write("chara.qzg", QzgBuild(chara));
    Write("mark.bmp", Bmp24Build(kMarkSize, kMarkSize, [](int32_t, int32_t) { return kMarkColour; }));
  }

  // Plays the scene, with extra environment and the answers to its boxes;
  // false when the program did not end by itself with 0.
  bool ScenePlay(Image& shot, const std::map<std::string, std::string>& extra = {},
                 const std::string& answers = "") const {
    dir_.WriteFile("answers.txt", answers);
    std::map<std::string, std::string> env{{"FERNMOOR_UI_ANSWERS", Path("answers.txt")},
                                           {"FERNMOOR_UI_RECORD", Path("record.txt")},
                                           {"FERNMOOR_SCREENSHOT", Path("shot.bmp")},
                                           {"TMPDIR", dir_.path()}};
    env.insert(extra.begin(), extra.end());
    if (ProgramRun(dir_.path(), {FERNMOOR_BINARY}, env) != 0) return false;
    std::ifstream in(Path("shot.bmp"), std::ios::binary);
    const Bytes bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ImageDecodeBuffer(shot, bmp.data(), bmp.size());
  }

  std::string Record() const {
    std::ifstream in(Path("record.txt"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Every pixel of the screenshot against the scene.
  static void ExpectScenePixels(const Image& shot, uint32_t (*expected)(int32_t, int32_t) = Expected) {
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    int mismatches = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t got = shot.colourPixels()[shot.WordIndex(x, y)] & 0xFFFFFF;
        if (got != expected(x, y) && ++mismatches <= 10) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got << " instead of " << expected(x, y);
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }

  TempDir dir_;
};

TEST_F(LayerSceneRunTest, ScreenshotHoldsTheComposedScene) {
  SceneWrite();
  Image shot;
  ASSERT_TRUE(ScenePlay(shot));
  EXPECT_EQ(Record(), "");
  ExpectScenePixels(shot);
  // Spot checks worked out by hand: the opaque column blends with w = 75.
  EXPECT_EQ(shot.colourPixels()[shot.WordIndex(20, 30)] & 0xFFFFFF, 0xB64F48u);
  EXPECT_EQ(shot.colourPixels()[shot.WordIndex(59, 30)] & 0xFFFFFF, 0x3B1EC8u);
}

// Drawing mode 1 as the SYSTEM CONFIG dialog keeps it: the device draws the
// scene, within 2 a channel of the composed pixels, but for the column of
// the standing picture whose mask differs by channel: the device reads its
// blue byte alone, which tells its frame from the processor's.
TEST_F(LayerSceneRunTest, DrawingModeOneDrawsTheSameScene) {
  SceneWrite();
  dir_.WriteFile("System.dat", SystemFileWithDrawingMode(1));
  Image shot;
  ASSERT_TRUE(ScenePlay(shot));
  EXPECT_EQ(Record(), "");
  ASSERT_EQ(shot.width, kWidth);
  ASSERT_EQ(shot.height, kHeight);
  int worst = 0, worstX = 0, worstY = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const bool chara = x >= kCharaX && x < kCharaX + kCharaSize && y >= kCharaY && y < kCharaY + kCharaSize;
      const uint32_t got = shot.colourPixels()[shot.WordIndex(x, y)];
      uint32_t want = Expected(x, y);
      if (chara && (x - kCharaX) / 10 == 2) {
        // Texel alpha 255 - 0x30 times the vertex alpha trunc(255 - 300 x 0.255).
        const double a = (255.0 - (kCharaMasks[2] & 0xFF)) / 255 * 178 / 255;
        want = 0;
        for (int shift : {0, 8, 16}) {
          const double s = (kCharaColour >> shift) & 0xFF, d = (Background(x, y) >> shift) & 0xFF;
          want |= static_cast<uint32_t>(std::lround(s * a + d * (1 - a))) << shift;
        }
      }
      for (int shift : {0, 8, 16}) {
        const int d = std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF));
        if (d > worst) worst = d, worstX = x, worstY = y;
      }
    }
  EXPECT_LE(worst, 2) << "at " << worstX << ", " << worstY;
}

// On a GL of the older generation the device cannot make its pixel programs:
// it says so, and the scene is composed in the ordinary mode, pixel for pixel.
TEST_F(LayerSceneRunTest, DrawingModeOneWithoutPixelProgramsDrawsInTheOrdinaryMode) {
  SceneWrite();
  dir_.WriteFile("System.dat", SystemFileWithDrawingMode(1));
  Image shot;
  ASSERT_TRUE(ScenePlay(shot, {{"MESA_GL_VERSION_OVERRIDE", "3.3COMPAT"}, {"MESA_GLSL_VERSION_OVERRIDE", "120"}},
                        "Direct3D DeviceCreateError\t\tOK\n"));
  EXPECT_EQ(Record(),
            "Direct3D DeviceCreateError\tPixelShader Not Found\\n\\nThe graphic mode is made the ordinary "
            "mode.\tOK\tOK\n");
  ExpectScenePixels(shot);
}

TEST_F(LayerSceneRunTest, ScreenshotAfterATransitionShowsTheNewScene) {
  SceneWrite(kNightScene);
  Write("night.bmp", Bmp24Build(kWidth, kHeight, Night));
  Image shot;
  ASSERT_TRUE(ScenePlay(shot));
  EXPECT_EQ(Record(), "");
  ExpectScenePixels(shot, Night);
}

// Through the display device: the held frame is captured for the dissolve's
// mask layer, the shake moves the device's view, and the last frame the
// device draws is the night scene.
TEST_F(LayerSceneRunTest, DrawingModeOneShowsTheNewSceneAfterATransition) {
  SceneWrite(kNightScene);
  Write("night.bmp", Bmp24Build(kWidth, kHeight, Night));
  dir_.WriteFile("System.dat", SystemFileWithDrawingMode(1));
  Image shot;
  ASSERT_TRUE(ScenePlay(shot));
  EXPECT_EQ(Record(), "");
  ExpectScenePixels(shot, Night);
}

}  // namespace

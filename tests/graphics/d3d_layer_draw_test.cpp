#include "graphics/d3d_layer_draw.h"

#include <gtest/gtest.h>

#include "graphics/d3d_tiles.h"
#include "tests/graphics/gpu_test_support.h"

namespace {

class LayerDrawTest : public GpuDisplayTest {
 protected:
  // w x h pixels, each its own colour 0x0000XXYY (x, y from the top, plus one).
  static void Numbered(Image& image, int32_t w, int32_t h) {
    ASSERT_TRUE(ImageCreate(image, w, h, 32));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        image.colourPixels()[image.WordIndex(x, y)] = static_cast<uint32_t>((x + 1) << 8 | (y + 1));
    ImageChanged(image);
  }
  static uint32_t Pixel(int32_t x, int32_t y) { return static_cast<uint32_t>((x + 1) << 8 | (y + 1)); }
};

TEST(LayerDrawChoices, FilterAndProgram) {
  struct Case {
    bool scaleOn;
    double angle;
    int32_t scroll;
    int32_t filter;
  };
  for (const Case& c : {Case{false, 0, 0, kTileFilterPoint}, Case{false, 500, 0, kTileFilterPoint},
                        Case{false, -1000, 0, kTileFilterPoint}, Case{false, 500.7, 0, kTileFilterPoint},
                        Case{false, 250, 0, kTileFilterLinear}, Case{true, 0, 0, kTileFilterLinear},
                        Case{false, 0, 1, kTileFilterLinear}}) {
    EXPECT_EQ(LayerTileFilter(c.scaleOn, c.angle, c.scroll), c.filter) << c.angle << " " << c.scaleOn;
  }
  EXPECT_EQ(FilterLayerProgram(10001), kGpuProgramSepia);
  EXPECT_EQ(FilterLayerProgram(10002), kGpuProgramGrey);
  EXPECT_EQ(FilterLayerProgram(10003), kGpuProgramNegative);
  EXPECT_EQ(FilterLayerProgram(10004), kGpuProgramTexture);
  EXPECT_EQ(FilterLayerProgram(1), kGpuProgramTexture);
}

// A quarter turn about the image's top-left with point filtering moves every
// pixel whole: (i, j) lands at (-1 - j, i) from the place.
TEST_F(LayerDrawTest, QuarterTurnMovesWholePixels) {
  DeviceMake(64, 48);
  Image image;
  Numbered(image, 3, 2);
  LayerTransform transform;
  transform.x = 10;
  transform.y = 10;
  transform.angle = 500;
  const Matrix4 world = LayerWorldMatrix(transform);
  ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
  ASSERT_TRUE(ImageTilesEnsure(image));
  ASSERT_TRUE(ImageDrawTiles(image, 10, 10, 0, &world, LayerTileFilter(false, 500, 0)));
  ASSERT_TRUE(D3DPresent());
  int lit = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) lit += (Frame(x, y) & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 6);
  for (int32_t j = 0; j < 2; ++j)
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Frame(9 - j, 10 + i) & 0xFFFFFF, Pixel(i, j)) << i << "," << j;
}

// Scaling 2x about the image's middle keeps the middle in place.
TEST_F(LayerDrawTest, ScaleAboutItsCentre) {
  DeviceMake(64, 48);
  Image image;
  Numbered(image, 4, 4);
  LayerTransform transform;
  transform.x = 20;
  transform.y = 10;
  transform.scaleOn = true;
  transform.scaleX = transform.scaleY = 2;
  transform.scaleCentreX = transform.scaleCentreY = 2;
  const Matrix4 world = LayerWorldMatrix(transform);
  ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
  ASSERT_TRUE(ImageTilesEnsure(image));
  ASSERT_TRUE(ImageDrawTiles(image, 20, 10, 0, &world, kTileFilterPoint));
  ASSERT_TRUE(D3DPresent());
  // The image covers (18, 8) to (26, 16): pixel (i, j) at 18 + 2i, 8 + 2j.
  EXPECT_EQ(Frame(17, 8) & 0xFFFFFF, 0u);
  EXPECT_EQ(Frame(18, 8) & 0xFFFFFF, Pixel(0, 0));
  EXPECT_EQ(Frame(21, 11) & 0xFFFFFF, Pixel(1, 1));
  EXPECT_EQ(Frame(25, 15) & 0xFFFFFF, Pixel(3, 3));
  EXPECT_EQ(Frame(26, 15) & 0xFFFFFF, 0u);
}

// The capture composes into its own target of the game size; the back
// buffer, its camera and the program in use come back afterwards.
TEST_F(LayerDrawTest, CaptureReadsTheScreenAndRestoresTheTarget) {
  DeviceMake(40, 30);
  Image red, blue;
  ASSERT_TRUE(ImageCreate(red, 40, 30, 32));
  ImageFill(red, 0x00FF0000);
  ASSERT_TRUE(ImageCreate(blue, 8, 8, 32));
  ImageFill(blue, 0x000000FF);
  ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
  ASSERT_TRUE(ImageTilesEnsure(blue));
  ASSERT_TRUE(ImageTilesEnsure(red));
  D3DPixelShaderSet(kGpuProgramNegative);
  ASSERT_TRUE(D3DCaptureScreen(0, 0, 0, [&] {
    D3DPixelShaderSet(kGpuProgramTexture);
    ImageDrawTiles(red, 0, 0, 0, nullptr, kTileFilterPoint);
  }));
  EXPECT_EQ(D3DPixelShaderGet(), kGpuProgramNegative);
  D3DPixelShaderSet(kGpuProgramTexture);
  ImageDrawTiles(blue, 0, 0, 0, nullptr, kTileFilterPoint);
  ASSERT_TRUE(D3DPresent());
  ASSERT_EQ(gCaptureImageSurface.width, 40);
  const Image& surface = gCaptureImageSurface;
  EXPECT_EQ(surface.colourPixels()[surface.WordIndex(0, 0)] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(surface.colourPixels()[surface.WordIndex(39, 29)] & 0xFFFFFF, 0xFF0000u);
  // The frame has only what was drawn after the capture.
  EXPECT_EQ(Frame(0, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Frame(20, 20) & 0xFFFFFF, 0u);

  // The captured frame turns into an image's tiles.
  Image mask;
  ASSERT_TRUE(ImageCreate(mask, 40, 30, 32));
  ImageTilesFromCapture(mask);
  ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
  ASSERT_TRUE(ImageDrawTiles(mask, 0, 0, 0, nullptr, kTileFilterPoint));
  ASSERT_TRUE(D3DPresent());
  EXPECT_EQ(Frame(20, 20) & 0xFFFFFF, 0xFF0000u);
}

}  // namespace

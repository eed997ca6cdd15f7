#include "graphics/d3d_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "graphics/pixel_ops.h"
#include "tests/graphics/gpu_test_support.h"

namespace {

class TilesTest : public GpuDisplayTest {
 protected:
  // An image of the kind whose pixel (x, y from the top) is colour(x, y).
  static void Make(Image& image, int32_t w, int32_t h, int32_t kind,
                   const std::function<uint32_t(int32_t, int32_t)>& colour) {
    ASSERT_TRUE(ImageCreate(image, w, h, 32));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) image.colourPixels()[image.WordIndex(x, y)] = colour(x, y);
    image.kind = kind;
    if (kind == kImageTransparent) {
      ASSERT_TRUE(ImageMaskPlaneCreate(image));
    }
    ImageChanged(image);
  }
  // The image's texture as uploaded, top-down, padded to whole tiles.
  static std::vector<uint32_t> Texels(const Image& image) {
    const int32_t w = TileColumns(image) * 32, h = TileRows(image) * 32;
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    GpuContextScope scope;
    EXPECT_TRUE(GpuTextureRead(image.tileTexture, w, h, texels.data()));
    return texels;
  }
  // One frame: the image drawn at (x, y) over black.
  static void FrameDraw(Image& image, float x, float y, float transmittance = 0, const Matrix4* world = nullptr,
                        int32_t filter = kTileFilterPoint) {
    ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
    ASSERT_TRUE(ImageTilesEnsure(image));
    ASSERT_TRUE(ImageDrawTiles(image, x, y, transmittance, world, filter));
    ASSERT_TRUE(D3DPresent());
  }
};

TEST_F(TilesTest, HundredByFiftyImageHasEightTilesTransparentBeyondItsEdge) {
  DeviceMake(160, 96);
  Image image;
  Make(image, 100, 50, kImageOpaque, [](int32_t x, int32_t y) { return 0x00102030u + x + 256u * y; });
  ASSERT_TRUE(ImageTilesEnsure(image));
  ASSERT_EQ(image.tiles.size(), 8u);
  EXPECT_EQ(image.tiles[3].x, 96);
  EXPECT_EQ(image.tiles[3].y, 0);
  EXPECT_EQ(image.tiles[4].x, 0);
  EXPECT_EQ(image.tiles[4].y, 32);
  const std::vector<uint32_t> texels = Texels(image);
  int wrong = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 128; ++x) {
      const uint32_t want = x < 100 && y < 50 ? (0xFF102030u + x + 256u * y) : 0u;
      wrong += texels[y * 128 + x] != want;
    }
  EXPECT_EQ(wrong, 0);
  // Drawn, the columns beyond 100 leave the black background.
  FrameDraw(image, 0, 0);
  EXPECT_EQ(Frame(99, 0) & 0xFFFFFF, 0x102030u + 99);
  EXPECT_EQ(Frame(100, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(Frame(0, 50) & 0xFFFFFF, 0u);

  Image empty;
  EXPECT_FALSE(ImageTilesEnsure(empty));  // no width, no tiles
}

TEST_F(TilesTest, TexelsByKind) {
  DeviceMake(64, 64);
  // Kind 2: alpha is 255 minus the mask's blue byte.
  Image masked;
  Make(masked, 3, 1, kImageTransparent, [](int32_t, int32_t) { return 0x11223344u; });
  masked.secondPixels()[masked.WordIndex(0, 0)] = 0x00FFFFFF;
  masked.secondPixels()[masked.WordIndex(1, 0)] = 0;
  masked.secondPixels()[masked.WordIndex(2, 0)] = 0x00000040;
  ImageChanged(masked);
  ASSERT_TRUE(ImageTilesEnsure(masked));
  std::vector<uint32_t> texels = Texels(masked);
  EXPECT_EQ(texels[0], 0x00223344u);
  EXPECT_EQ(texels[1], 0xFF223344u);
  EXPECT_EQ(texels[2], 0xBF223344u);

  // Kind 3: the key is the first stored word (bottom-left), compared on 24
  // bits, so a fourth byte in the picture does not break it.
  Image keyed;
  Make(keyed, 2, 2, kImageColourKey, [](int32_t x, int32_t y) { return x == 0 ? 0xAA00FF00u : 0x00123456u + y; });
  ASSERT_TRUE(ImageTilesEnsure(keyed));
  texels = Texels(keyed);
  EXPECT_EQ(texels[0], 0u);
  EXPECT_EQ(texels[32], 0u);
  EXPECT_EQ(texels[1], 0xFF123456u);
  EXPECT_EQ(texels[33], 0xFF123457u);

  // Kinds 4 and 5 and emptied images get tiles without content: nothing drawn.
  Image additive;
  Make(additive, 8, 8, kImageAdditive, [](int32_t, int32_t) { return 0x00FFFFFFu; });
  ASSERT_TRUE(ImageTilesEnsure(additive));
  EXPECT_EQ(additive.tiles[0].texture, 0u);
  FrameDraw(additive, 0, 0);
  EXPECT_EQ(Frame(0, 0) & 0xFFFFFF, 0u);
}

TEST_F(TilesTest, TransmittanceGivesTheVertexAlpha) {
  EXPECT_EQ(TileDiffuse(0), 0xFFFFFFFFu);
  EXPECT_EQ(TileDiffuse(500), 0x7FFFFFFFu);
  EXPECT_EQ(TileDiffuse(1000), 0x00FFFFFFu);
  // Out of range, and no number at all, as the ends of the range.
  EXPECT_EQ(TileDiffuse(-5), 0xFFFFFFFFu);
  EXPECT_EQ(TileDiffuse(1e30f), 0x00FFFFFFu);
  EXPECT_EQ(TileDiffuse(std::nanf("")), 0xFFFFFFFFu);
  DeviceMake(32, 32);
  Image white;
  Make(white, 32, 32, kImageOpaque, [](int32_t, int32_t) { return 0x00FFFFFFu; });
  FrameDraw(white, 0, 0, 500);
  EXPECT_TRUE(Near(Frame(5, 5), 0x7F7F7F, 1)) << std::hex << Frame(5, 5);
}

// Rule images draw with the rule programs whatever shader is set: the hard
// rule shows texels whose rule byte (texel alpha) is not above the progress
// (vertex alpha), the soft rule 2 x progress - rule.
TEST_F(TilesTest, RuleModesUseTheRulePrograms) {
  DeviceMake(32, 32);
  Image rule;
  Make(rule, 2, 1, kImageTransparent, [](int32_t, int32_t) { return 0x00FFFFFFu; });
  rule.secondPixels()[rule.WordIndex(0, 0)] = 255 - 0x60;  // rule byte 0x60
  rule.secondPixels()[rule.WordIndex(1, 0)] = 255 - 0xA0;  // rule byte 0xA0
  ImageChanged(rule);
  rule.ruleMode = 1;
  const float progress = 1000.0f * (255 - 0x80) / 255.0f + 1;  // vertex alpha 0x7F..0x80
  const uint32_t va = TileDiffuse(progress) >> 24;
  FrameDraw(rule, 0, 0, progress);
  EXPECT_EQ(Frame(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Frame(1, 0) & 0xFFFFFF, 0u);
  rule.ruleMode = 2;
  FrameDraw(rule, 0, 0, progress);
  const int soft0 = std::clamp(2 * static_cast<int>(va) - 0x60, 0, 255);
  const int soft1 = std::clamp(2 * static_cast<int>(va) - 0xA0, 0, 255);
  EXPECT_NEAR(Channel(Frame(0, 0), 0), soft0, 1);
  EXPECT_NEAR(Channel(Frame(1, 0), 0), soft1, 1);
}

// A 64 x 32 image (two tiles) scaled 2x with linear filtering: each tile is
// filtered within itself, clamped at its own edge, as separate textures are.
TEST_F(TilesTest, ScaledTilesKeepTheirSeams) {
  const int32_t bw = 128, bh = 64;
  DeviceMake(bw, bh);
  Image image;
  auto colour = [](int32_t x, int32_t y) -> uint32_t {
    const uint32_t r = x < 32 ? 240 - 3 * x : 10 + 4 * (x - 32);
    return r << 16 | static_cast<uint32_t>(7 * y) << 8 | static_cast<uint32_t>((x * 37) & 0xFF);
  };
  Make(image, 64, 32, kImageOpaque, colour);
  const Matrix4 world = MatrixScaling(2, 2, 1);
  FrameDraw(image, 0, 0, 0, &world, kTileFilterLinear);

  const double spanX = bw + 0.5, spanY = bh + 0.5;
  int worst = 0;
  for (int32_t j = 0; j < bh - 1; ++j) {
    for (int32_t i = 0; i < bw - 1; ++i) {
      const double ix = i * spanX / bw / 2, iy = j * spanY / bh / 2;
      const int32_t tile = static_cast<int32_t>(ix) / 32;
      const double tx = std::clamp(ix, tile * 32 + 0.5, tile * 32 + 31.5) - 0.5;
      const double ty = std::clamp(iy, 0.5, 31.5) - 0.5;
      const int32_t x0 = static_cast<int32_t>(std::floor(tx)), y0 = static_cast<int32_t>(std::floor(ty));
      const double a = tx - x0, b = ty - y0;
      const int32_t x1 = std::min(x0 + 1, tile * 32 + 31), y1 = std::min(y0 + 1, 31);
      for (int shift : {0, 8, 16}) {
        auto c = [&](int32_t x, int32_t y) { return static_cast<double>((colour(x, y) >> shift) & 0xFF); };
        const double want = (1 - b) * ((1 - a) * c(x0, y0) + a * c(x1, y0)) + b * ((1 - a) * c(x0, y1) + a * c(x1, y1));
        worst = std::max(worst, static_cast<int>(std::abs(Channel(Frame(i, j), shift) - want) + 0.5));
      }
    }
  }
  EXPECT_LE(worst, 1);
}

// Pixels written into an image after its first upload show on the next frame.
TEST_F(TilesTest, WritesIntoADrawnImageShowOnTheNextFrame) {
  DeviceMake(64, 64);
  Image layer;
  Make(layer, 64, 64, kImageOpaque, [](int32_t, int32_t) { return 0x00FF0000u; });
  FrameDraw(layer, 0, 0);
  EXPECT_EQ(Frame(10, 10) & 0xFFFFFF, 0xFF0000u);
  Image picture;
  Make(picture, 16, 16, kImageOpaque, [](int32_t, int32_t) { return 0x000000FFu; });
  ASSERT_TRUE(ImageBlit(layer, 8, 8, picture, 0, 0, 16, 16, 0));
  FrameDraw(layer, 0, 0);
  EXPECT_EQ(Frame(10, 10) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Frame(30, 30) & 0xFFFFFF, 0xFF0000u);
  ImageFillRect(layer, 0, 0, 4, 4, 0x0000FF00);  // a colour reference: green
  FrameDraw(layer, 0, 0);
  EXPECT_EQ(Frame(1, 1) & 0xFFFFFF, 0x00FF00u);

  // After the device is made again, the tiles come back from the image.
  D3DResourcesRelease();
  EXPECT_TRUE(layer.tiles.empty());
  DeviceMake(64, 64);
  FrameDraw(layer, 0, 0);
  EXPECT_EQ(Frame(10, 10) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(TilesTest, PartOfAnImageLandsWithItsClipAtThePlace) {
  DeviceMake(64, 64);
  Image image;
  Make(image, 48, 40, kImageOpaque, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x << 8 | y); });
  ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
  ASSERT_TRUE(ImageTilesEnsure(image));
  ASSERT_TRUE(ImageDrawTilesPart(image, 5, 6, TileRect{20, 30, 40, 38}, 0, nullptr, kTileFilterPoint));
  ASSERT_TRUE(D3DPresent());
  int wrong = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const bool inside = x >= 5 && x < 25 && y >= 6 && y < 14;
      const uint32_t want = inside ? static_cast<uint32_t>((x - 5 + 20) << 8 | (y - 6 + 30)) : 0u;
      wrong += (Frame(x, y) & 0xFFFFFF) != want;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(TilesTest, AlphaFromAPlaneAndTilesFromTheCapture) {
  DeviceMake(40, 40);
  Image image;
  Make(image, 40, 40, kImageOpaque, [](int32_t, int32_t) { return 0x00336699u; });
  ASSERT_TRUE(ImageTilesEnsure(image));
  std::vector<uint32_t> plane(40 * 40, 0x40);
  EXPECT_FALSE(ImageTilesAlphaFromPixels(image, plane.data(), 40, 39));  // another size
  ASSERT_TRUE(ImageTilesAlphaFromPixels(image, plane.data(), 40, 40));
  std::vector<uint32_t> texels = Texels(image);
  EXPECT_EQ(texels[0], 0x40336699u);
  EXPECT_EQ(texels[40], 0u);  // outside the image: kept

  ASSERT_TRUE(ImageCreate(gCaptureImageSurface, 40, 40, 32));
  ImageFill(gCaptureImageSurface, 0x00ABCDEF);
  gCaptureImageSurface.colourPixels()[gCaptureImageSurface.WordIndex(39, 0)] = 0x00010203;
  ImageTilesFromCapture(image);
  texels = Texels(image);
  EXPECT_EQ(texels[0], 0xFFABCDEFu);
  EXPECT_EQ(texels[39], 0xFF010203u);
  EXPECT_EQ(texels[40], 0u);
  // The captured texels stay until the image itself changes.
  ASSERT_TRUE(ImageTilesEnsure(image));
  EXPECT_EQ(Texels(image)[0], 0xFFABCDEFu);
}

}  // namespace

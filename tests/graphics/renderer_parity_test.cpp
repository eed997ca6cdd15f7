// The same layers drawn by the processor's blits and by the display device
// agree where the two renderers are meant to agree: kind 1, 2 and 3
// pictures, transmittance and the grey filter. Left out by design:
// the sepia tint, per-channel masks (the device reads the blue byte only),
// kinds 4 and 5 (invisible on the device) and transmittance under a filter.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/d3d_layer_draw.h"
#include "graphics/d3d_tiles.h"
#include "graphics/display_state.h"
#include "graphics/pixel_ops.h"
#include "tests/graphics/gpu_test_support.h"

namespace {

constexpr int32_t kSize = 96;

struct Layer {
  Image* image;
  int32_t x, y;
  float transmittance;
};

void Picture(Image& image, int32_t w, int32_t h, int32_t kind, uint32_t seed) {
  ASSERT_TRUE(ImageCreate(image, w, h, 32));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t r = (x * 7 + seed * 40) & 0xFF, g = (y * 5 + seed * 90) & 0xFF, b = ((x + y) * 3) & 0xFF;
      image.colourPixels()[image.WordIndex(x, y)] = r << 16 | g << 8 | b;
    }
  image.kind = kind;
  if (kind == kImageTransparent) {
    ASSERT_TRUE(ImageMaskPlaneCreate(image));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t m = static_cast<uint32_t>(x * 255 / (w - 1));  // one value in every channel
        image.secondPixels()[image.WordIndex(x, y)] = m * 0x010101u;
      }
  }
  if (kind == kImageColourKey) {
    const uint32_t key = image.colourPixels()[0];
    for (int32_t y = 0; y < h; y += 3)
      for (int32_t x = 0; x < w; x += 2) image.colourPixels()[image.WordIndex(x, y)] = key;
  }
  ImageChanged(image);
}

int32_t Level(float t) { return t <= 0 ? 0 : t >= 1000 ? 255 : static_cast<int32_t>(t * 0.255); }

using RendererParityTest = GpuDisplayTest;

TEST_F(RendererParityTest, LayersAgree) {
  Image background, masked, keyed, faded;
  Picture(background, kSize, kSize, kImageOpaque, 1);
  Picture(masked, 64, 40, kImageTransparent, 2);
  Picture(keyed, 40, 50, kImageColourKey, 3);
  Picture(faded, 50, 30, kImageOpaque, 4);
  // Translucent layers do not overlap one another: the two renderers round
  // their blends apart, by up to 2 for each blend.
  const std::vector<Layer> opaque = {{&background, 0, 0, 0}, {&masked, 10, 5, 0}, {&keyed, 40, 30, 0}};
  std::vector<Layer> translucent = opaque;
  translucent.push_back({&faded, 0, 80, 300});
  translucent.push_back({&masked, 50, 82, 650});

  // Tolerances: a blend through the transparency plane alone agrees within
  // 2; at a transmittance the processor's weight m + (255 - m) t / 256 and
  // the device's alpha product part by up to 3; the grey weights (0.3, 0.6,
  // 0.1 against 0.299, 0.587, 0.114) by up to 4 on strong colours. The filter
  // programs give the texel's alpha alone, so transmittance under a filter is
  // a divergence and is left out.
  struct Scene {
    const char* name;
    const std::vector<Layer>& layers;
    bool grey;
    int tolerance;
  };
  for (const Scene& scene : {Scene{"kinds 1, 2 and 3", opaque, false, 2},
                             Scene{"transmittance", translucent, false, 3},
                             Scene{"grey filter over them", opaque, true, 4}}) {
    SCOPED_TRACE(scene.name);
    const std::vector<Layer>& layers = scene.layers;
    // The processor's picture (its filters run only while no device draws).
    gDirect3DActive = false;
    Image software;
    ASSERT_TRUE(ImageCreate(software, kSize, kSize, 32));
    for (const Layer& layer : layers)
      ImageBlit(software, layer.x, layer.y, *layer.image, 0, 0, layer.image->width, layer.image->height,
                Level(layer.transmittance));
    if (scene.grey) ImageFilterGrey(software, PixelRect{0, 0, kSize, kSize});

    DeviceMake(kSize, kSize);
    ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
    D3DPixelShaderSet(scene.grey ? FilterLayerProgram(10002) : kGpuProgramTexture);
    for (const Layer& layer : layers) {
      ASSERT_TRUE(ImageTilesEnsure(*layer.image));
      ASSERT_TRUE(ImageDrawTiles(*layer.image, static_cast<float>(layer.x), static_cast<float>(layer.y),
                                 layer.transmittance, nullptr, kTileFilterPoint));
    }
    D3DPixelShaderSet(kGpuProgramTexture);
    ASSERT_TRUE(D3DPresent());

    int worst = 0, worstX = 0, worstY = 0;
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x)
        for (int shift : {0, 8, 16}) {
          const int d = std::abs(Channel(Frame(x, y), shift) -
                                 Channel(software.colourPixels()[software.WordIndex(x, y)], shift));
          if (d > worst) worst = d, worstX = x, worstY = y;
        }
    EXPECT_LE(worst, scene.tolerance) << "at " << worstX << ", " << worstY;
    D3DResourcesRelease();
  }
}

}  // namespace

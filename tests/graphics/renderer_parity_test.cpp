// The same layer lists composed by the processor and by the display device
// agree where the two renderers are meant to agree: kind 1, 2 and 3
// pictures, transmittance, the grey filter and a quarter turn drawn with
// point filtering. Left out by design, by name: the grey weights (0.3, 0.6,
// 0.1 against 0.299, 0.587, 0.114, allowed for pixel by pixel), the sepia
// tint, per-channel masks (the device reads the blue byte only), kinds 4
// and 5 (invisible on the device), transmittance under a filter (the filter
// programs keep the texel's alpha) and the sprites of turned or filter layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/d3d_tiles.h"
#include "graphics/display_state.h"
#include "graphics/layer_compose.h"
#include "graphics/pixel_ops.h"
#include "tests/graphics/gpu_test_support.h"

namespace {

constexpr int32_t kSize = 96;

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

GraphicLayer* AddLayer(GraphicLayerList& list, int32_t number, int32_t w, int32_t h, int32_t kind, uint32_t seed,
                       double x, double y, double transmittance = 0) {
  GraphicLayer* layer = GraphicLayerCreate(list, number);
  Picture(layer->image, w, h, kind, seed);
  layer->x = x;
  layer->y = y;
  layer->transmittance = transmittance;
  layer->visible = 1;
  return layer;
}

// What the grey weights of the two renderers may part by on this colour.
int GreyWeightsApart(uint32_t colour) {
  const double r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  return static_cast<int>(std::ceil(std::abs(0.001 * r + 0.013 * g - 0.014 * b)));
}

using RendererParityTest = GpuDisplayTest;

TEST_F(RendererParityTest, CompositionsAgree) {
  struct Scene {
    const char* name;
    std::function<void(GraphicLayerList&)> build;
    bool grey;  // a grey filter layer over all
    int tolerance;
    // Pixels left out: the row and the column that the processor's turn
    // repeats at its low edges (it truncates coordinates in (-1, 0) to 0).
    std::vector<PixelRect> excluded;
  };
  // Translucent layers do not overlap one another: each renderer rounds
  // every blend its own way.
  const auto kinds = [](GraphicLayerList& list) {
    AddLayer(list, 0, kSize, kSize, kImageOpaque, 1, 0, 0);
    AddLayer(list, 10, 64, 40, kImageTransparent, 2, 10, 5);
    AddLayer(list, 20, 40, 50, kImageColourKey, 3, 40, 30);
  };
  const Scene scenes[] = {
      {"kinds 1, 2 and 3", kinds, false, 2, {}},
      {"transmittance",
       [&](GraphicLayerList& list) {
         kinds(list);
         AddLayer(list, 30, 50, 14, kImageOpaque, 4, 0, 80, 300);
         AddLayer(list, 31, 40, 14, kImageOpaque, 5, 52, 82, 500);
       },
       false, 2, {}},
      // Named divergences of rounding, from the two formulas of the opacity.
      // Near invisibility the processor's weight trunc(t x 0.255) / 256 and
      // the device's vertex alpha trunc(255 - t x 0.255) / 255 part by up to
      // 1 % of the colours' distance; on a masked picture the processor makes
      // one weight m + (255 - m) x level / 256 where the device multiplies
      // the texel's alpha by the vertex alpha.
      {"high transmittance",
       [&](GraphicLayerList& list) {
         kinds(list);
         AddLayer(list, 30, 50, 14, kImageOpaque, 4, 0, 80, 650);
         AddLayer(list, 31, 40, 14, kImageOpaque, 5, 52, 82, 900);
       },
       false, 3, {}},
      {"masked pictures at a transmittance",
       [&](GraphicLayerList& list) {
         kinds(list);
         AddLayer(list, 30, 50, 14, kImageTransparent, 4, 0, 80, 300);
         AddLayer(list, 31, 40, 14, kImageTransparent, 5, 52, 82, 650);
       },
       false, 4, {}},
      {"grey filter over them", kinds, true, 2, {}},
      {"quarter turn",
       [](GraphicLayerList& list) {
         AddLayer(list, 0, kSize, kSize, kImageOpaque, 1, 0, 0);
         GraphicLayer* turned = AddLayer(list, 10, 30, 20, kImageTransparent, 6, 40, 30);
         turned->rotationAngle = 500;
         turned->rotationCentreX = 15;
         turned->rotationCentreY = 10;
       },
       false, 2, {{44, 24, 45, 55}, {44, 24, 65, 25}}},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    GraphicLayerList list;
    scene.build(list);
    // The processor's picture (it composes only while no device draws), and
    // under a filter the colours it greys.
    Image software, ungreyed;
    ASSERT_TRUE(ImageCreate(software, kSize, kSize, 32));
    ASSERT_TRUE(ImageCreate(ungreyed, kSize, kSize, 32));
    GraphicLayerListCompose(list, ungreyed, kClipUnbounded, kLayerNumberHighest, kLayerNumberLowest, 0);
    if (scene.grey) {
      GraphicLayer* grey = GraphicLayerCreate(list, 50);
      grey->image.kind = kFilterGrey;
      grey->visible = 1;
    }
    ASSERT_TRUE(GraphicLayerListCompose(list, software, kClipUnbounded, kLayerNumberHighest, kLayerNumberLowest, 0));

    DeviceMake(kSize, kSize);
    Image unused;
    ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
    ASSERT_TRUE(GraphicLayerListCompose(list, unused, kClipUnbounded, kLayerNumberHighest, kLayerNumberLowest,
                                        kComposeDirect3D));
    ASSERT_TRUE(D3DPresent());

    int worst = 0, worstX = 0, worstY = 0;
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) {
        const bool left = std::any_of(scene.excluded.begin(), scene.excluded.end(), [&](const PixelRect& r) {
          return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        });
        if (left) continue;
        const uint32_t expected = software.colourPixels()[software.WordIndex(x, y)];
        const int weights = scene.grey ? GreyWeightsApart(ungreyed.colourPixels()[ungreyed.WordIndex(x, y)]) : 0;
        for (int shift : {0, 8, 16}) {
          const int d = std::abs(Channel(Frame(x, y), shift) - Channel(expected, shift)) - weights;
          if (d > worst) worst = d, worstX = x, worstY = y;
        }
      }
    EXPECT_LE(worst, scene.tolerance) << "at " << worstX << ", " << worstY;
    D3DResourcesRelease();
    gDirect3DActive = false;
  }
}

}  // namespace

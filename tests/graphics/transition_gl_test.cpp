// The mask layer drawn by the GL renderer over a new frame, read back and
// compared with the rules worked out on the processor: the hard threshold
// exactly, the plain fade and the soft rule within one step.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/d3d_tiles.h"
#include "graphics/transition_mask_layer.h"
#include "tests/graphics/gpu_test_support.h"

namespace {

constexpr int32_t kW = 64, kH = 48;

uint32_t NewColour(int32_t x, int32_t y) {
  return static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 5) << 8 | 200u;
}
uint32_t OldColour(int32_t x, int32_t y) {
  return static_cast<uint32_t>(255 - x * 4) << 16 | static_cast<uint32_t>((x + y) * 2) << 8 |
         static_cast<uint32_t>(y * 3);
}
int32_t MaskValue(int32_t x, int32_t y) { return (x * 7 + y * 13) & 0xFF; }

void Fill(Image& image, uint32_t (*colour)(int32_t, int32_t)) {
  ASSERT_TRUE(ImageCreate(image, kW, kH, 32));
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) image.colourPixels()[image.WordIndex(x, y)] = colour(x, y);
  ImageChanged(image);
}

// old over new at alpha a / 255, per channel.
uint32_t Over(uint32_t o, uint32_t n, int32_t a) {
  uint32_t out = 0;
  for (int c = 0; c < 24; c += 8) {
    const int32_t v =
        (static_cast<int32_t>((o >> c) & 0xFF) * a + static_cast<int32_t>((n >> c) & 0xFF) * (255 - a) + 127) / 255;
    out |= static_cast<uint32_t>(v) << c;
  }
  return out;
}

class TransitionGlTest : public GpuDisplayTest {};

TEST_F(TransitionGlTest, MaskLayerOverTheNewFrameFollowsEachRule) {
  DeviceMake(kW, kH);
  Image next;
  Fill(next, NewColour);
  // Rule mode 0 shows the old frame opaque; 1 and 2 carry the mask as alpha.
  GraphicLayer plain, masked;
  Fill(plain.image, OldColour);
  Fill(masked.image, OldColour);
  ASSERT_TRUE(ImageMaskPlaneCreate(masked.image));
  masked.image.kind = kImageTransparent;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      masked.image.secondPixels()[masked.image.WordIndex(x, y)] = static_cast<uint32_t>(255 - MaskValue(x, y));
  ImageChanged(masked.image);
  plain.visible = masked.visible = 1;

  for (int32_t rule : {0, 1, 2}) {
    GraphicLayer& layer = rule == 0 ? plain : masked;
    layer.image.ruleMode = rule;
    for (double progress : {0.0, 250.0, 500.0, 750.0, 1000.0}) {
      layer.transmittance = progress;
      ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
      ASSERT_TRUE(ImageTilesEnsure(next));
      ASSERT_TRUE(ImageDrawTiles(next, 0, 0, 0, nullptr, kTileFilterPoint));
      TransitionMaskLayerDrawD3D(layer);
      ASSERT_TRUE(D3DPresent());
      const int32_t a = static_cast<int32_t>(TileDiffuse(static_cast<float>(progress)) >> 24);
      int32_t wrong = 0;
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          const uint32_t o = OldColour(x, y), n = NewColour(x, y), got = Frame(x, y) & 0xFFFFFF;
          const int32_t m = MaskValue(x, y);
          if (rule == 1) {
            wrong += got != (m > a ? n : o);
          } else {
            const int32_t alpha = rule == 0 ? a : std::clamp(2 * a - m, 0, 255);
            wrong += !Near(got, Over(o, n, alpha), 1);
          }
        }
      EXPECT_EQ(wrong, 0) << "rule " << rule << " progress " << progress;
    }
  }
}

}  // namespace

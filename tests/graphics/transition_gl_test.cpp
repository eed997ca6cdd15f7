// The mask layer drawn by the GL renderer over a new frame, read back and
// compared with the rules worked out on the processor: the hard threshold
// exactly, the plain fade and the soft rule within one step.
#include <gtest/gtest.h>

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
      MaskLayerOverFrame(next, layer);
      EXPECT_EQ(MaskLayerFrameWrong(kW, kH, OldColour, NewColour, MaskValue, progress, rule), 0)
          << "rule " << rule << " progress " << progress;
    }
  }
}

}  // namespace

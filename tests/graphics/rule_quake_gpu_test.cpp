// The rule transitions and the shakes on the display device: the mask a
// rule image gives, drawn at the steps' progress over the new frame, against
// the rules worked out on the processor; and the view offset a shake writes,
// which moves the drawn picture as the ordinary mode moves the back buffer.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/d3d_tiles.h"
#include "graphics/pixel_ops.h"
#include "graphics/rule_pixels.h"
#include "graphics/rule_transition.h"
#include "graphics/screen_quake.h"
#include "graphics/transition_frame.h"
#include "graphics/transition_mask_layer.h"
#include "shell/app_settings.h"
#include "shell/engine_window.h"
#include "tests/graphics/gpu_test_support.h"

namespace {

constexpr int32_t kWidth = 96, kHeight = 64;

uint32_t Unique(int32_t x, int32_t y) { return 0x400000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y); }

void Picture(Image& image, uint32_t (*at)(int32_t, int32_t)) {
  ASSERT_TRUE(ImageCreate(image, kWidth, kHeight, 32));
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) image.colourPixels()[image.WordIndex(x, y)] = at(x, y);
  ImageChanged(image);
}

uint32_t Other(int32_t x, int32_t y) {
  return static_cast<uint32_t>(255 - x * 2) << 16 | static_cast<uint32_t>(y * 3) << 8 | static_cast<uint32_t>(x + y);
}

using RuleQuakeGpuTest = GpuDisplayTest;

// Every mask value 0..255 from the rule's blue bytes, and a rule image
// smaller than the screen (mask 0 beyond it). The hard rule shows the new
// frame exactly where the mask stands above the step's vertex alpha, the
// soft rule blends within one step; the last step leaves mask value 0 on
// the old frame (the progress never reaches 1000).
TEST_F(RuleQuakeGpuTest, RuleMaskAtTheStepsProgressOverTheNewFrame) {
  DeviceMake(kWidth, kHeight);
  Image old, next, rule;
  Picture(old, Other);
  Picture(next, Unique);
  ASSERT_TRUE(ImageCreate(rule, kWidth, kHeight - 8, 32));
  for (int32_t y = 0; y < rule.height; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      rule.colourPixels()[rule.WordIndex(x, y)] = 0x123400u | static_cast<uint32_t>((x * 7 + y * 13) & 0xFF);
  auto maskAt = [&](int32_t x, int32_t y) { return y < rule.height ? (x * 7 + y * 13) & 0xFF : 0; };

  AppSettingsCreate();
  AppSettingsInit(*gAppSettings, 0);
  auto window = std::make_unique<EngineWindow>();
  GraphicLayerList list;
  TransitionFrame frame;
  frame.window = window.get();
  frame.list = &list;
  frame.right = frame.screenWidth = kWidth;
  frame.bottom = frame.screenHeight = kHeight;
  TransitionMask mask;
  ASSERT_TRUE(mask.Make(kWidth, kHeight));
  RuleMaskValues(rule, kWidth, kHeight, mask.values.data());

  for (int32_t ruleMode : {1, 2}) {
    // The old frame is what the device presented last.
    ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
    ASSERT_TRUE(ImageTilesEnsure(old));
    ASSERT_TRUE(ImageDrawTiles(old, 0, 0, 0, nullptr, kTileFilterPoint));
    ASSERT_TRUE(D3DPresent());
    TransitionMaskLayer layer;
    ASSERT_TRUE(layer.Open(frame, &mask, ruleMode));
    for (int32_t s : {1, 64, 128, 200, 255, 256}) {
      layer.ProgressSet(RuleProgress(s));
      MaskLayerOverFrame(next, *list.maskLayer);
      EXPECT_EQ(MaskLayerFrameWrong(kWidth, kHeight, Other, Unique, maskAt, RuleProgress(s), ruleMode), 0)
          << "rule mode " << ruleMode << " step " << s;
      if (ruleMode == 1 && s == 256) {
        EXPECT_EQ(TileDiffuse(static_cast<float>(RuleProgress(s))) >> 24, 0u);
        EXPECT_EQ(Frame(0, kHeight - 1) & 0xFFFFFF, Other(0, kHeight - 1));  // beyond the rule image
      }
    }
  }
  EXPECT_EQ(list.maskLayer, nullptr);
  window.reset();
  AppSettingsDestroy();
}

TEST_F(RuleQuakeGpuTest, ShakeViewOffsetMovesThePictureAsTheOrdinaryMode) {
  DeviceMake(kWidth, kHeight);
  Image picture, back;
  Picture(picture, Unique);
  ASSERT_TRUE(ImageCreate(back, kWidth, kHeight, 32));
  for (const QuakeOffset offset : {QuakeOffset{5, 0}, QuakeOffset{0, 5}, QuakeOffset{-3, 7}, QuakeOffset{4, -2}}) {
    SCOPED_TRACE(testing::Message() << offset.dx << "," << offset.dy);
    float x = 0, y = 0, z = 0;
    QuakeViewOffset(offset.dx, offset.dy, x, y, z);
    ASSERT_TRUE(D3DSceneBegin(x, y, z));
    ASSERT_TRUE(ImageTilesEnsure(picture));
    ASSERT_TRUE(ImageDrawTiles(picture, 0, 0, 0, nullptr, kTileFilterPoint));
    ASSERT_TRUE(D3DPresent());
    // The ordinary mode: black, the picture drawn moved.
    ImageFill(back, 0);
    ImageBlitSimple(back, offset.dx, offset.dy, picture, 0, 0, kWidth, kHeight);
    // The outermost rows and columns are left out: where the moved picture
    // is cut by the screen's edge the renderer may sample the next texel.
    int wrong = 0;
    for (int32_t py = 1; py < kHeight - 1; ++py)
      for (int32_t px = 1; px < kWidth - 1; ++px)
        if ((Frame(px, py) & 0xFFFFFF) != (back.colourPixels()[back.WordIndex(px, py)] & 0xFFFFFF)) ++wrong;
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace

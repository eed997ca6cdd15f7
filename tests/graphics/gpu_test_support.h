// A display device in drawing mode 1 on the off-screen GL renderer, for the
// tests of the device, its tiles and its composition.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "graphics/d3d_tiles.h"
#include "graphics/display_device.h"
#include "graphics/transition_mask_layer.h"
#include "platform/window/ui_responder.h"

// No window exists: the frame is presented to a handle the window system
// does not know, which it ignores; the tests read gPresentedFrame.
constexpr WindowHandle kTestDisplayWindow = 0x7777;

// What a transition's mask layer (old word o, mask m) drawn over the new
// word n at vertex alpha a shows, worked out on the processor: rule mode 1
// the new word where the mask stands above a, else the old; mode 0 the old
// at opacity a; mode 2 the old at opacity 2a - m (limited to 0..255).
inline uint32_t MaskLayerOver(uint32_t o, uint32_t n, int32_t m, int32_t a, int32_t ruleMode) {
  if (ruleMode == 1) return m > a ? n : o;
  const int32_t alpha = ruleMode == 0 ? a : std::clamp(2 * a - m, 0, 255);
  uint32_t out = 0;
  for (int c = 0; c < 24; c += 8) {
    const int32_t v =
        (static_cast<int32_t>((o >> c) & 0xFF) * alpha + static_cast<int32_t>((n >> c) & 0xFF) * (255 - alpha) + 127) /
        255;
    out |= static_cast<uint32_t>(v) << c;
  }
  return out;
}

class GpuDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousResponder_ = UiResponderSet(&responder_);
    ASSERT_TRUE(DisplayInit(0, 1));
    ASSERT_TRUE(gDirect3D) << "no GL context";
  }
  void TearDown() override {
    DisplayShutdown();
    DisplayModeOverride(0, 0);
    gD3DFullScreen = 0;
    gD3DFullScreenApplied = 0;
    UiResponderSet(previousResponder_);
  }
  // A windowed device of the game size.
  void DeviceMake(int32_t width, int32_t height) {
    ASSERT_TRUE(D3DDeviceCreate(kTestDisplayWindow, width, height, false, false, false));
    ASSERT_TRUE(Direct3DActive());
  }
  // One frame: the new frame, and the mask layer over it as the frame thread
  // draws it during a transition.
  static void MaskLayerOverFrame(Image& next, GraphicLayer& mask) {
    ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
    ASSERT_TRUE(ImageTilesEnsure(next));
    ASSERT_TRUE(ImageDrawTiles(next, 0, 0, 0, nullptr, kTileFilterPoint));
    TransitionMaskLayerDrawD3D(mask);
    ASSERT_TRUE(D3DPresent());
  }
  // The pixels of the presented w x h frame that are not what MaskLayerOver
  // gives for the old and new words and mask values at (x, y) and the mask
  // layer's transmittance: exactly for rule mode 1, else within one step.
  template <class Old, class New, class Mask>
  static int MaskLayerFrameWrong(int32_t w, int32_t h, Old old, New next, Mask mask, double transmittance,
                                 int32_t ruleMode) {
    const int32_t a = static_cast<int32_t>(TileDiffuse(static_cast<float>(transmittance)) >> 24);
    int wrong = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        wrong +=
            !Near(Frame(x, y), MaskLayerOver(old(x, y), next(x, y), mask(x, y), a, ruleMode), ruleMode == 1 ? 0 : 1);
    return wrong;
  }
  // The presented frame's word at (x, y), y counted from the top.
  static uint32_t Frame(int32_t x, int32_t y) {
    return gPresentedFrame.colourPixels()[gPresentedFrame.WordIndex(x, y)];
  }
  static int Channel(uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xFF); }
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
      if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
    return true;
  }

  ScriptedUiResponder responder_;
  UiResponder* previousResponder_ = nullptr;
};

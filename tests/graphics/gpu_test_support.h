// A display device in drawing mode 1 on the off-screen GL renderer, for the
// tests of the device, its tiles and its composition.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/display_device.h"
#include "platform/window/ui_responder.h"

// No window exists: the frame is presented to a handle the window system
// does not know, which it ignores; the tests read gPresentedFrame.
constexpr WindowHandle kTestDisplayWindow = 0x7777;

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

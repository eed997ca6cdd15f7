// The game window drawn through the display device on the real window
// system: its screen update composes the layers on the device and presents
// the frame it reads back; full screen re-makes the device at the next
// update; a re-creation whose pixel programs fail leaves its box to the
// window and the screen updates go on in the ordinary mode.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "graphics/graphic_layer.h"
#include "platform/gpu/gpu.h"
#include "shell/screen_lock.h"
#include "tests/graphics/device_window_fixture.h"

namespace {

class WindowDeviceTest : public DeviceWindowTest {
 protected:
  void SetUp() override {
    DeviceWindowTest::SetUp();
    if (HasFatalFailure()) return;
    std::lock_guard lock(gScreenLock);
    GraphicLayer* layer = GraphicLayerCreate(*gGameWindow->layerList, 10);
    ASSERT_TRUE(ImageCreate(layer->image, 16, 16, 32));
    ImageFill(layer->image, 0x00FF0000);
    layer->image.kind = kImageOpaque;
    layer->x = 8;
    layer->y = 4;
    layer->visible = 1;
  }
  void TearDown() override {
    GpuProgramsFailForce(false);
    DeviceWindowTest::TearDown();
  }
  static uint32_t Composed(int32_t x, int32_t y) {
    const Image& image = gGameWindow->composition;
    return image.colourPixels()[image.WordIndex(x, y)] & 0xFFFFFF;
  }
};

TEST_F(WindowDeviceTest, FramesComeFromTheDeviceAndFullScreenRemakesIt) {
  ASSERT_TRUE(EngineWindowScreenUpdateLocked(*gGameWindow));
  EXPECT_EQ(Shown(8, 4), 0xFF0000u);
  EXPECT_EQ(Shown(23, 19), 0xFF0000u);
  EXPECT_EQ(Shown(24, 4), 0u);  // the device's black, not the window's first white
  EXPECT_EQ(Composed(8, 4), 0xFFFFFFu) << "nothing is composed in software";

  // Full screen is wanted at once and made by the next update.
  EngineWindowFullScreenSet(*gGameWindow, true);
  EXPECT_EQ(gD3DFullScreen, 1);
  EXPECT_EQ(gD3DFullScreenApplied, 0);
  ASSERT_TRUE(EngineWindowScreenUpdateLocked(*gGameWindow));
  EXPECT_EQ(gD3DFullScreenApplied, 1);
  EXPECT_FALSE(gPresentParameters.windowed);
  EXPECT_TRUE(Direct3DActive());
  EXPECT_EQ(Shown(8, 4), 0xFF0000u);
  EngineWindowFullScreenSet(*gGameWindow, false);
  ASSERT_TRUE(EngineWindowScreenUpdateLocked(*gGameWindow));
  EXPECT_TRUE(gPresentParameters.windowed);
  EXPECT_EQ(responder_.BoxCount(), 0u);
}

// The re-creation runs inside the screen update, under the screen lock: the
// box is the window's to show, after the update, and the next updates take
// the ordinary path.
TEST_F(WindowDeviceTest, FailedRecreationLeavesItsBoxToTheWindow) {
  GpuProgramsFailForce(true);
  EngineWindowFullScreenSet(*gGameWindow, true);
  ASSERT_TRUE(EngineWindowScreenUpdateLocked(*gGameWindow));
  EXPECT_FALSE(Direct3DActive());
  EXPECT_EQ(gD3DFullScreen, 0) << "the next update tries the windowed device again";
  EXPECT_EQ(responder_.BoxCount(), 0u);
  WindowMessagesProcess();
  ASSERT_EQ(responder_.BoxCount(), 1u);
  EXPECT_EQ(responder_.Boxes()[0].caption, "Direct3D DeviceCreateError");
  EXPECT_EQ(responder_.Boxes()[0].text, "PixelShader Not Found\n\nThe graphic mode is made the ordinary mode.");

  std::lock_guard lock(gScreenLock);
  DirtyRectAll(*gGameWindow->layerList);
  ASSERT_TRUE(EngineWindowScreenUpdate(*gGameWindow));
  EXPECT_EQ(Composed(8, 4), 0xFF0000u);
  EXPECT_EQ(Composed(24, 4), 0xFFFFFFu);
}

// The frame thread draws every frame through the device while the device
// draws: a change of a layer made on this thread shows after a frame wait.
TEST_F(WindowDeviceTest, FrameThreadDrawsThroughTheDevice) {
  ASSERT_TRUE(FrameThreadStart());
  GraphicLayer* layer = GraphicLayerFind(*gGameWindow->layerList, 10);
  ASSERT_NE(layer, nullptr);
  for (uint32_t colour : {0x0000FF00u, 0x000000FFu, 0x00808080u}) {
    {
      std::lock_guard lock(gScreenLock);
      ImageFill(layer->image, colour);  // no dirty rectangle: the device redraws every frame
    }
    // Each wait is bounded by a frame's interval; a loaded machine may take more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Shown(12, 8) != colour && std::chrono::steady_clock::now() < deadline) FrameWait();
    EXPECT_EQ(Shown(12, 8), colour);
  }
}

}  // namespace

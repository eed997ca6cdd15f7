// A dither dissolve in drawing mode 1 on the real window system: the frame
// thread draws the new frame with the mask layer over it, so the old picture
// gives way class by class, and the last frame is the new picture alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/graphic_layer.h"
#include "graphics/screen_transition.h"
#include "shell/screen_lock.h"
#include "tests/graphics/device_window_fixture.h"

namespace {

using TransitionDeviceTest = DeviceWindowTest;

TEST_F(TransitionDeviceTest, DitherThroughTheDeviceRevealsClassesThenTheNewFrame) {
  if (!WindowGraphicsCurrent().Direct3DReady()) GTEST_SKIP() << "the display device does not draw the windows here";
  GraphicLayer* layer = nullptr;
  {
    std::lock_guard lock(gScreenLock);
    layer = GraphicLayerCreate(*gGameWindow->layerList, 10);
    ASSERT_TRUE(ImageCreate(layer->image, kWidth, kHeight, 32));
    ImageFill(layer->image, 0x00FF0000);
    layer->visible = 1;
    DirtyRectAll(*gGameWindow->layerList);
  }
  ASSERT_TRUE(FrameThreadStart());
  FrameWait();
  FrameWait();
  ASSERT_EQ(Shown(8, 7), 0xFF0000u);
  {
    std::lock_guard lock(gScreenLock);
    gGameWindow->drawingStopped = 1;
    ImageFill(layer->image, 0x000000FF);
    ImageChanged(layer->image);
  }
  // Pixel (8, 7) is of class 15, which goes at the third step; (10, 6) of
  // class 1, which goes only with the mask layer.
  std::atomic<bool> running{true};
  std::atomic<int> halfway{0};
  std::thread sampler([&] {
    while (running) {
      if (Shown(8, 7) == 0x0000FFu && Shown(10, 6) == 0xFF0000u) ++halfway;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  EXPECT_TRUE(ScreenTransition(*gGameWindow, 1, 50, nullptr));
  running = false;
  sampler.join();
  EXPECT_GT(halfway.load(), 0);
  FrameWait();
  EXPECT_EQ(Shown(8, 7), 0x0000FFu);
  EXPECT_EQ(Shown(10, 6), 0x0000FFu);
  EXPECT_EQ(gGameWindow->layerList->maskLayer, nullptr);
}

}  // namespace

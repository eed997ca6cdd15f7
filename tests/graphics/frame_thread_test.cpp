// The frame thread against the game window: start and stop, FrameWait, and
// layer edits of this thread while frames are drawn.
#include "graphics/frame_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "graphics/graphic_layer.h"
#include "graphics/window_layers.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

// Runs the real frame thread on a game window object for which no system window is requested. The
// fixture creates the settings, the layer graphics and the window object in that order, and stops
// the thread before it takes them down again, so no frame runs on destroyed objects. The thread
// shares the window's layers and composition picture with the tests, which fill layers under
// gScreenLock, release it and then call FrameWait to let a frame go by.
class FrameThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    LayerWindowGraphicsInstall();
    GameWindowObjectCreate();
    ASSERT_NE(gGameWindow->layerList, nullptr);
  }
  void TearDown() override {
    // Two of the tests have already stopped the thread by now, so a second stop has to be
    // accepted.
    FrameThreadStop();
    GameWindowObjectDestroy();
    LayerWindowGraphicsUninstall();
    AppSettingsDestroy();
  }
  static int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }
};

TEST_F(FrameThreadTest, StartsAndStopsWithinASecond) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(FrameThreadStart());
  const uint32_t counted = gFrameThread.frameCounter.load();
  FrameWait();
  FrameWait();
  EXPECT_GT(gFrameThread.frameCounter.load(), counted);
  FrameThreadStop();
  EXPECT_TRUE(WorkerThreadEnded(gFrameThread));
  EXPECT_LT(MsSince(start), 1000);

  // Without the thread the wait gives up after one interval.
  const auto waited = std::chrono::steady_clock::now();
  FrameWait();
  // The lower bound shows that the call really waits, the upper one that it does not hang when no
  // frame comes.
  EXPECT_GE(MsSince(waited), 15);
  EXPECT_LT(MsSince(waited), 500);
}

TEST_F(FrameThreadTest, FrameWaitReturnsAfterAFrameWithTheChange) {
  GraphicLayer* layer = nullptr;
  Image& composition = gGameWindow->composition;
  {
    std::lock_guard lock(gScreenLock);
    ASSERT_TRUE(ImageCreate(composition, 8, 8, 32));
    layer = GraphicLayerCreate(*gGameWindow->layerList, 1);
    ASSERT_TRUE(ImageCreate(layer->image, 8, 8, 32));
    layer->visible = 1;
  }
  ASSERT_TRUE(FrameThreadStart());
  // Every round uses a new colour, so a frame composed before the change would show the previous
  // number and fail.
  for (uint32_t colour = 1; colour <= 30; ++colour) {
    {
      std::lock_guard lock(gScreenLock);
      ImageFill(layer->image, colour);
      DirtyRectAll(*gGameWindow->layerList);
    }
    // The block above has ended, so the lock is free while the frame thread works on the layers.
    FrameWait();
    std::lock_guard lock(gScreenLock);
    EXPECT_EQ(composition.colourPixels()[composition.WordIndex(3, 3)], colour);
  }
}

// Game-thread edits of the layers while the frame thread animates and
// composes (a race here shows under the thread sanitizer).
TEST_F(FrameThreadTest, LayerEditsAgainstFrames) {
  ASSERT_TRUE(FrameThreadStart());
  GraphicLayerList& list = *gGameWindow->layerList;
  for (int i = 0; i < 40; ++i) {
    {
      std::lock_guard lock(gScreenLock);
      // Five numbers over 40 rounds: round 5 creates layer 0 again while the one from round 0
      // still exists, so creation over a live layer is covered too.
      GraphicLayer* layer = GraphicLayerCreate(list, i % 5);
      ImageCreate(layer->image, 16, 16, 32);
      layer->visible = 1;
      // These values keep the layer moving, so the thread has animation to do on it between the
      // edits.
      layer->transmittanceVelocity = 0.5;
      layer->transmittanceTarget = 1000;
      layer->rotationMotion = 2;
      layer->rotationVelocity = 1;
      DirtyRectAll(list);
    }
    if (i % 3 == 0) FrameWait();
    if (i % 4 == 3) GraphicLayerDelete(list, i % 5);
  }
  FrameWait();
  FrameThreadStop();
  // Cleared only after the thread has stopped, when no frame can be using the layers.
  GraphicLayerListClear(list);
  EXPECT_TRUE(WorkerThreadEnded(gFrameThread));
}

}  // namespace

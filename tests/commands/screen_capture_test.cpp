// The wait for the display device's capture against the real frame thread on
// the real clock: served by a frame drawn at once rather than at the end of
// the thread's interval, and bounded, at the thread's own pace, when the
// device does not capture.
#include "commands/screen_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "graphics/display_state.h"
#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/window_layers.h"
#include "platform/system/clock.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

// A display device whose frames draw nothing and capture when asked (or never).
class CapturingDevice : public LayerWindowGraphics {
 public:
  bool captures = true;
  bool Direct3DReady() override { return true; }
  bool SceneBegin(EngineWindow&) override { return true; }
  void ComposeDirect3D(EngineWindow&, const WindowRect&) override {}
  void CaptureIfRequested(EngineWindow& window) override {
    std::lock_guard lock(gScreenLock);
    if (captures && window.layerList->captureRequest) window.layerList->captureRequest = 0;
  }
  void Present() override {}
  void DeviceFollowFullScreen() override {}
};

class ScreenCaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    ClockUseReal();
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    GameWindowObjectCreate();
    ASSERT_NE(gGameWindow->layerList, nullptr);
    gDirect3DActive = true;  // every frame is drawn, as with the device
  }
  void TearDown() override {
    FrameThreadStop();
    gFrameThread.interval = kFrameInterval;
    gDirect3DActive = false;
    if (before_) WindowGraphicsSet(before_);
    GameWindowObjectDestroy();
    AppSettingsDestroy();
  }
  // The device draws the frames from now on; it outlives the frame thread.
  void Use(bool captures) {
    device_.captures = captures;
    before_ = WindowGraphicsSet(&device_);
  }
  static int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  CapturingDevice device_;
  WindowGraphics* before_ = nullptr;
};

// Just after a frame, with 400 ms to the next one, the capture still comes
// within a frame of the request.
TEST_F(ScreenCaptureTest, CaptureIsServedWithoutWaitingForTheInterval) {
  Use(true);
  gFrameThread.interval = 400;
  ASSERT_TRUE(FrameThreadStart());
  for (int i = 0; i < 3; ++i) {
    FrameWait();
    const auto start = std::chrono::steady_clock::now();
    ScreenCaptureWait(*gGameWindow, *gGameWindow->layerList);
    EXPECT_LT(MsSince(start), 200);
    std::lock_guard lock(gScreenLock);
    EXPECT_EQ(gGameWindow->layerList->captureRequest, 0);
  }
}

// A device that draws frames but never captures: the wait ends after 500 ms,
// and the frames meanwhile come at the thread's interval, not back to back.
TEST_F(ScreenCaptureTest, WaitForACaptureThatNeverComesIsBounded) {
  Use(false);
  ASSERT_TRUE(FrameThreadStart());
  FrameWait();
  const uint32_t framesBefore = gFrameThread.frameCounter.load();
  const auto start = std::chrono::steady_clock::now();
  ScreenCaptureWait(*gGameWindow, *gGameWindow->layerList);
  const int64_t waited = MsSince(start);
  EXPECT_GE(waited, 490);
  EXPECT_LT(waited, 3000);
  EXPECT_LE(gFrameThread.frameCounter.load() - framesBefore, static_cast<uint32_t>(waited / kFrameInterval) + 3);
  std::lock_guard lock(gScreenLock);
  EXPECT_EQ(gGameWindow->layerList->captureRequest, 1);
  gGameWindow->layerList->captureRequest = 0;
}

}  // namespace

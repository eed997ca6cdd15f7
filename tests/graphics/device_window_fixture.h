// The game window of 64 x 48 on the real window system, drawn through the
// display device in drawing mode 1 (the GPU renderer off screen), for the
// tests of what the device draws into the window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/display_device.h"
#include "graphics/frame_thread.h"
#include "graphics/window_layers.h"
#include "platform/window/ui_responder.h"
#include "platform/window/window.h"
#include "shell/app_settings.h"
#include "shell/app_window.h"
#include "shell/engine_window.h"
#include "shell/game_window.h"

class DeviceWindowTest : public testing::Test {
 protected:
  static constexpr int32_t kWidth = 64, kHeight = 48;

  void SetUp() override {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    gAppSettings->gAppWindow = AppWindowCreate();
    scope_ = std::make_unique<ScopedUiResponder>(&responder_);
    ASSERT_TRUE(DisplayInit(gAppSettings->gAppWindow, 1));
    ASSERT_TRUE(gDirect3D) << "no GL context";
    LayerWindowGraphicsInstall();
    GameWindowObjectCreate();
    gGameWindow->clientWidth = kWidth;
    gGameWindow->clientHeight = kHeight;
    EngineWindowCreateRequest(*gGameWindow);
    ASSERT_NE(gGameWindow->window.load(), 0u);
    EngineWindowShow(*gGameWindow, true);
    ASSERT_TRUE(D3DDeviceCreate(gGameWindow->window, kWidth, kHeight, false, false, false));
    ASSERT_TRUE(Direct3DActive());
  }
  void TearDown() override {
    FrameThreadStop();
    GameWindowObjectDestroy();
    WindowMessagesProcess();
    LayerWindowGraphicsUninstall();
    DisplayShutdown();
    gD3DFullScreen = 0;
    gD3DFullScreenApplied = 0;
    scope_.reset();
    AppSettingsDestroy();
  }
  // What the window shows at (x, y) from the top.
  static uint32_t Shown(int32_t x, int32_t y) {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!WindowPresentBufferCopy(gGameWindow->window, pixels, width, height) || x >= width || y >= height) return 1;
    return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
  }

  ScriptedUiResponder responder_;
  std::unique_ptr<ScopedUiResponder> scope_;
};

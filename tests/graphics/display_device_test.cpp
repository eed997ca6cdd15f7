#include "graphics/display_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/display_state.h"
#include "platform/gpu/gpu.h"
#include "tests/graphics/gpu_test_support.h"

namespace {

// A texture of 32 x 32 texels, each word naming its own place.
uint32_t NumberedTexture() {
  std::vector<uint32_t> texels(32 * 32);
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | (i + 1);
  const uint32_t texture = GpuTextureCreate(32, 32);
  GpuTextureUpload(texture, 0, 0, 32, 32, texels.data());
  return texture;
}

void QuadDraw(uint32_t texture, float x, float y, float w, float h) {
  GpuDrawState state;
  state.texture = texture;
  state.textureWidth = state.textureHeight = 32;
  std::copy(gSceneViewProjection.m, gSceneViewProjection.m + 16, state.matrix);
  const uint32_t white = 0xFFFFFFFF;
  const GpuVertex quad[4] = {{x, y, 0, white, 0, 0, 0, 0},
                             {x + w, y, 0, white, w / 32, 0, 0, 0},
                             {x, y + h, 0, white, 0, h / 32, 0, 0},
                             {x + w, y + h, 0, white, w / 32, h / 32, 0, 0}};
  GpuDrawQuads(state, quad, 4);
}

using DisplayDeviceTest = GpuDisplayTest;

// The camera maps game pixels to back-buffer pixels one to one: a quad at
// (0, 0) covers row 0 and column 0, and point sampling gives texel i at pixel
// i, wherever the tile stands.
TEST_F(DisplayDeviceTest, CameraMapsTexelPerPixel) {
  DeviceMake(640, 480);
  EXPECT_TRUE(gDirect3DActive);
  for (const auto& [px, py] : {std::pair{0, 0}, {96, 64}, {608, 448}}) {
    ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
    const uint32_t texture = NumberedTexture();
    QuadDraw(texture, static_cast<float>(px), static_cast<float>(py), 32, 32);
    GpuTextureRelease(texture);
    ASSERT_TRUE(D3DPresent());
    ASSERT_EQ(gPresentedFrame.width, 640);
    int mismatches = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        mismatches += (Frame(px + x, py + y) & 0xFFFFFF) != static_cast<uint32_t>(y * 32 + x + 1);
    EXPECT_EQ(mismatches, 0) << "tile at " << px << ", " << py;
    // Nothing spills beyond the quad.
    if (px > 0) {
      EXPECT_EQ(Frame(px - 1, py) & 0xFFFFFF, 0u);
    }
    if (px + 32 < 640) {
      EXPECT_EQ(Frame(px + 32, py + 31) & 0xFFFFFF, 0u);
    }
  }
}

// Full screen keeping the desktop's resolution: the back buffer is the
// desktop's size and the game keeps its shape, filling the height.
TEST_F(DisplayDeviceTest, KeepResolutionBands) {
  struct Case {
    int32_t desktopWidth, desktopHeight;
    int32_t firstLit;  // first back-buffer column the game covers
  };
  for (const Case c : {Case{1920, 1080, 240}, Case{1280, 1024, 0}}) {
    DisplayModeOverride(c.desktopWidth, c.desktopHeight);
    ASSERT_TRUE(D3DDeviceCreate(kTestDisplayWindow, 640, 480, true, false, true));
    gD3DFullScreen = 1;
    EXPECT_EQ(gFullScreenDesktopWidth, c.desktopWidth);
    EXPECT_EQ(gPresentParameters.backBufferWidth, c.desktopWidth);
    ASSERT_TRUE(D3DSceneBegin(0, 0, 0));
    std::vector<uint32_t> white(32 * 32, 0xFFFFFFFF);
    const uint32_t texture = GpuTextureCreate(32, 32);
    GpuTextureUpload(texture, 0, 0, 32, 32, white.data());
    for (int y = 0; y < 480; y += 32)
      for (int x = 0; x < 640; x += 32) QuadDraw(texture, static_cast<float>(x), static_cast<float>(y), 32, 32);
    GpuTextureRelease(texture);
    ASSERT_TRUE(D3DPresent());
    ASSERT_EQ(gPresentedFrame.width, c.desktopWidth);
    const int32_t middle = c.desktopHeight / 2;
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < c.desktopWidth; ++x) {
      if ((Frame(x, middle) & 0xFFFFFF) == 0xFFFFFF) {
        if (first < 0) first = x;
        last = x;
      }
    }
    EXPECT_NEAR(first, c.firstLit, 2) << c.desktopWidth;
    EXPECT_NEAR(last, c.desktopWidth - 1 - c.firstLit, 2) << c.desktopWidth;
    // The window maps the mouse through the game screen's place in the frame:
    // 640 x 480 scaled by the height, centred (on the narrower desktop its
    // sides stand beyond the frame's).
    const D3DArea area = D3DGameAreaInBackBuffer(c.desktopWidth, c.desktopHeight);
    const double scale = c.desktopHeight / 480.5;
    EXPECT_NEAR(area.left, (c.desktopWidth - 640 * scale) / 2, 1) << c.desktopWidth;
    EXPECT_NEAR(area.right - area.left, 640 * scale, 1);
    EXPECT_NEAR(area.top, 0, 1);
    EXPECT_NEAR(area.bottom, 480 * scale, 1);
    if (c.firstLit > 0) {
      EXPECT_NEAR(area.left, first, 2);
      EXPECT_NEAR(area.right, last + 1, 2);
    }
    // The game fills the height (the view spans half a game pixel more than
    // the game, which leaves the last row or two of the desktop black).
    EXPECT_EQ(Frame(c.desktopWidth / 2, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Frame(c.desktopWidth / 2, c.desktopHeight - 3) & 0xFFFFFF, 0xFFFFFFu);
    D3DResourcesRelease();
  }
}

// Programs that cannot be made: the box, and the whole run in the ordinary mode.
TEST_F(DisplayDeviceTest, NoProgramsFallsBackToTheOrdinaryMode) {
  GpuProgramsFailForce(true);
  EXPECT_FALSE(D3DDeviceCreate(kTestDisplayWindow, 640, 480, false, false, false));
  GpuProgramsFailForce(false);
  EXPECT_FALSE(Direct3DActive());
  EXPECT_FALSE(gDirect3DActive);
  EXPECT_TRUE(gDirect3D);  // kept until shut-down
  ASSERT_EQ(responder_.BoxCount(), 1u);
  const MessageBoxRequest box = responder_.Boxes()[0];
  EXPECT_EQ(box.text, "PixelShader Not Found\n\nThe graphic mode is made the ordinary mode.");
  EXPECT_EQ(box.caption, "Direct3D DeviceCreateError");
  EXPECT_EQ(box.flags & 0xF0, MB_ICONEXCLAMATION);
  EXPECT_EQ(box.owner, kTestDisplayWindow);
  // The scene does nothing, and full screen takes the ordinary route.
  EXPECT_FALSE(D3DSceneBegin(0, 0, 0));
  EXPECT_TRUE(DisplayFullScreenEnter(kTestDisplayWindow, 640, 480));
  EXPECT_EQ(gD3DFullScreen, 0);
}

// Full screen is applied by the next screen update's re-creation; when that
// fails the wanted state turns back, so the update after tries the old state.
TEST_F(DisplayDeviceTest, FullScreenSwitchAppliesAtTheNextUpdate) {
  DeviceMake(640, 480);
  ASSERT_TRUE(DisplayFullScreenEnter(kTestDisplayWindow, 640, 480));
  EXPECT_EQ(gD3DFullScreen, 1);
  EXPECT_TRUE(gPresentParameters.windowed);  // nothing changed yet
  ASSERT_TRUE(D3DDeviceRecreateOnModeChange());
  EXPECT_FALSE(gPresentParameters.windowed);
  EXPECT_EQ(gD3DFullScreenApplied, 1);
  EXPECT_TRUE(Direct3DActive());

  ASSERT_TRUE(DisplayFullScreenLeave(kTestDisplayWindow));
  GpuProgramsFailForce(true);
  ASSERT_TRUE(D3DDeviceRecreateOnModeChange());
  GpuProgramsFailForce(false);
  EXPECT_FALSE(Direct3DActive());
  EXPECT_EQ(gD3DFullScreen, 1);  // turned back
  EXPECT_EQ(gD3DFullScreenApplied, 0);
  ASSERT_TRUE(D3DDeviceRecreateOnModeChange());
  EXPECT_TRUE(Direct3DActive());
  EXPECT_FALSE(gPresentParameters.windowed);
}

TEST_F(DisplayDeviceTest, SceneNeedsAWindowAndADevice) {
  EXPECT_FALSE(D3DSceneBegin(0, 0, 0));  // no device yet
  DeviceMake(64, 48);
  gDisplayWindow = 0;
  EXPECT_FALSE(D3DSceneBegin(0, 0, 0));
  EXPECT_FALSE(D3DDeviceRecreateOnModeChange());
}

}  // namespace

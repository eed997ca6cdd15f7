// Cross-fades on the real clock while the frame thread animates snow: flakes
// spawn and are deleted under the screen lock while the fade composes the
// new frame (and, with drawing held apart from the particles, the old one)
// again at every level. A race here shows under the thread sanitizer.
#include <gtest/gtest.h>

#include <mutex>

#include "graphics/frame_thread.h"
#include "graphics/graphic_layer.h"
#include "graphics/particle_state.h"
#include "graphics/rule_transition.h"
#include "graphics/screen_quake.h"
#include "graphics/screen_transition.h"
#include "graphics/window_layers.h"
#include "shell/app_settings.h"
#include "shell/game_window.h"
#include "shell/screen_lock.h"

namespace {

constexpr int32_t kW = 64, kH = 48;

class TransitionThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    AppSettingsCreate();
    AppSettingsInit(*gAppSettings, 0);
    LayerWindowGraphicsInstall();
    GameWindowObjectCreate();
    GameWindow& window = *gGameWindow;
    window.clientWidth = kW;
    window.clientHeight = kH;
    std::lock_guard lock(gScreenLock);
    for (Image* image : {&window.backBuffer, &window.composition, &window.held}) {
      ASSERT_TRUE(ImageCreate(*image, kW, kH, 32));
      ImageFill(*image, 0x00102030);
    }
    GraphicLayer* background = GraphicLayerCreate(*window.layerList, 0);
    ASSERT_TRUE(ImageCreate(background->image, kW, kH, 32));
    ImageFill(background->image, 0x00C0A080);
    background->visible = 1;
    snow_ = GraphicLayerCreate(*window.layerList, 40);
    snow_->visible = 1;
    ASSERT_TRUE(GraphicLayerWorkImagePrepare(*snow_, kW, kH));
    ASSERT_TRUE(ImageCreate(gParticleImage, 4, 4, 32));
    ImageFill(gParticleImage, 0x00FFFFFF);
    FrameTable& table = gParticleImage.frameTable;
    table.items = {FrameItem{0, 0, 4, 4, 0, 0, 0, 0}};
    table.itemCount = 1;
    table.sequenceCount = 1;
    table.sequenceStarts = {0};
    table.sequenceLengths = {1};
    gParticleLayers.fill(-1);
    gParticleLayers[0] = 40;
    gParticleArea = {0, 0, kW, 6};  // flakes leave it within about 120 ms
    gParticleInterval = 1;
    gParticleCountdown = 1;
    gParticleMoveEvery = 0;
    gParticleWind = 0;
    gParticleKind = kParticleSnow;
  }
  void TearDown() override {
    FrameThreadStop();
    {
      std::lock_guard lock(gScreenLock);
      gParticleKind = kParticleNone;
      gParticleLayers.fill(-1);
      FrameTableRelease(gParticleImage.frameTable);
      ImageClear(gParticleImage);
    }
    GameWindowObjectDestroy();
    LayerWindowGraphicsUninstall();
    AppSettingsDestroy();
  }
  GraphicLayer* snow_ = nullptr;
};

TEST_F(TransitionThreadTest, CrossFadesWhileSnowFalls) {
  ASSERT_TRUE(FrameThreadStart());
  const uint32_t framesBefore = gFrameThread.frameCounter.load();
  int32_t mostFlakes = 0;
  for (auto [waitType, mode] : {std::pair{0, 2}, std::pair{0, 1}, std::pair{2, 2}}) {
    gAppSettings->TransitionWaitType = waitType;
    gAppSettings->gTransitionMode = mode;
    gGameWindow->drawingStopped = 1;
    EXPECT_TRUE(ScreenTransition(*gGameWindow, 2, waitType == 0 ? 40 : 300, nullptr));
    EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
    std::lock_guard lock(gScreenLock);
    mostFlakes = std::max(mostFlakes, snow_->slotCount);
  }
  EXPECT_GT(gFrameThread.frameCounter.load() - framesBefore, 10u);
  EXPECT_GT(mostFlakes, 0);
  // The last frame is the background with the snow over it.
  std::lock_guard lock(gScreenLock);
  const Image& back = gGameWindow->backBuffer;
  EXPECT_EQ(back.colourPixels()[back.WordIndex(kW / 2, kH - 1)], 0x00C0A080u);
}

// Rule transitions recompose the new frame at every drawn step while the
// snow falls; shakes compose before and after.
TEST_F(TransitionThreadTest, RuleTransitionsAndShakesWhileSnowFalls) {
  Image rule;
  ASSERT_TRUE(ImageCreate(rule, kW / 2, kH, 32));  // the right half reads as black
  for (int32_t x = 0; x < kW / 2; ++x)
    for (int32_t y = 0; y < kH; ++y)
      rule.colourPixels()[rule.WordIndex(x, y)] = static_cast<uint32_t>(x * 8) * 0x010101u;
  ASSERT_TRUE(FrameThreadStart());
  const uint32_t framesBefore = gFrameThread.frameCounter.load();
  for (int32_t type : {1, 2}) {
    gGameWindow->drawingStopped = 1;
    EXPECT_TRUE(ScreenUserTransition(*gGameWindow, type, rule, 300, nullptr));
    EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
  }
  EXPECT_TRUE(ScreenQuake(*gGameWindow, 6, 20, 5));
  EXPECT_EQ(gGameWindow->drawingStopped.load(), 0);
  EXPECT_GT(gFrameThread.frameCounter.load() - framesBefore, 10u);
}

}  // namespace

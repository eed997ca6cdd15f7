// The animation step with fixed frame times: scrolls, motions, particle
// spawns and drift.
#include "graphics/layer_animate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "graphics/particle_state.h"
#include "shell/random.h"

namespace {

GraphicLayer* ShownLayer(GraphicLayerList& list, int32_t number) {
  GraphicLayer* layer = GraphicLayerCreate(list, number);
  layer->visible = 1;
  return layer;
}

TEST(LayerAnimateTest, Scrolls) {
  struct Case {
    int32_t state;
    uint8_t visible;
    double x, velocity;
    uint32_t elapsed;
    int32_t maxX;
    double expectedX;
    int32_t expectedState;
  } cases[] = {
      {1, 1, 90, 0.5, 30, 100, 100, 0},    // stops at the bound
      {1, 1, 90, 0.5, 10, 100, 95, 1},     // inside: goes on
      {2, 1, 640, 0.5, 10, 640, 5, 2},     // 645 wraps to 5
      {2, 1, 3, -0.5, 10, 640, 638, 2},    // -2 wraps to 638
      {1, 0, 90, 0.5, 30, 100, 90, 1},     // a hidden layer stays
  };
  for (const Case& c : cases) {
    GraphicLayerList list;
    GraphicLayer* layer = ShownLayer(list, 1);
    layer->visible = c.visible;
    layer->scrollState = c.state;
    layer->x = c.x;
    layer->scrollVelocityX = c.velocity;
    layer->scrollMaxX = c.maxX;
    layer->scrollMaxY = 480;
    // Emptied right before the step, so that whatever it holds afterwards comes from that one
    // call.
    list.dirty = {};
    const bool moved = GraphicLayerListAnimate(list, c.elapsed);
    EXPECT_EQ(layer->x, c.expectedX) << c.x << " state " << c.state;
    EXPECT_EQ(layer->scrollState, c.expectedState) << c.x;
    EXPECT_EQ(moved, c.visible == 1) << c.x;
    EXPECT_EQ(list.dirty.Empty(), c.visible == 0) << c.x;
  }
}

// Both motions run at 1.0 per ms, so a 16 ms frame adds 16 and neither target is a multiple of
// that. Rotation stands at 31 x 16 = 496, then 512 is cut back to 500. Transmittance reaches 62 x
// 16 = 992, then 1008 is cut back to 1000.
TEST(LayerAnimateTest, FadeAndRotationEndExactlyOnTheirTargets) {
  GraphicLayerList list;
  GraphicLayer* layer = ShownLayer(list, 1);
  layer->transmittanceVelocity = 1.0;
  layer->transmittanceTarget = 1000;
  layer->rotationMotion = 1;
  layer->rotationVelocity = 1.0;
  layer->rotationTarget = 500;
  uint32_t time = 0;
  for (; time < 496; time += 16) GraphicLayerListAnimate(list, 16);
  EXPECT_EQ(layer->rotationAngle, 496);
  EXPECT_EQ(layer->rotationMotion, 1);
  GraphicLayerListAnimate(list, 16);  // overshoots to 512
  time += 16;
  EXPECT_EQ(layer->rotationAngle, 500);
  EXPECT_EQ(layer->rotationMotion, 0);
  for (; time < 1000; time += 16) GraphicLayerListAnimate(list, 16);
  EXPECT_EQ(layer->transmittance, 1000);
  EXPECT_EQ(layer->transmittanceVelocity, 0.0);
  list.dirty = {};
  GraphicLayerListAnimate(list, 16);
  EXPECT_EQ(layer->transmittance, 1000);
  EXPECT_EQ(layer->rotationAngle, 500);
  EXPECT_TRUE(list.dirty.Empty()) << "nothing moves any more";
}

// Each frame takes 0.01 x 16 = 0.16 off the scale, so six frames give 1.04, still above the
// target. The seventh would give 0.88 and is held at 1.0, where scaling is switched off; the
// eighth checks that this state lasts.
TEST(LayerAnimateTest, ScaleMotionEndsAndTurnsScalingOffAtOne) {
  GraphicLayerList list;
  GraphicLayer* layer = ShownLayer(list, 1);
  layer->scaleOn = 1;
  layer->scaleX = layer->scaleY = 2.0;
  layer->scaleMotion = 1;
  layer->scaleVelocityX = layer->scaleVelocityY = -0.01;
  layer->scaleTargetX = layer->scaleTargetY = 1.0;
  for (int i = 0; i < 6; ++i) GraphicLayerListAnimate(list, 16);
  EXPECT_EQ(layer->scaleOn, 1);
  EXPECT_EQ(layer->scaleMotion, 1);
  for (int i = 0; i < 2; ++i) GraphicLayerListAnimate(list, 16);
  EXPECT_EQ(layer->scaleX, 1.0);
  EXPECT_EQ(layer->scaleMotion, 0);
  EXPECT_EQ(layer->scaleOn, 0);
}

class ParticleTest : public testing::Test {
 protected:
  // One frame in one sequence leaves the spawn code a single picture to choose, and the fixed seed
  // makes its random numbers repeat. The particle settings are globals and would otherwise carry
  // over from an earlier test.
  void SetUp() override {
    RandomSeed(1);
    ASSERT_TRUE(ImageCreate(gParticleImage, 4, 4, 32));
    FrameTable& table = gParticleImage.frameTable;
    table.items = {FrameItem{0, 0, 4, 4, 0, 0, 0, 0}};
    table.itemCount = 1;
    table.sequenceCount = 1;
    table.sequenceStarts = {0};
    table.sequenceLengths = {1};
    gParticleLayers.fill(-1);
    gParticleLayers[0] = 40;
    gParticleArea = {0, 0, 640, 480};
    gParticleMoveEvery = 0;
    gParticleWind = 0;
  }
  void TearDown() override {
    gParticleKind = kParticleNone;
    gParticleLayers.fill(-1);
    FrameTableRelease(gParticleImage.frameTable);
    ImageClear(gParticleImage);
  }
};

// Six frames make 96 ms and seven make 112 ms, hence the allowed gaps. In 70 x 16 = 1120 ms an
// interval of 100 gives 11 spawns if the remainder is carried over; restarting the countdown at
// each spawn would give one every seven frames, 10 in all.
TEST_F(ParticleTest, IntervalOfOneHundredSpawnsOnceInSixOrSevenFrames) {
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 40);
  gParticleKind = kParticleSnow;
  gParticleInterval = 100;
  gParticleCountdown = 100;
  int32_t lastSpawnFrame = -1, spawns = 0;
  for (int32_t frame = 0; frame < 70; ++frame) {
    const int32_t before = layer->slotCount;
    GraphicLayerListAnimate(list, 16);
    const int32_t added = layer->slotCount - before;
    ASSERT_LE(added, 1);
    if (added == 0) continue;
    if (lastSpawnFrame >= 0) {
      EXPECT_GE(frame - lastSpawnFrame, 6);
      EXPECT_LE(frame - lastSpawnFrame, 7);
    }
    lastSpawnFrame = frame;
    ++spawns;
  }
  EXPECT_EQ(spawns, 11);  // 1120 ms
  EXPECT_EQ(layer->visible, 1);
  for (int32_t i = 0; i < layer->slotCount; ++i) {
    const Sprite& flake = *layer->slots[static_cast<size_t>(i)];
    EXPECT_EQ(flake.velocityY, 0.05);
    EXPECT_TRUE(std::isfinite(flake.velocityX));
    EXPECT_GE(flake.x, 0);
    EXPECT_LT(flake.x, 640);
  }
}

// An interval of zero never uses up the elapsed time, so the cap on spawns per frame has to end
// the loop, and the countdown must still come out above zero. Equal left and right edges leave 10
// as the one possible x.
TEST_F(ParticleTest, IntervalZeroAndAZeroWidthAreaEnd) {
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 40);
  gParticleKind = kParticleSnow;
  gParticleInterval = 0;
  gParticleCountdown = 0;
  gParticleArea = {10, 0, 10, 480};
  // Drift over 100000 ms at 0.05 per ms would carry the flakes 5000 pixels down, far past the
  // area's bottom at 480.
  list.driftCountdown = 1;  // no drift in this frame
  GraphicLayerListAnimate(list, 100000);
  EXPECT_EQ(layer->slotCount, kParticleSpawnsPerFrameMax);
  for (int32_t i = 0; i < layer->slotCount; ++i) EXPECT_EQ(layer->slots[static_cast<size_t>(i)]->x, 10);
  EXPECT_GT(gParticleCountdown, 0);
}

// The first step drifts at once by 0.1 x 16 = 1.6. With the setting at 2 the next two frames are
// skipped, and the fourth makes up for them: 0.1 x 48 = 4.8 more gives 6.4, and the seventh frame
// gives 11.2.
TEST_F(ParticleTest, DriftEveryThirdFrameByThreeFramesTime) {
  GraphicLayerList list;
  GraphicLayer* layer = ShownLayer(list, 40);
  auto sprite = std::make_unique<Sprite>();
  ASSERT_TRUE(SpriteSetImage(*sprite, &gParticleImage, 0, 0, 0, 0, 1));
  sprite->velocityY = 0.1;
  Sprite* flake = GraphicLayerSpriteAdd(*layer, std::move(sprite));
  gParticleMoveEvery = 2;
  const double expected[] = {1.6, 1.6, 1.6, 6.4, 6.4, 6.4, 11.2};
  for (double y : expected) {
    GraphicLayerListAnimate(list, 16);
    EXPECT_NEAR(flake->exactY, y, 1e-9);
    EXPECT_EQ(flake->y, static_cast<int32_t>(flake->exactY));
  }
  // Past the bottom of the area the particle goes.
  gParticleArea.bottom = 5;
  // The next drift falls in the tenth frame, so it takes three more steps to reach one.
  for (int i = 0; i < 3; ++i) GraphicLayerListAnimate(list, 16);
  EXPECT_EQ(layer->slotCount, 0);
}

}  // namespace

// The snow and blossom commands run from scripts; the frame thread's
// animation is then stepped by the test, with the generator seeded, to see
// the particles spawn at their interval in their layers, fall, stop and go.
#include "commands/particle_commands.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "graphics/particle_state.h"
#include "platform/window/message_box.h"
#include "shell/random.h"
#include "tests/commands/layer_commands_fixture.h"

namespace {

using Layers = std::array<int32_t, kParticleLayerCount>;
constexpr Layers kNoLayers = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

class ParticleCommandsTest : public LayerCommandsTest {
 protected:
  void SetUp() override {
    LayerCommandsTest::SetUp();
    boxes_.Answer("File Access Error", IDIGNORE);
    // Three flakes of 8, 6 and 4 pixels, one sequence each.
    const FrameItem separator{};
    WritePicture("flake.qzg", QzgPicture(SolidBmp(24, 8, 0xFFFFFF), SolidBmp(24, 8, 0),
                                         {{0, 0, 8, 8, 0, 0, 0, 0},
                                          separator,
                                          {8, 0, 6, 6, 0, 0, 0, 0},
                                          separator,
                                          {16, 0, 4, 4, 0, 0, 0, 0}}));
    RandomSeed(7);
  }

  // The frame thread's animation, steps of ms each.
  void Frames(int32_t count, uint32_t ms = 16) {
    for (int32_t i = 0; i < count; ++i) GraphicLayerListAnimate(List(), ms);
  }
  // The particles of a layer.
  std::vector<const Sprite*> Particles(int32_t n) {
    std::vector<const Sprite*> out;
    std::lock_guard lock(gScreenLock);
    if (GraphicLayer* layer = Layer(n))
      for (int32_t i = 0; i < layer->slotCount; ++i)
        if (const Sprite* s = layer->slots[static_cast<size_t>(i)].get()) out.push_back(s);
    return out;
  }
};

TEST_F(ParticleCommandsTest, SnowStartsWithItsAreaIntervalAndUpToTenLayers) {
  RunOnGameThread("GraphicLoad(45, \"flake.qzg\")\n"
                  "SnowEffect(\"flake.qzg\", 120, 10, 5, 150, 100, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51)");
  EXPECT_EQ(gParticleKind.load(), kParticleSnow);
  EXPECT_EQ(gParticleArea, (WindowRect{10, 5, 150, 100}));
  EXPECT_EQ(gParticleInterval, 120);
  EXPECT_EQ(gParticleCountdown, 0);
  EXPECT_EQ(gParticleLayers, (Layers{40, 41, 42, 43, 44, 45, 46, 47, 48, 49}));
  EXPECT_EQ(gParticleImage.fileName.value_or(""), "flake.qzg");
  EXPECT_EQ(gParticleImage.frameTable.sequenceCount, 3);
  // Each listed layer exists (45 kept its picture); the eleventh and twelfth were not made.
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{40, 41, 42, 43, 44, 45, 46, 47, 48, 49}));
  EXPECT_EQ(Layer(45)->image.kind, kImageTransparent);
  // Snow needs no work images.
  EXPECT_EQ(Layer(40)->workImage.colourPixels(), nullptr);
}

TEST_F(ParticleCommandsTest, ShortArgumentListsStartNothing) {
  for (const char* call : {"SnowEffect(\"flake.qzg\")", "Snow(\"flake.qzg\", 100, 0, 0, 160, 120)",
                           "SakuraEffect(\"flake.qzg\")", "SakuraEffect(\"flake.qzg\", 100)"}) {
    SCOPED_TRACE(call);
    RunOnGameThread(call);
    EXPECT_EQ(gParticleKind.load(), kParticleNone);
    EXPECT_EQ(gParticleLayers, kNoLayers);
    EXPECT_TRUE(Numbers().empty());
    EXPECT_FALSE(gParticleImage.fileName.has_value());
  }
}

// Every 100 ms each particle layer gets one flake of its own sequence, across
// the area, falling slower in the later layers; the drift comes from the
// seeded generator. A long frame spawns what fell due in it at once.
TEST_F(ParticleCommandsTest, SnowSpawnsAtItsIntervalFromTheSeededGenerator) {
  RunOnGameThread("Snow(\"flake.qzg\", 100, 20, 0, 120, 120, 30, 31)");
  Frames(1);  // 16 ms: the first flakes
  Frames(18);  // 304 ms: three more
  EXPECT_EQ(Particles(30).size(), 4u);
  EXPECT_EQ(Particles(31).size(), 4u);
  Frames(1, 350);  // 654 ms: three or four at once
  EXPECT_EQ(Particles(30).size(), 7u);
  // What the generator drew, flake by flake: one per layer in each of the
  // first four frames that spawned, then three for layer 30 and three for 31.
  RandomSeed(7);
  std::vector<double> drifts[2];
  const auto draw = [&](int32_t j) {
    RandomNext();  // x
    const int32_t term = RandomNext() % 10 - 5;
    drifts[j].push_back(term != 0 ? 0.5 * (0.05 / (j + 1)) / term : 0.0);
  };
  for (int32_t round = 0; round < 4; ++round)
    for (int32_t j = 0; j < 2; ++j) draw(j);
  for (int32_t j = 0; j < 2; ++j)
    for (int32_t k = 0; k < 3; ++k) draw(j);
  for (int32_t j = 0; j < 2; ++j) {
    const std::vector<const Sprite*> flakes = Particles(30 + j);
    ASSERT_EQ(flakes.size(), 7u);
    for (size_t k = 0; k < flakes.size(); ++k) {
      EXPECT_DOUBLE_EQ(flakes[k]->velocityY, 0.05 / (j + 1));
      EXPECT_DOUBLE_EQ(flakes[k]->velocityX, drifts[j][k]) << j << " " << k;
      EXPECT_EQ(flakes[k]->width, j == 0 ? 8 : 6);
    }
  }
  EXPECT_EQ(Layer(30)->visible, 1);
}

// Without arguments snow stops spawning; the flakes falling fall out of the
// area and go, and the layers stay. Blossoms without arguments end at once
// and take their layers with them.
TEST_F(ParticleCommandsTest, StoppingSnowLetsTheFlakesFallOutAndStoppingBlossomsDeletesTheLayers) {
  RunOnGameThread("SnowEffect(\"flake.qzg\", 100, 0, 0, 160, 60, 30)");
  Frames(20);
  const size_t falling = Particles(30).size();
  EXPECT_EQ(falling, 4u);
  RunOnGameThread("SnowEffect()");
  EXPECT_EQ(gParticleKind.load(), kParticleNone);
  Frames(10);
  EXPECT_EQ(Particles(30).size(), falling);
  Frames(200);  // 0.05 px/ms: well past the bottom at 60
  EXPECT_TRUE(Particles(30).empty());
  EXPECT_EQ(Numbers(), std::vector<int32_t>{30});
  EXPECT_EQ(gParticleLayers[0], 30);

  RunOnGameThread("SakuraEffect(\"flake.qzg\", 50, 30, 31, 32)");
  EXPECT_EQ(gParticleKind.load(), kParticleBlossoms);
  EXPECT_EQ(gParticleArea, (WindowRect{0, 0, 160, 120}));
  EXPECT_EQ(gParticleLayers, (Layers{30, 31, 32, -1, -1, -1, -1, -1, -1, -1}));
  for (int32_t n : {30, 31, 32}) {
    ASSERT_NE(Layer(n), nullptr) << n;
    EXPECT_EQ(Layer(n)->workImage.width, 160);
    EXPECT_EQ(Layer(n)->workImage.height, 120);
  }
  Frames(4);
  ASSERT_EQ(Particles(32).size(), 2u);
  EXPECT_DOUBLE_EQ(Particles(32)[0]->velocityY, 0.8 / 5);
  EXPECT_GE(gParticleWind, -5);
  EXPECT_LE(gParticleWind, 5);
  RunOnGameThread("GraphicLoad(20, \"flake.qzg\")\nSakuraEffect()");
  EXPECT_EQ(gParticleKind.load(), kParticleNone);
  EXPECT_EQ(gParticleLayers, kNoLayers);
  EXPECT_EQ(Numbers(), std::vector<int32_t>{20});
}

// Blossoms drift only on the frames that move-every lets through (here every
// third, as transition mode 0 sets it), by the time gathered since, and the
// wind pushes them a little more sideways at each drift.
TEST_F(ParticleCommandsTest, BlossomsDriftWithTheWindOnTheFramesMoveEveryAllows) {
  RunOnGameThread("SakuraEffect(\"flake.qzg\", 1000, 30)");
  gParticleMoveEvery = 2;
  gParticleWind = 3;
  List().driftCountdown = 0;
  Frames(1);  // the first blossom, and its first drift
  ASSERT_EQ(Particles(30).size(), 1u);
  const Sprite& blossom = *Particles(30)[0];
  const int32_t wind = gParticleWind;
  ASSERT_NE(wind, 0);
  const double x = blossom.exactX, y = blossom.exactY, vx = blossom.velocityX, vy = blossom.velocityY;
  EXPECT_DOUBLE_EQ(vy, 0.8 / 3);
  Frames(2);
  EXPECT_EQ(blossom.exactX, x);
  EXPECT_EQ(blossom.exactY, y);
  Frames(1);
  EXPECT_DOUBLE_EQ(blossom.exactY, y + 48 * vy);
  EXPECT_DOUBLE_EQ(blossom.exactX, x + 48 * vx);
  EXPECT_DOUBLE_EQ(blossom.velocityX, vx + wind * 0.0002);
  EXPECT_EQ(gParticleWind, wind);  // the wind changes only when blossoms spawn
}

// An interval of 0 spawns every millisecond and a frame still ends; a
// missing picture brings the box and its particles never appear.
TEST_F(ParticleCommandsTest, ZeroIntervalAndMissingPictureStayBounded) {
  RunOnGameThread("SnowEffect(\"flake.qzg\", 0, 0, 0, 160, 120, 30)");
  EXPECT_EQ(gParticleInterval, 1);
  Frames(1, 5);
  EXPECT_EQ(Particles(30).size(), 6u);
  RunOnGameThread("SnowEffect(\"gone.qzg\", 100, 0, 0, 160, 120, 31)");
  EXPECT_EQ(BoxesCaptioned("File Access Error").size(), 1u);
  EXPECT_EQ(gParticleKind.load(), kParticleSnow);
  Frames(30);
  EXPECT_TRUE(Particles(31).empty());
}

}  // namespace

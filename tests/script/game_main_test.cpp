// The pure pieces of the game main: the full-screen decision, the
// text-window group across many starts of the story, and the layers every
// start makes.
#include "script/game_main.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "graphics/graphic_layer.h"
#include "graphics/particle_state.h"

namespace {

TEST(FullScreenWantedTest, Table) {
  struct Case {
    bool stored;
    int32_t bpp, desktopWidth, desktopHeight, windowWidth, windowHeight;
    bool wanted;
  } cases[] = {
      {false, 32, 1920, 1080, 640, 480, false},  // a large desktop: windowed
      {true, 32, 1920, 1080, 640, 480, true},    // chosen before
      {false, 8, 1920, 1080, 640, 480, true},    // 256 colours
      {false, 9, 1920, 1080, 640, 480, false},
      {false, 16, 1920, 1080, 640, 480, false},
      {false, 32, 640, 1080, 640, 480, true},    // exactly as wide as the window
      {false, 32, 641, 1080, 640, 480, false},
      {false, 32, 1920, 480, 640, 480, true},    // exactly as tall
      {false, 32, 1920, 481, 640, 480, false},
      {false, 32, 600, 400, 640, 480, true},     // smaller than the window
      {false, 0, 1920, 1080, 640, 480, true},    // no depth known
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FullScreenWanted(c.stored, c.bpp, c.desktopWidth, c.desktopHeight, c.windowWidth, c.windowHeight),
              c.wanted)
        << c.stored << " " << c.bpp << " " << c.desktopWidth << "x" << c.desktopHeight;
  }
}

class GameStoryPrepareTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gParticleKind = 0;
    gParticleLayers.fill(-1);
  }
  void TearDown() override {
    engine().layerList = nullptr;
    engine().textWindowLayer = nullptr;
    gParticleKind = 0;
    gParticleLayers.fill(-1);
    EngineTest::TearDown();
  }
};

TEST_F(GameStoryPrepareTest, MakesTheMessageWindowAndTheLayerAbove) {
  EngineWindow window;
  gAppSettings->gRestartRequest = 1;
  gAppSettings->gAutoMode = 1;
  gAppSettings->gSkipMode = 1;  // other play modes stay
  GameStoryPrepare(engine(), window);

  EXPECT_EQ(gAppSettings->gRestartRequest.load(), 0);
  EXPECT_EQ(gAppSettings->gAutoMode.load(), 0);
  EXPECT_EQ(gAppSettings->gSkipMode.load(), 1);
  ASSERT_NE(window.layerList, nullptr);
  EXPECT_EQ(engine().layerList, window.layerList);
  GraphicLayer* message = GraphicLayerFind(*window.layerList, 10);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->x, 24.0);
  EXPECT_EQ(message->y, 382.0);
  EXPECT_EQ(message->textArea, (WindowRect{10, 5, 586, 78}));
  EXPECT_EQ(message->cursorX, 10);
  EXPECT_EQ(message->cursorY, 5);
  EXPECT_EQ(message->previousCursorX, 10);
  EXPECT_EQ(message->previousCursorY, 5);
  EXPECT_EQ(message->visible, 1);
  GraphicLayer* over = GraphicLayerFind(*window.layerList, 11);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->x, 0.0);
  EXPECT_EQ(over->y, 0.0);
  EXPECT_EQ(over->visible, 1);
  // Only these two, sorted by number.
  EXPECT_EQ(window.layerList->first, message);
  EXPECT_EQ(message->next, over);
  EXPECT_EQ(window.layerList->last, over);

  EXPECT_EQ(engine().textWindowNumber, 10);
  EXPECT_EQ(engine().textWindowLayer, message);
  EXPECT_EQ(gAppSettings->gTextWindowGroupCount, 1u);
  EXPECT_EQ(gAppSettings->gTextWindowGroup[0], 10u);
}

TEST_F(GameStoryPrepareTest, ThreeRestartsLeaveAFreshListEmptyHistoryAndNoParticles) {
  EngineWindow window;
  for (int pass = 0; pass < 3; ++pass) {
    GameStoryPrepare(engine(), window);
    // What a story does before it returns to the title.
    GraphicLayerList& list = *window.layerList;
    GraphicLayerShow(*GraphicLayerCreate(list, 30), 1);
    GraphicLayerWorkImagePrepare(*GraphicLayerCreate(list, 31), 8, 8);
    GraphicLayerMove(*GraphicLayerFind(list, 10), 100, 0);
    gParticleKind = 2;
    gParticleLayers[0] = 30;
    gParticleLayers[3] = 77;  // names a layer that does not exist
    engine().textHistory[5].items.resize(3);
    engine().historyWriteIndex = 6;
    gAppSettings->gRestartRequest = 1;
  }
  GraphicLayerList* before = window.layerList;
  GameStoryPrepare(engine(), window);

  EXPECT_NE(window.layerList, before);
  ASSERT_NE(window.layerList->first, nullptr);
  EXPECT_EQ(window.layerList->first->number, 10);
  EXPECT_EQ(window.layerList->first->next, window.layerList->last);
  EXPECT_EQ(window.layerList->last->number, 11);
  EXPECT_EQ(GraphicLayerFind(*window.layerList, 10)->x, 24.0);
  EXPECT_EQ(GraphicLayerFind(*window.layerList, 10)->y, 382.0);
  EXPECT_EQ(GraphicLayerFind(*window.layerList, 30), nullptr);
  EXPECT_EQ(gParticleKind.load(), 0);
  for (int32_t number : gParticleLayers) EXPECT_EQ(number, -1);
  EXPECT_TRUE(engine().textHistory[5].items.empty());
  EXPECT_EQ(engine().historyWriteIndex, 0u);
  EXPECT_EQ(gAppSettings->gTextWindowGroupCount, 1u);
}

TEST_F(GameStoryPrepareTest, ParticleLayersOfTheCurrentListAreDeleted) {
  EngineWindow window;
  GameStoryPrepare(engine(), window);
  // A particle entry naming 11: the next start makes layer 11 and then
  // deletes it as a particle layer.
  gParticleLayers[2] = 11;
  GraphicLayerList* list = window.layerList;
  GameStoryPrepare(engine(), window);
  EXPECT_NE(window.layerList, list);
  EXPECT_EQ(GraphicLayerFind(*window.layerList, 11), nullptr);
  EXPECT_NE(GraphicLayerFind(*window.layerList, 10), nullptr);
  EXPECT_EQ(gParticleLayers[2], -1);
}

TEST_F(GameStoryPrepareTest, TextWindowGroupNeverOverflows) {
  EngineWindow window;
  // Sixty starts of the story: 10 stands in the group once.
  for (int pass = 0; pass < 60; ++pass) GameStoryPrepare(engine(), window);
  EXPECT_EQ(gAppSettings->gTextWindowGroupCount, 1u);
  EXPECT_EQ(gAppSettings->gTextWindowGroup[0], 10u);

  // A group the story filled with other layers stays as it is.
  for (uint32_t i = 0; i < 16; ++i) gAppSettings->gTextWindowGroup[i] = 100 + i;
  gAppSettings->gTextWindowGroupCount = 16;
  for (int pass = 0; pass < 3; ++pass) GameStoryPrepare(engine(), window);
  EXPECT_EQ(gAppSettings->gTextWindowGroupCount, 16u);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(gAppSettings->gTextWindowGroup[i], 100 + i);

  // A count beyond the group's size is never trusted.
  gAppSettings->gTextWindowGroupCount = 40;
  EXPECT_FALSE(TextWindowGroupAdd(*gAppSettings, 10));
  gAppSettings->gTextWindowGroupCount = 15;
  EXPECT_TRUE(TextWindowGroupAdd(*gAppSettings, 10));
  EXPECT_EQ(gAppSettings->gTextWindowGroupCount, 16u);
  EXPECT_EQ(gAppSettings->gTextWindowGroup[15], 10u);
}

}  // namespace

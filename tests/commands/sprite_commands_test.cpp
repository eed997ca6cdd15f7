// The sprite commands run from scripts: creating (and replacing) command
// sprites from a sequence of another layer's picture, showing, hiding,
// moving and deleting them by their number, the wait for a one-shot
// animation with the animation stepped by the test, and the font slot of a
// text layer.
#include "commands/sprite_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tests/commands/layer_commands_fixture.h"

namespace {

FrameItem Frame(int32_t x, int32_t duration, int32_t motion = 0) { return {x, 0, 4, 6, duration, motion, 0, 0}; }

class SpriteCommandsTest : public LayerCommandsTest {
 protected:
  void SetUp() override {
    LayerCommandsTest::SetUp();
    // Three sequences: a loop, five frames played once forward, two frames.
    WritePicture("anim.qzg", QzgPicture(SolidBmp(32, 8, 0x445566), SolidBmp(32, 8, 0),
                                        {Frame(0, 50), Frame(4, 50), {}, Frame(0, 10, 4), Frame(4, 10), Frame(8, 10),
                                         Frame(12, 10), Frame(16, 10), {}, Frame(20, 30), Frame(24, 30)}));
    WritePicture("plain.bmp", SolidBmp(8, 8, 0x102030));
  }

  // The command sprites of layer n, in slot order.
  std::vector<Sprite*> Sprites(int32_t n) {
    std::vector<Sprite*> sprites;
    GraphicLayer* layer = Layer(n);
    if (layer == nullptr) return sprites;
    for (int32_t i = 0; i < layer->slotCount; ++i)
      if (Sprite* sprite = layer->slots[static_cast<size_t>(i)].get()) sprites.push_back(sprite);
    return sprites;
  }

  // Layer 10 to draw into and layer 20 whose picture the sprites show.
  static constexpr const char* kLayers = "GraphicLoad(10, \"plain.bmp\") GraphicLoadHide(20, \"anim.qzg\") ";
};

TEST_F(SpriteCommandsTest, CreateMakesOneCommandSpritePerNumber) {
  struct Case {
    const char* script;
    size_t count;  // sprites in layer 10
    std::function<void(const Sprite&, const Image& source)> check;
  } cases[] = {
      {"SpriteCreate(10, 7, 3, 4, 20, 0)", 1,
       [](const Sprite& s, const Image& source) {
         EXPECT_EQ(s.kind, kSpriteLayerFrame);
         EXPECT_EQ(s.commandSprite, 1);
         EXPECT_EQ(s.commandNumber, 7u);
         EXPECT_EQ(s.sourceImage, &source);
         EXPECT_EQ(s.x, 3);
         EXPECT_EQ(s.y, 4);
         EXPECT_EQ(s.width, 4);
         EXPECT_EQ(s.height, 6);
         EXPECT_EQ(s.visible, 1);
         EXPECT_EQ(s.motionMode, 2u);
         EXPECT_EQ(s.frameIndex, 0);
       }},
      // The second replaces the first.
      {"SpriteCreate(10, 7, 3, 4, 20, 0) SpriteCreate(10, 7, 9, 9, 20, 2)", 1,
       [](const Sprite& s, const Image&) {
         EXPECT_EQ(s.x, 9);
         EXPECT_EQ(s.sequence, 2);
         EXPECT_EQ(s.sourceRect.left, 20);
       }},
      {"SpriteCreate(10, 7, 3, 4, 20, 0) SpriteCreate(10, 8, 9, 9, 20, 2)", 2, nullptr},
      // The frame item's mode wins over the loop the command asks for.
      {"SpriteCreate(10, 7, 0, 0, 20, 1)", 1,
       [](const Sprite& s, const Image&) { EXPECT_EQ(s.motionMode, 4u); }},
      // Hidden and still, and shown later standing on its first frame.
      {"SpriteCreateHide(10, 7, 3, 4, 20, 0)", 1,
       [](const Sprite& s, const Image&) {
         EXPECT_EQ(s.visible, 0);
         EXPECT_EQ(s.motionMode, 0u);
       }},
      {"SpriteCreateHide(10, 7, 3, 4, 20, 0) SpriteShow(10, 7)", 1,
       [](const Sprite& s, const Image&) {
         EXPECT_EQ(s.visible, 1);
         EXPECT_EQ(s.motionMode, 0u);
         EXPECT_EQ(s.frameIndex, 0);
         EXPECT_EQ(s.sourceRect.left, 0);
       }},
      // A source layer that is not there: the old sprite goes, none comes.
      {"SpriteCreate(10, 7, 3, 4, 20, 0) SpriteCreate(10, 7, 3, 4, 21, 0)", 0, nullptr},
      // A sequence the picture does not have.
      {"SpriteCreate(10, 7, 3, 4, 20, 3)", 0, nullptr},
      {"SpriteCreate(10, 7, 3, 4, 20, -1)", 0, nullptr},
      {"SpriteCreate(10, 7, 3, 4, 10, 0)", 0, nullptr},  // a BMP has no sequences
      {"SpriteCreate(11, 7, 3, 4, 20, 0)", 0, nullptr},
      {"SpriteCreate(10, 7, 3, 4, 20)", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ClearLayers();
    RunOnGameThread(std::string(kLayers) + c.script);
    const std::vector<Sprite*> sprites = Sprites(10);
    ASSERT_EQ(sprites.size(), c.count);
    EXPECT_EQ(Layer(11), nullptr);
    if (c.check) c.check(*sprites[0], Layer(20)->image);
  }
}

TEST_F(SpriteCommandsTest, ShowHideMoveAndDeleteFindTheCommandSpriteByNumber) {
  struct Case {
    const char* script;
    uint8_t visible;
    int32_t x, y;
    size_t count;
  } cases[] = {
      {"SpriteHide(10, 7)", 0, 3, 4, 2},
      {"SpriteHide(10, 7) SpriteShow(10, 7)", 1, 3, 4, 2},
      {"SpriteMove(10, 7, -5, 50)", 1, -5, 50, 2},
      {"SpriteMove(10, 7, -5)", 1, 3, 4, 2},
      {"SpriteDelete(10, 7)", 1, 0, 0, 1},
      {"SpriteHide(10, 8) SpriteMove(10, 8, 1, 1) SpriteDelete(10, 8) SpriteHide(11, 7) SpriteDelete(10)", 1, 3, 4,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ClearLayers();
    RunOnGameThread(std::string(kLayers) + "SpriteCreate(10, 7, 3, 4, 20, 0)");
    // A sprite of another origin with the same number is never matched.
    {
      auto other = std::make_unique<Sprite>();
      ASSERT_TRUE(SpriteSetImage(*other, &Layer(20)->image, 0, 0, 0, 0, 1));
      other->kind = kSpriteLayerFrame;
      other->commandNumber = 7;
      GraphicLayerSpriteAdd(*Layer(10), std::move(other));
    }
    RunOnGameThread(c.script);
    const std::vector<Sprite*> sprites = Sprites(10);
    ASSERT_EQ(sprites.size(), c.count);
    const Sprite& last = *sprites.back();
    EXPECT_EQ(last.commandSprite, 0);
    EXPECT_EQ(last.x, 0);
    EXPECT_EQ(last.visible, 1);
    if (c.count == 2) {
      EXPECT_EQ(sprites[0]->visible, c.visible);
      EXPECT_EQ(sprites[0]->x, c.x);
      EXPECT_EQ(sprites[0]->y, c.y);
    }
  }
}

// The wait for a five-frame sequence played once lasts until its last frame.
TEST_F(SpriteCommandsTest, MotionWaitLastsUntilTheLastFrameOfAOnceMotion) {
  RunOnGameThread(std::string(kLayers) + "SpriteCreate(10, 7, 0, 0, 20, 1)");
  const uint32_t start = ClockMs();
  RunAnimated("SpriteMotionWait(10, 7) Flag[1] = 1");
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Sprites(10)[0]->frameIndex, 4);
  EXPECT_GE(ClockMs() - start, 40u);
}

// Still, looping, missing and finished sprites end the wait at once; an
// unfinished one left without animation waits for a request.
TEST_F(SpriteCommandsTest, MotionWaitEndsAtOnceWithoutAOnceMotionAndOnARequest) {
  struct Case {
    const char* name;
    uint32_t mode;
    int32_t frameIndex;
    const char* wait;
    bool waits;
  } cases[] = {
      {"still", 0, 2, "SpriteMotionWait(10, 7)", false},
      {"looping", 2, 2, "SpriteMotionWait(10, 7)", false},
      {"once backward at the first frame", 105, 0, "SpriteMotionWait(10, 7)", false},
      {"once forward at the last frame", 104, 4, "SpriteMotionWait(10, 7)", false},
      {"another number", 4, 0, "SpriteMotionWait(10, 8)", false},
      {"another layer", 4, 0, "SpriteMotionWait(11, 7)", false},
      {"too few arguments", 4, 0, "SpriteMotionWait(10)", false},
      {"once backward on the way", 5, 2, "SpriteMotionWait(10, 7)", true},
      {"once forward on the way", 4, 3, "SpriteMotionWait(10, 7)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLayers();
    RunOnGameThread(std::string(kLayers) + "SpriteCreateHide(10, 7, 0, 0, 20, 1)");
    {
      std::lock_guard lock(gScreenLock);
      Sprites(10)[0]->motionMode = c.mode;
      Sprites(10)[0]->frameIndex = c.frameIndex;
    }
    const uint32_t start = ClockMs();
    bool requested = false;
    RunOnGameThread(c.wait, [&] {
      if (!requested && ClockMs() - start >= 500) {
        gAppSettings->gLoadRequest = 1;
        requested = true;
      }
    });
    EXPECT_EQ(ClockMs() - start >= 500, c.waits);
    gAppSettings->gLoadRequest = 0;
    ScriptFramesRemoveAll(engine());
  }
}

// A sprite whose picture went with its layer ends the wait.
TEST_F(SpriteCommandsTest, MotionWaitEndsWhenTheSourceLayerGoes) {
  RunOnGameThread(std::string(kLayers) + "SpriteCreate(10, 7, 0, 0, 20, 1)");
  const uint32_t start = ClockMs();
  bool deleted = false;
  RunOnGameThread("SpriteMotionWait(10, 7)", [&] {
    if (!deleted && ClockMs() - start >= 30) {
      GraphicLayerDelete(List(), 20);
      deleted = true;
    }
  });
  EXPECT_TRUE(deleted);
  EXPECT_EQ(Sprites(10)[0]->sourceImage, nullptr);
}

TEST_F(SpriteCommandsTest, FontSetStoresAnyFontNumber) {
  RunOnGameThread("GraphicLoad(10, \"plain.bmp\") FontSet(10, 3)");
  EXPECT_EQ(Layer(10)->fontNumber, 3);
  RunOnGameThread("FontSet(10, 999) FontSet(10) FontSet(12, 1)");
  EXPECT_EQ(Layer(10)->fontNumber, 999);
  EXPECT_EQ(Layer(12), nullptr);
}

}  // namespace

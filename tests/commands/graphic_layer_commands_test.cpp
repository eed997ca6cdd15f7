// The graphic layer commands run from scripts: every argument form of the
// loads with the kinds they give, the loads each form makes and the box of a
// missing file; moves, visibility, transmittance, scale and rotation; the
// scroll set-up table and the waits, on the virtual clock with the animation
// stepped by the test; copies with their dirty rectangles; filters; swaps;
// the cache, the text area and the bitmap fonts; and a loaded picture at
// transmittance 300 composed over a background by the ordinary renderer.
#include "commands/graphic_layer_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "graphics/layer_compose.h"
#include "graphics/pixel_ops.h"
#include "platform/window/message_box.h"
#include "tests/commands/layer_commands_fixture.h"
#include "tests/graphics/pixel_test_support.h"

namespace {

using pixel_test::BlitResult;
using pixel_test::WeightWordOf;

// The colour of plain.bmp, a picture without a mask, which therefore loads as opaque.
constexpr uint32_t kBackground = 0x204060;
// Its channels are 250, 100 and 20, far enough apart that swapped channels show in a composed
// pixel.
constexpr uint32_t kCharaColour = 0xFA6414;
// Transparency of the standing picture by columns of ten: opaque, half, a
// different value per channel, transparent.
constexpr uint32_t kCharaMasks[] = {0x000000, 0x808080, 0x102030, 0xFFFFFF};

class GraphicLayerCommandsTest : public LayerCommandsTest {
 protected:
  void SetUp() override {
    LayerCommandsTest::SetUp();
    // A missing file then lets the script go on with an empty picture. Tests that clear the boxes
    // give this answer again afterwards.
    boxes_.Answer("File Access Error", IDIGNORE);
    // Each pixel tells its own place: red is x, green is y. (30, 40) is 0x1E28C8. Both sizes stay
    // below 256, so neither coordinate runs into the next channel.
    WritePicture("bg.bmp", Bmp24Build(160, 120, [](int32_t x, int32_t y) {
                   return static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | 0xC8;
                 }));
    WritePicture("plain.bmp", SolidBmp(8, 8, kBackground));
    WritePicture("mask.bmp", SolidBmp(8, 8, 0x808080));
    // The second picture is the mask, in four columns of ten pixels: x / 10 runs from 0 to 3 and
    // picks the entry of kCharaMasks.
    WritePicture("chara.qzg", QzgPicture(SolidBmp(40, 40, kCharaColour), Bmp24Build(40, 40, [](int32_t x, int32_t) {
                                           return kCharaMasks[x / 10];
                                         })));
    // Half transparent through its alpha channel, so it brings its own transparency without a mask
    // file.
    WritePicture("alpha.png", AlphaPng(8, 8, 0x336699, 128));
    // The one frame entry lets a sprite be made from this picture, which the filter test needs.
    WritePicture("anim.qzg", QzgPicture(SolidBmp(8, 8, 0x445566), SolidBmp(8, 8, 0), {{0, 0, 4, 4, 100, 0, 0, 0}}));
  }

  size_t LoadBoxes() { return BoxesCaptioned("File Access Error").size(); }
};

// ---- loads ----

TEST_F(GraphicLayerCommandsTest, LoadFormsGiveTheirKindsPositionsAndVisibility) {
  // The argument count picks the form: 2 is the file, 3 adds a mask, 4 adds a position instead, 5
  // has both. A picture with transparency of its own, or with a mask file, gets the kind of the
  // command; one without stays opaque even for ADD. An empty mask name gives the colour key kind
  // in the plain, ADD and SUB forms alike, and even for chara.qzg, which has a mask of its own.
  struct Case {
    const char* script;
    int32_t kind;
    double x, y;
    // 0 for the Hide forms, and also for a layer that was made by a wrong argument count and never
    // loaded.
    uint8_t visible;
    const char* file;  // the main picture's name, "" for none
    // Stays empty for chara.qzg, whose mask comes from the picture file itself.
    const char* mask;  // the mask file's name, "" for none
  } cases[] = {
      {"GraphicLoad(10, \"plain.bmp\")", kImageOpaque, 0, 0, 1, "plain.bmp", ""},
      {"GraphicLoad(10, \"chara.qzg\", 30, 40)", kImageTransparent, 30, 40, 1, "chara.qzg", ""},
      {"GraphicLoad(10, \"plain.bmp\", \"mask.bmp\")", kImageTransparent, 0, 0, 1, "plain.bmp", "mask.bmp"},
      {"GraphicLoad(10, \"chara.qzg\", \"\", 5, -6)", kImageColourKey, 5, -6, 1, "chara.qzg", ""},
      {"GraphicLoadADD(10, \"alpha.png\")", kImageAdditive, 0, 0, 1, "alpha.png", ""},
      {"GraphicLoadADD(10, \"plain.bmp\")", kImageOpaque, 0, 0, 1, "plain.bmp", ""},
      {"GraphicLoadADD(10, \"alpha.png\", \"\")", kImageColourKey, 0, 0, 1, "alpha.png", ""},
      {"GraphicLoadSUB(10, \"chara.qzg\")", kImageSubtractive, 0, 0, 1, "chara.qzg", ""},
      {"GraphicLoadSUB(10, \"plain.bmp\", \"\")", kImageColourKey, 0, 0, 1, "plain.bmp", ""},
      {"GraphicLoadHide(10, \"plain.bmp\", 1, 2)", kImageOpaque, 1, 2, 0, "plain.bmp", ""},
      {"GraphicLoadHideADD(10, \"alpha.png\")", kImageAdditive, 0, 0, 0, "alpha.png", ""},
      {"GraphicLoadHideSUB(10, \"plain.bmp\", \"mask.bmp\", 7, 8)", kImageSubtractive, 7, 8, 0, "plain.bmp",
       "mask.bmp"},
      // Another count makes the layer and loads nothing.
      {"GraphicLoad(10)", kImageEmpty, 0, 0, 0, "", ""},
      {"GraphicLoad(10, \"plain.bmp\", \"mask.bmp\", 1, 2, 3)", kImageEmpty, 0, 0, 0, "", ""},
      // A load into a shown layer that was moved keeps the place.
      {"GraphicLoad(10, \"plain.bmp\", 3, 4) GraphicLoad(10, \"alpha.png\")", kImageTransparent, 3, 4, 1,
       "alpha.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A load keeps the place of a layer that is already there, so one left from the case before
    // would falsify the position.
    ClearLayers();
    RunOnGameThread(c.script);
    GraphicLayer* layer = Layer(10);
    ASSERT_NE(layer, nullptr);
    // The script made this layer and no other.
    EXPECT_EQ(Numbers(), std::vector<int32_t>{10});
    EXPECT_EQ(layer->image.kind, c.kind);
    EXPECT_EQ(layer->x, c.x);
    EXPECT_EQ(layer->y, c.y);
    EXPECT_EQ(layer->visible, c.visible);
    EXPECT_EQ(layer->image.fileName.value_or(""), c.file);
    EXPECT_EQ(layer->image.maskFileName.value_or(""), c.mask);
    // The screen was updated: nothing is left to compose.
    EXPECT_TRUE(List().dirty.Empty());
  }
  // The files all exist, so a single box would mean that a form took some other argument for a
  // file name.
  EXPECT_EQ(LoadBoxes(), 0u);
}

// Each form reads the files it names, once each: counted by the boxes of
// files that are not there. No arguments at all do nothing.
TEST_F(GraphicLayerCommandsTest, LoadFormsReadTheFilesTheyNameAndMissingOnesBringTheBox) {
  struct Case {
    const char* script;
    // One box for each file that could not be read. A missing main picture does not stop the mask
    // from being read, so two missing names give 2; with plain.bmp present only the mask counts.
    // The six-argument form gives 0 because the count is checked before anything is read.
    size_t loads;
    // A layer number is enough to make the layer, whatever becomes of the load; without arguments
    // there is no number.
    bool layerMade;
  } cases[] = {
      {"GraphicLoad(10, \"gone.bmp\")", 1, true},
      {"GraphicLoad(10, \"gone.bmp\", \"gone-mask.bmp\")", 2, true},
      {"GraphicLoad(10, \"plain.bmp\", \"gone-mask.bmp\", 0, 0)", 1, true},
      {"GraphicLoadHide(10, \"gone.bmp\", 4, 5)", 1, true},
      {"GraphicLoad(10)", 0, true},
      {"GraphicLoad(10, \"gone.bmp\", \"gone.bmp\", 1, 2, 3)", 0, true},
      {"GraphicLoad()", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ClearLayers();
    // The count below is for this case alone, so the boxes are emptied and the answer to them is
    // set again.
    boxes_.Clear();
    boxes_.Answer("File Access Error", IDIGNORE);
    RunOnGameThread(c.script);
    EXPECT_EQ(LoadBoxes(), c.loads);
    EXPECT_EQ(Layer(10) != nullptr, c.layerMade);
  }
  // The box names the file; the layer goes on with an empty picture.
  ClearLayers();
  boxes_.Clear();
  boxes_.Answer("File Access Error", IDIGNORE);
  RunOnGameThread("GraphicLoad(10, \"gone.bmp\")");
  ASSERT_EQ(LoadBoxes(), 1u);
  // rfind from position 0 is a test for the beginning of the text; the error code that follows is
  // left open.
  EXPECT_EQ(boxes_.Boxes()[0].text.rfind("filename:gone.bmp\nerrorcode:", 0), 0u);
  EXPECT_EQ(Layer(10)->image.colourPixels(), nullptr);
  // A failed load still shows the layer, unlike the wrong counts, which leave it hidden.
  EXPECT_EQ(Layer(10)->visible, 1);
}

TEST_F(GraphicLayerCommandsTest, LayersListedInTheSettingDrawTheirSpritesOpaque) {
  // Set before the script, as the layers take the flag over when they are made. Layer 14 has it
  // without ever loading a picture, and 12 has it through the ADD form.
  gAppSettings->SpriteWithoutGraphicAttribute = {12, 14};
  RunOnGameThread("GraphicLoad(11, \"plain.bmp\") GraphicLoadADD(12, \"plain.bmp\") GraphicLoad(14) "
                  "GraphicLoad(13, \"plain.bmp\")");
  EXPECT_EQ(Layer(11)->spritesIgnoreTransmittance, 0);
  EXPECT_EQ(Layer(12)->spritesIgnoreTransmittance, 1);
  EXPECT_EQ(Layer(13)->spritesIgnoreTransmittance, 0);
  EXPECT_EQ(Layer(14)->spritesIgnoreTransmittance, 1);
}

// While waits are cut short and the settings say so, the frame thread draws
// the change instead of the command.
TEST_F(GraphicLayerCommandsTest, ScreenUpdateIsLeftToTheFrameThreadWhileSkippingSmoothly) {
  // Both values must be set for the command to leave the drawing alone; either one by itself
  // changes nothing.
  struct Case {
    uint8_t skipDrawSmooth;
    uint8_t skipMode;
    bool updated;
  } cases[] = {{0, 0, true}, {0, 1, true}, {1, 0, true}, {1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skipDrawSmooth) + " " + std::to_string(c.skipMode));
    ClearLayers();
    // Both settings outlast a round, so each case writes both of them.
    gAppSettings->SkipDrawSmooth = c.skipDrawSmooth;
    gAppSettings->gSkipMode = c.skipMode;
    // The last argument is the skip kind that the wait test further down varies; the empty
    // function is the per-frame step, which has nothing to do here.
    RunOnGameThread("GraphicLoad(10, \"plain.bmp\")", [] {}, 1);
    // A rectangle still marked dirty means the command did not compose, and the change waits for
    // the frame thread.
    EXPECT_EQ(List().dirty.Empty(), c.updated);
  }
}

// ---- place, visibility, transmittance, scale, rotation ----

TEST_F(GraphicLayerCommandsTest, LayerFieldCommandsSetWhatTheySayAndNeedTheirArguments) {
  // Too few arguments mostly leave the layer as it was: GraphicMove(10, 15) keeps the place 3, 4
  // from the load, and a fade without a time sets no velocity.
  struct Case {
    const char* script;
    std::function<void(GraphicLayer&)> check;
  } cases[] = {
      {"GraphicMove(10, -15, 25)", [](GraphicLayer& l) { EXPECT_EQ(l.x, -15); EXPECT_EQ(l.y, 25); }},
      {"GraphicMove(10, 15)", [](GraphicLayer& l) { EXPECT_EQ(l.x, 3); EXPECT_EQ(l.y, 4); }},
      {"GraphicHide(10)", [](GraphicLayer& l) { EXPECT_EQ(l.visible, 0); }},
      {"GraphicHide(10) GraphicShow(10)", [](GraphicLayer& l) { EXPECT_EQ(l.visible, 1); }},
      {"GraphicTransmittance(10, 300)", [](GraphicLayer& l) { EXPECT_EQ(l.transmittance, 300); }},
      {"GraphicTransmittance(10)", [](GraphicLayer& l) { EXPECT_EQ(l.transmittance, 0); }},
      {"GraphicTransmittance(10, 300) GraphicTransmittanceScroll(10, 1000, 500)",
       [](GraphicLayer& l) {
         EXPECT_EQ(l.transmittanceTarget, 1000);
         // Velocities are per millisecond, from the current value to the target: (1000 - 300) /
         // 500 = 1.4.
         EXPECT_DOUBLE_EQ(l.transmittanceVelocity, 1.4);
       }},
      // A time of 0 completes the change at the next frame.
      {"GraphicTransmittanceScroll(10, 700, 0)", [](GraphicLayer& l) { EXPECT_EQ(l.transmittanceVelocity, 700); }},
      {"GraphicTransmittanceScroll(10, 700)", [](GraphicLayer& l) { EXPECT_EQ(l.transmittanceVelocity, 0); }},
      {"GraphicScale(10, 1000, 999)",
       [](GraphicLayer& l) {
         // Factors come in thousandths. One axis away from 1000 is enough to switch scaling on;
         // 1000 for both switches it off.
         EXPECT_EQ(l.scaleOn, 1);
         EXPECT_EQ(l.scaleX, 1.0);
         EXPECT_DOUBLE_EQ(l.scaleY, 0.999);
       }},
      {"GraphicScale(10, 500, 2000) GraphicScale(10, 1000, 1000)",
       [](GraphicLayer& l) { EXPECT_EQ(l.scaleOn, 0); EXPECT_EQ(l.scaleX, 1.0); }},
      {"GraphicScale(10, 500)", [](GraphicLayer& l) { EXPECT_EQ(l.scaleOn, 0); EXPECT_EQ(l.scaleX, 0.0); }},
      {"GraphicScaleCenter(10, 5, 6)", [](GraphicLayer& l) { EXPECT_EQ(l.scaleCentreX, 5); EXPECT_EQ(l.scaleCentreY, 6); }},
      {"GraphicScaleScroll(10, 2000, 500, 100)",
       [](GraphicLayer& l) {
         EXPECT_EQ(l.scaleX, 1.0);  // a layer without scale starts from 1
         // (2 - 1) / 100 = 0.01 across and (0.5 - 1) / 100 = -0.005 down. A layer without scale
         // holds 0 in its factors, so without the start from 1 both velocities would be wrong.
         EXPECT_DOUBLE_EQ(l.scaleVelocityX, 0.01);
         EXPECT_DOUBLE_EQ(l.scaleVelocityY, -0.005);
         EXPECT_DOUBLE_EQ(l.scaleTargetY, 0.5);
         EXPECT_EQ(l.scaleMotion, 1);
       }},
      {"GraphicScale(10, 2000, 2000) GraphicScaleScroll(10, 1000, 1000, 500)",
       [](GraphicLayer& l) {
         EXPECT_EQ(l.scaleX, 2.0);  // a scaled layer goes on from its factors
         // (1 - 2) / 500: shrinking gives a negative velocity.
         EXPECT_DOUBLE_EQ(l.scaleVelocityX, -0.002);
       }},
      {"GraphicRotateScroll(10, 500, 250) GraphicRotate(10, 250)",
       [](GraphicLayer& l) {
         // The turn begun before has velocity 500 / 250 = 2. Setting an angle ends it and clears
         // its target as well, or the next frame would turn the layer away from 250.
         EXPECT_EQ(l.rotationAngle, 250);
         EXPECT_EQ(l.rotationMotion, 0);
         EXPECT_EQ(l.rotationVelocity, 0);
         EXPECT_EQ(l.rotationTarget, 0);
       }},
      {"GraphicRotateCenter(10, 20, 30)",
       [](GraphicLayer& l) { EXPECT_EQ(l.rotationCentreX, 20); EXPECT_EQ(l.rotationCentreY, 30); }},
      {"GraphicRotate(10, 100) GraphicRotateScroll(10, 500, 200)",
       [](GraphicLayer& l) {
         EXPECT_EQ(l.rotationTarget, 500);
         // (500 - 100) / 200 = 2, counted from the angle the layer has, not from 0.
         EXPECT_EQ(l.rotationVelocity, 2);
         // 1 is a turn that ends at its target, 2 in the loop cases is one without an end, 0 is
         // none. The loop command with the layer number alone stops the turn.
         EXPECT_EQ(l.rotationMotion, 1);
       }},
      {"GraphicRotateScrollLoop(10, 2000, 1000)",
       [](GraphicLayer& l) { EXPECT_EQ(l.rotationMotion, 2); EXPECT_EQ(l.rotationVelocity, 2); }},
      {"GraphicRotateScrollLoop(10, 2000, 1000) GraphicRotateScrollLoop(10)",
       [](GraphicLayer& l) { EXPECT_EQ(l.rotationMotion, 0); EXPECT_EQ(l.rotationVelocity, 0); }},
      {"GraphicRotateScrollLoop(10, 2000)", [](GraphicLayer& l) { EXPECT_EQ(l.rotationMotion, 0); }},
      {"GraphicTextRect(10, 5, 6, 100, 50)",
       [](GraphicLayer& l) {
         EXPECT_EQ(l.textArea, (WindowRect{5, 6, 100, 50}));
         // The text cursor goes to the left top corner of the new area, so text starts there and
         // not where the old area left off.
         EXPECT_EQ(l.cursorX, 5);
         EXPECT_EQ(l.cursorY, 6);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ClearLayers();
    // The start at 3, 4 differs from a new layer's 0, 0, so a command that wrongly resets the
    // place is noticed.
    RunOnGameThread(std::string("GraphicLoad(10, \"plain.bmp\", 3, 4) ") + c.script);
    ASSERT_NE(Layer(10), nullptr);
    c.check(*Layer(10));
  }
}

// Commands naming a layer that is not there make none.
TEST_F(GraphicLayerCommandsTest, CommandsOnAMissingLayerDoNothing) {
  // Some of these calls would wait: they must return for a layer that is not there, or the script
  // would not come to its end.
  RunOnGameThread(
      "GraphicMove(3, 1, 2) GraphicShow(3) GraphicHide(3) GraphicDelete(3) GraphicTransmittance(3, 5) "
      "GraphicTransmittanceScroll(3, 5, 5) GraphicScroll(3, 10, 20, 30) GraphicScrollLoop(3, 1, 1, 0, 0, 9, 9) "
      "GraphicScale(3, 2, 2) GraphicScaleCenter(3, 1, 1) GraphicScaleScroll(3, 1, 1, 1) GraphicRotate(3, 1) "
      "GraphicRotateCenter(3, 1, 1) GraphicRotateScroll(3, 1, 1) GraphicRotateScrollLoop(3, 1, 1) "
      "GraphicCopy(3, 0, 0, 4, 0, 0, 1, 1) GraphicTextRect(3, 0, 0, 1, 1) GraphicScrollWait(3) "
      "GraphicTransmittanceScrollWait(3)");
  EXPECT_EQ(List().first, nullptr);
}

TEST_F(GraphicLayerCommandsTest, DeleteHidesAndRemovesTheLayerAndLeavesNoReferences) {
  RunOnGameThread("GraphicLoad(10, \"plain.bmp\") GraphicLoad(20, \"plain.bmp\") GraphicDelete(10)");
  EXPECT_EQ(Numbers(), std::vector<int32_t>{20});
  // The text window goes with its layer.
  RunOnGameThread("GraphicLoad(10, \"plain.bmp\")");
  // Selected from outside the script, between two runs, so the window hangs on the layer that is
  // deleted next.
  TextWindowSelect(engine(), 10);
  // Without this the null check below would also pass if the selection had never worked.
  ASSERT_EQ(engine().textWindowLayer, Layer(10));
  RunOnGameThread("GraphicDelete(10) GraphicDelete()");
  // The engine keeps a plain pointer to the layer, which would point at a deleted object if the
  // delete did not clear it.
  EXPECT_EQ(engine().textWindowLayer, nullptr);
  EXPECT_EQ(Numbers(), std::vector<int32_t>{20});
}

// ---- scrolls ----

struct ScrollExpect {
  // 0 at rest, 1 moving towards a stop, 2 wrapping round without an end.
  int32_t state;
  // Pixels per millisecond.
  double vx, vy;
  WindowRect bounds;  // min x, min y, max x, max y
};

// The velocities come from divisions and roots and are compared with a small tolerance; the bounds
// are whole numbers and must match exactly.
void ExpectScroll(const GraphicLayer& layer, const ScrollExpect& e) {
  EXPECT_EQ(layer.scrollState, e.state);
  EXPECT_DOUBLE_EQ(layer.scrollVelocityX, e.vx);
  EXPECT_DOUBLE_EQ(layer.scrollVelocityY, e.vy);
  EXPECT_EQ((WindowRect{layer.scrollMinX, layer.scrollMinY, layer.scrollMaxX, layer.scrollMaxY}), e.bounds);
}

TEST_F(GraphicLayerCommandsTest, ScrollSetUpByArgumentCount) {
  // The five-argument form gives a distance per time and shares it over the direction. Towards
  // (100, 100) each axis gets sqrt(0.5) of 2 / 500. The sign of the distance does not matter: -2
  // gives the same velocities.
  const double diagonal = 2 * std::sqrt(0.5) / 500;
  // Four arguments are time and target. From (100, 50) to (20, 80) in 100 ms gives -80 / 100 =
  // -0.8 and 30 / 100 = 0.3. Seven arguments are a distance per 1000 ms and the bounds, so 200 is
  // 0.2; eight put the time in front, so 640 in 500 ms is 1.28.
  struct Case {
    const char* start;  // where the layer stands, and what ran before
    const char* script;
    // For a scroll to a target the lower bound is the smaller of start and target, and the upper
    // one the larger of target and start + 1. From x = 100 to 20 that makes 20 and 101, and an
    // axis that stays at 0 gets 0 and 1. Bounds given by the script are stored unchanged.
    ScrollExpect expect;
  } cases[] = {
      {"GraphicMove(10, 100, 0)", "GraphicScroll(10, 1000, 300, 0)", {1, 0.2, 0, {100, 0, 300, 1}}},
      {"GraphicMove(10, 100, 50)", "GraphicScroll(10, 100, 20, 80)", {1, -0.8, 0.3, {20, 50, 101, 80}}},
      {"GraphicMove(10, 0, 0)", "GraphicScroll(10, 500, 2, 100, 100)", {1, diagonal, diagonal, {0, 0, 100, 100}}},
      {"GraphicMove(10, 0, 0)", "GraphicScroll(10, 500, -2, 100, 100)", {1, diagonal, diagonal, {0, 0, 100, 100}}},
      // A time of 0 moves the whole way at the next frame.
      {"GraphicMove(10, 0, 0)", "GraphicScroll(10, 0, 30, 0)", {1, 30, 0, {0, 0, 30, 1}}},
      {"", "GraphicScroll(10, 200, -100, 0, 0, 640, 480)", {1, 0.2, -0.1, {0, 0, 640, 480}}},
      {"", "GraphicScroll(10, 1000, 640, 0, -5, 0, 640, 0)", {1, 0.64, 0, {-5, 0, 640, 0}}},
      {"", "GraphicScrollLoop(10, 200, -100, 0, 0, 640, 480)", {2, 0.2, -0.1, {0, 0, 640, 480}}},
      {"", "GraphicScrollLoop(10, 500, 640, 0, 0, 0, 640, 0)", {2, 1.28, 0, {0, 0, 640, 0}}},
      // The one-argument form ends a wrapping scroll at its next bound, and
      // changes nothing else.
      {"GraphicScrollLoop(10, 200, 0, 0, 0, 640, 0)", "GraphicScroll(10)", {1, 0.2, 0, {0, 0, 640, 0}}},
      {"GraphicScroll(10, 200, 0, 0, 0, 640, 0)", "GraphicScroll(10)", {1, 0.2, 0, {0, 0, 640, 0}}},
      {"", "GraphicScroll(10)", {0, 0, 0, {0, 0, 0, 0}}},
      // Counts 2, 3 and 6, a target where the layer stands, and the loop's
      // other counts set nothing.
      {"", "GraphicScroll(10, 100)", {0, 0, 0, {0, 0, 0, 0}}},
      {"", "GraphicScroll(10, 100, 5)", {0, 0, 0, {0, 0, 0, 0}}},
      {"", "GraphicScroll(10, 100, 5, 0, 0, 9)", {0, 0, 0, {0, 0, 0, 0}}},
      {"GraphicMove(10, 7, 9)", "GraphicScroll(10, 100, 7, 9)", {0, 0, 0, {0, 0, 0, 0}}},
      {"GraphicMove(10, 7, 9)", "GraphicScroll(10, 100, 5, 7, 9)", {0, 0, 0, {0, 0, 0, 0}}},
      {"", "GraphicScrollLoop(10, 100, 20, 30)", {0, 0, 0, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A scroll from the case before would show up in the cases that expect nothing to be set.
    ClearLayers();
    RunOnGameThread(std::string("GraphicLoad(10, \"plain.bmp\") ") + c.start + " " + c.script);
    ExpectScroll(*Layer(10), c.expect);
  }
}

// The frame thread's steps carry a scroll to its target and stop it there.
TEST_F(GraphicLayerCommandsTest, ScrollTowardsATargetStopsExactlyThere) {
  RunOnGameThread("GraphicLoad(10, \"plain.bmp\", 100, 0) GraphicScroll(10, 1000, 300, 0)");
  GraphicLayer& layer = *Layer(10);
  // The way of 200 pixels at 0.2 per millisecond takes 1000 ms, or 62.5 frames of 16 ms; 70 frames
  // go past the end.
  for (int frame = 0; frame < 70; ++frame) GraphicLayerListAnimate(List(), 16);
  // The step of frame 63 would reach 301.6, so an exact 300 means the layer was put on its bound.
  EXPECT_EQ(layer.x, 300);
  EXPECT_EQ(layer.y, 0);
  EXPECT_EQ(layer.scrollState, 0);
}

// ---- the waits ----

TEST_F(GraphicLayerCommandsTest, ScrollWaitLastsUntilTheScrollStopsAndTakesThePresses) {
  const uint32_t start = ClockMs();
  bool pressed = false;
  RunAnimated("GraphicLoad(10, \"plain.bmp\") GraphicScroll(10, 1000, 300, 0) GraphicScrollWait(10)", [&] {
    // Pressed once, in the middle of the scroll, so that the wait is surely running and has most
    // of its time left.
    if (!pressed && ClockMs() - start >= 300) {
      Press(ScriptInput::kEnter);
      Press(ScriptInput::kMouseLeft);
      Press(ScriptInput::kMouseRight);
      pressed = true;
    }
  });
  EXPECT_EQ(Layer(10)->x, 300);
  EXPECT_EQ(Layer(10)->scrollState, 0);
  // The whole scroll was waited for: the presses at 300 ms did not shorten it.
  EXPECT_GE(ClockMs() - start, 1000u);
  ASSERT_TRUE(pressed);
  // The wait has used up the presses; otherwise a later command of the script would take them for
  // its own.
  EXPECT_FALSE(ScriptInputPending(ScriptInput::kEnter));
  EXPECT_FALSE(ScriptInputPending(ScriptInput::kMouseLeft));
  EXPECT_FALSE(ScriptInputPending(ScriptInput::kMouseRight));
}

TEST_F(GraphicLayerCommandsTest, WaitsReturnAtOnceWhenNothingMovesTowardsAStop) {
  // Each wait looks at its own kind of motion and at the layers it names: a fade wait ignores a
  // scroll, and a wait without arguments ignores the scrolling layer 10. Neither a layer at rest
  // nor a missing one is waited for.
  const char* scripts[] = {
      "GraphicScrollLoop(10, 100, 0, 0, 0, 640, 0) GraphicScrollWait(10)",  // wrapping scrolls are not waited for
      "GraphicScrollWait(10, 11)",
      "GraphicScroll(10, 1000, 300, 0) GraphicTransmittanceScrollWait(10)",
      "GraphicScroll(10, 1000, 300, 0) GraphicScrollWait()",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    ClearLayers();
    const uint32_t start = ClockMs();
    RunAnimated(std::string("GraphicLoad(10, \"plain.bmp\") ") + script);
    // The clock is virtual, so equality is exact here: the wait did not let even one frame pass.
    EXPECT_EQ(ClockMs(), start);
  }
}

TEST_F(GraphicLayerCommandsTest, FadeWaitLastsUntilTheFadeEnds) {
  const uint32_t start = ClockMs();
  // Layer 10 is named first and never fades, so the wait must go on looking at 11 and not stop at
  // the first layer at rest. The fade runs at 1000 / 400 = 2.5 per millisecond.
  RunAnimated("GraphicLoad(10, \"plain.bmp\") GraphicLoad(11, \"plain.bmp\") GraphicTransmittanceScroll(11, 1000, 400) "
              "GraphicTransmittanceScrollWait(10, 11)");
  EXPECT_EQ(Layer(11)->transmittance, 1000);
  // The velocity goes back to 0 at the target, and that is what marks the fade as over.
  EXPECT_EQ(Layer(11)->transmittanceVelocity, 0);
  EXPECT_GE(ClockMs() - start, 400u);
}

// A hidden layer does not scroll: the wait for it ends on a request.
TEST_F(GraphicLayerCommandsTest, WaitsEndOnARequest) {
  using Request = std::atomic<uint8_t> AppSettings::*;
  const Request requests[] = {&AppSettings::gExitRequest, &AppSettings::gRestartRequest,
                              &AppSettings::gShutdownRequest, &AppSettings::gLoadRequest};
  for (Request request : requests) {
    ClearLayers();
    const uint32_t start = ClockMs();
    bool requested = false;
    // The scroll would take 1000 ms if the layer were shown. Being hidden it stands still, and the
    // wait would go on for ever without the request.
    RunAnimated("GraphicLoadHide(10, \"plain.bmp\") GraphicScroll(10, 1000, 300, 0) GraphicScrollWait(10)", [&] {
      // Set once, and late enough that a visible layer would already have arrived.
      if (!requested && ClockMs() - start >= 1000) {
        gAppSettings->*request = 1;
        requested = true;
      }
    });
    EXPECT_GE(ClockMs() - start, 1000u);
    // x still 0 with the scroll still on: the wait ended through the request and not because the
    // motion was done.
    EXPECT_EQ(Layer(10)->x, 0);
    EXPECT_EQ(Layer(10)->scrollState, 1);
    // A request left standing would end the next round's wait at once. The script was cut off as
    // well, so its frames are removed before another one runs.
    gAppSettings->*request = 0;
    ScriptFramesRemoveAll(engine());
  }
}

// Nothing fades here unless the wait ends: with skip kind 2 a click ends it
// and stays for the script; otherwise it waits on (here for a request) and
// takes the click.
TEST_F(GraphicLayerCommandsTest, SkipKindTwoCutsTheWaitShortAndLeavesThePress) {
  // Both rounds get the same click at 300 ms; only the skip kind differs.
  for (int32_t skipKind : {0, 2}) {
    SCOPED_TRACE(skipKind);
    ClearLayers();
    const uint32_t start = ClockMs();
    bool pressed = false;
    // Run without the animation steps of RunAnimated, so the fade never gets nearer to its target
    // and cannot be what ends the wait.
    RunOnGameThread(
        "GraphicLoad(10, \"plain.bmp\") GraphicTransmittanceScroll(10, 1000, 1000) GraphicTransmittanceScrollWait(10)",
        [&] {
          if (!pressed && ClockMs() - start >= 300) {
            Press(ScriptInput::kMouseLeft);
            pressed = true;
          }
          // With skip kind 0 the click ends nothing, so the request is what brings the script
          // back.
          if (skipKind == 0 && ClockMs() - start >= 2000) gAppSettings->gExitRequest = 1;
        },
        skipKind);
    // Still the starting value: no fade step ran, and the cut wait did not jump to the target
    // either.
    EXPECT_EQ(Layer(10)->transmittance, 0);
    EXPECT_EQ(ScriptInputPending(ScriptInput::kMouseLeft), skipKind == 2);
    // The click left over with skip kind 2 is taken here, or it would still be pending afterwards.
    ScriptInputAcknowledge(ScriptInput::kMouseLeft);
    gAppSettings->gExitRequest = 0;
    ScriptFramesRemoveAll(engine());
  }
}

// ---- copies ----

TEST_F(GraphicLayerCommandsTest, CopyDrawsTheRectangleAndMarksItWhereItShows) {
  WritePicture("target.bmp", SolidBmp(20, 20, 0x000000));
  // Each pixel holds its source place as x * 16 + y; with y below 8 no two places share a value.
  WritePicture("tiles.bmp", Bmp24Build(8, 8, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 16 + y); }));
  struct Case {
    // The two commands give the same 4 x 4 pixels differently: GraphicCopy ends with the right and
    // bottom edge, 5 and 6, which are not copied themselves, and GraphicCopy2 with width and
    // height.
    const char* copy;
    // One rectangle around two: 2, 3 to 6, 7 as given in the picture, and the same moved by the
    // layer's place 50, 60, which is 52, 63 to 56, 67.
    WindowRect dirty;
  } cases[] = {
      {"GraphicCopy(11, 2, 3, 10, 1, 2, 5, 6)", {2, 3, 56, 67}},
      {"GraphicCopy2(11, 2, 3, 10, 1, 2, 4, 4)", {2, 3, 56, 67}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    ClearLayers();
    RunOnGameThread(std::string("GraphicLoad(10, \"tiles.bmp\") GraphicLoad(11, \"target.bmp\", 50, 60) ") + c.copy);
    const Image& target = Layer(11)->image;
    for (int32_t y = 0; y < 20; ++y) {
      for (int32_t x = 0; x < 20; ++x) {
        // The rest of the target must have stayed black, so the whole picture is compared and not
        // only the copied part.
        const bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
        // Target (2, 3) shows source (1, 2), which is 1 * 16 + 2 = 18.
        const uint32_t expected = inside ? static_cast<uint32_t>((x - 2 + 1) * 16 + (y - 3 + 2)) : 0;
        ASSERT_EQ(PixelAt(target, x, y), expected) << x << "," << y;
      }
    }
    // The rectangle as given, and where the target layer shows it.
    EXPECT_EQ(List().dirty, c.dirty);
  }
  // Into its own picture: the rectangle as it was before the copy.
  ClearLayers();
  // Source and target overlap by three pixels. The row 0, 16, 32, 48 must arrive shifted by one; a
  // plain copy from left to right would read pixels it had just written and spread the first 0
  // over the row.
  RunOnGameThread("GraphicLoad(10, \"tiles.bmp\") GraphicCopy(10, 1, 0, 10, 0, 0, 4, 1)");
  const Image& self = Layer(10)->image;
  for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(self, x, 0), static_cast<uint32_t>(x == 0 ? 0 : (x - 1) * 16));
  // Other counts and a missing source copy nothing.
  ClearLayers();
  RunOnGameThread("GraphicLoad(10, \"tiles.bmp\") GraphicLoad(11, \"target.bmp\") GraphicCopy(11, 0, 0, 10, 0, 0, 4) "
                  "GraphicCopy(11, 0, 0, 12, 0, 0, 4, 4) GraphicCopy2(11, 0, 0, 10, 0, 0, 4, 4, 1)");
  // Pixel (1, 1) of the tiles is 17, so any of the three copies would show here. At (0, 0) the
  // source is 0 and would prove nothing.
  EXPECT_EQ(PixelAt(Layer(11)->image, 1, 1), 0u);
  EXPECT_TRUE(List().dirty.Empty());
}

// ---- filters ----

TEST_F(GraphicLayerCommandsTest, FilterMakesAFreshFilterLayerOfTheKind) {
  // A number outside 1 to 4 still replaces the layer, with an empty picture.
  struct Case {
    int32_t kind;
    int32_t imageKind;
  } cases[] = {{1, kFilterSepia}, {2, kFilterGrey}, {3, kFilterNegative}, {4, kFilterNone}, {5, kImageEmpty},
               {0, kImageEmpty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ClearLayers();
    // The old layer is hidden, moved and carries a sprite, with its picture taken from layer 5.
    // The checks below find none of that: the filter starts from a fresh layer under the same
    // number.
    RunOnGameThread("GraphicLoadHide(20, \"plain.bmp\", 5, 5) GraphicLoad(5, \"anim.qzg\") "
                    "SpriteCreate(20, 1, 0, 0, 5, 0) GraphicFilter(20, " +
                    std::to_string(c.kind) + ")");
    GraphicLayer* layer = Layer(20);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->image.kind, c.imageKind);
    // Shown even though the layer it replaces was hidden.
    EXPECT_EQ(layer->visible, 1);
    EXPECT_EQ(layer->x, 0);
    EXPECT_EQ(layer->slotCount, 0);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 20}));
  }
  ClearLayers();
  // The calls with one and with three arguments must leave the loaded picture alone.
  RunOnGameThread("GraphicLoad(20, \"plain.bmp\") GraphicFilter(20) GraphicFilter(20, 2, 3)");
  EXPECT_EQ(Layer(20)->image.kind, kImageOpaque);
}

// ---- swaps ----

TEST_F(GraphicLayerCommandsTest, SwapExchangesPicturesAndPlacesOfTwoLayers) {
  WritePicture("a.bmp", SolidBmp(2, 2, 1));
  WritePicture("b.bmp", SolidBmp(2, 2, 2));
  WritePicture("c.bmp", SolidBmp(2, 2, 3));
  WritePicture("d.bmp", SolidBmp(2, 2, 4));
  struct Case {
    // With one of the two numbers missing, the swap gives the layer that is there the other
    // number. Layer 10 becomes 15 and stands between 5 and 20. With both missing, or a number
    // swapped with itself, nothing changes.
    const char* layers;  // what the list holds before
    const char* swap;
    std::vector<int32_t> numbers;
    // The numbers stay in rising order and the pictures change places, so both lists together tell
    // an exchange from a mere renumbering.
    std::vector<std::string> pictures;  // by place in the list
  } cases[] = {
      {"GraphicLoad(10, \"a.bmp\") GraphicLoad(11, \"b.bmp\")", "GraphicSwap(10, 11)", {10, 11}, {"b.bmp", "a.bmp"}},
      {"GraphicLoad(10, \"a.bmp\") GraphicLoad(11, \"b.bmp\")", "GraphicSwap(11, 10)", {10, 11}, {"b.bmp", "a.bmp"}},
      {"GraphicLoad(10, \"a.bmp\")", "GraphicSwap(10, 11)", {11}, {"a.bmp"}},
      {"GraphicLoad(11, \"b.bmp\")", "GraphicSwap(10, 11)", {10}, {"b.bmp"}},
      {"GraphicLoad(5, \"c.bmp\") GraphicLoad(10, \"a.bmp\") GraphicLoad(20, \"d.bmp\")", "GraphicSwap(10, 15)",
       {5, 15, 20}, {"c.bmp", "a.bmp", "d.bmp"}},
      // Neighbours, the two ends, and layers apart.
      {"GraphicLoad(1, \"a.bmp\") GraphicLoad(2, \"b.bmp\") GraphicLoad(3, \"c.bmp\") GraphicLoad(4, \"d.bmp\")",
       "GraphicSwap(2, 3)", {1, 2, 3, 4}, {"a.bmp", "c.bmp", "b.bmp", "d.bmp"}},
      {"GraphicLoad(1, \"a.bmp\") GraphicLoad(2, \"b.bmp\") GraphicLoad(3, \"c.bmp\") GraphicLoad(4, \"d.bmp\")",
       "GraphicSwap(4, 1)", {1, 2, 3, 4}, {"d.bmp", "b.bmp", "c.bmp", "a.bmp"}},
      {"GraphicLoad(1, \"a.bmp\") GraphicLoad(2, \"b.bmp\") GraphicLoad(3, \"c.bmp\") GraphicLoad(4, \"d.bmp\")",
       "GraphicSwap(1, 3)", {1, 2, 3, 4}, {"c.bmp", "b.bmp", "a.bmp", "d.bmp"}},
      {"GraphicLoad(1, \"a.bmp\") GraphicLoad(2, \"b.bmp\")", "GraphicSwap(1, 2) GraphicSwap(2, 1)", {1, 2},
       {"a.bmp", "b.bmp"}},
      {"GraphicLoad(1, \"a.bmp\")", "GraphicSwap(1, 1)", {1}, {"a.bmp"}},
      {"GraphicLoad(1, \"a.bmp\")", "GraphicSwap(7, 8) GraphicSwap(1)", {1}, {"a.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layers) + " " + c.swap);
    ClearLayers();
    RunOnGameThread(std::string(c.layers) + " " + c.swap);
    EXPECT_EQ(Numbers(), c.numbers);
    std::vector<std::string> pictures;
    // Walked by the next links, while the check inside follows the links back.
    for (GraphicLayer* layer = List().first; layer != nullptr; layer = layer->next) {
      pictures.push_back(layer->image.fileName.value_or(""));
      // The layer behind must point back here, and for the last one the list's own end pointer
      // must. Neighbours are where a swap most easily leaves one of these links on the wrong
      // layer.
      EXPECT_EQ(layer->next == nullptr ? List().last : layer->next->previous, layer);
    }
    // The first layer may have nothing before it, which matters when a swap brings another layer
    // to the front, as in the swap of 4 and 1.
    EXPECT_EQ(List().first == nullptr ? nullptr : List().first->previous, nullptr);
    EXPECT_EQ(pictures, c.pictures);
  }
}

// ---- the cache and the bitmap fonts ----

TEST_F(GraphicLayerCommandsTest, CacheHoldsTheLowLayersUntilDeleted) {
  // 15 is the upper limit and not an existing layer: the picture of layer 10 lies below it and
  // goes into the snapshot.
  RunOnGameThread("GraphicLoad(10, \"bg.bmp\") GraphicCache(15)");
  ASSERT_NE(List().snapshot, nullptr);
  EXPECT_EQ(List().snapshotNumber, 15);
  EXPECT_EQ(List().snapshot->width, 160);
  EXPECT_EQ(List().snapshot->height, 120);
  // 30 is 0x1E and 40 is 0x28, so the background is in the snapshot at its own place and not
  // shifted.
  EXPECT_EQ(PixelAt(*List().snapshot, 30, 40), 0x1E28C8u);
  RunOnGameThread("GraphicCacheDelete()");
  EXPECT_EQ(List().snapshot, nullptr);
}

TEST_F(GraphicLayerCommandsTest, FontGlyphsGoIntoTheTextWindow) {
  // The empty entry between the two glyphs is not counted as a glyph: number 0 starts at column 0
  // and number 1 at column 4.
  const std::vector<FrameItem> glyphs = {{0, 0, 4, 4, 0, 0, 0, 0}, {}, {4, 0, 4, 4, 0, 0, 0, 0}};
  WritePicture("gfont.qzg", QzgPicture(SolidBmp(8, 4, 0x112233), SolidBmp(8, 4, 0), glyphs));
  WritePicture("ofont.qzg", QzgPicture(SolidBmp(8, 4, 0xFFFFFF), SolidBmp(8, 4, 0), glyphs));
  RunOnGameThread("GraphicLoad(10, \"plain.bmp\") GraphicTextRect(10, 2, 3, 100, 100)");
  // The glyph commands name no layer, so the window must be selected before they run.
  TextWindowSelect(engine(), 10);
  // The fonts are set first, as the glyph commands take their pictures from them. Two glyphs from
  // different fonts and one number that does not exist make three sprites, in this order.
  RunOnGameThread("GraphicFontSet(\"gfont.qzg\") OriginalFontSet(\"ofont.qzg\") GraphicFont(1) OriginalFont(0) "
                  "GraphicFont(7)");
  EXPECT_EQ(gGraphicFontImage.fileName.value_or(""), "gfont.qzg");
  EXPECT_EQ(gOriginalFontImage.fileName.value_or(""), "ofont.qzg");
  const GraphicLayer& layer = *Layer(10);
  // A glyph the font lacks leaves a sprite showing nothing.
  ASSERT_EQ(layer.slotCount, 3);
  // The number 7 still takes a slot, so the count is three, but the sprite has no picture to draw
  // from.
  EXPECT_EQ(layer.slots[2]->sourceImage, nullptr);
  EXPECT_EQ(layer.slots[0]->kind, kSpriteGraphicGlyph);
  EXPECT_EQ(layer.slots[0]->sourceRect.left, 4);
  // The first glyph stands at the left edge of the text area, which was set to 2.
  EXPECT_EQ(layer.slots[0]->x, 2);
  EXPECT_EQ(layer.slots[1]->kind, kSpriteOriginalGlyph);
  EXPECT_EQ(layer.slots[1]->sourceRect.left, 0);
  {
    // The font pictures are globals and would outlive the test. They are cleared under the screen
    // lock, so that no drawing that holds it finds them half gone; the block releases it at once.
    std::lock_guard lock(gScreenLock);
    ImageClear(gGraphicFontImage);
    ImageClear(gOriginalFontImage);
  }
}

// ---- composition of loaded pictures ----

TEST_F(GraphicLayerCommandsTest, PictureAtTransmittance300OverABackgroundComposes) {
  // The picture is loaded at 100, 100 and then moved, so drawing it at the old place would be
  // noticed as well.
  RunOnGameThread("GraphicLoad(0, \"bg.bmp\") GraphicLoad(20, \"chara.qzg\", 100, 100) "
                  "GraphicMove(20, 20, 30) GraphicTransmittance(20, 300)");
  Image target;
  ImageCreate(target, 160, 120, 32);
  ASSERT_TRUE(GraphicLayerListDrawTo(List(), target, PixelRect{0, 0, 160, 120}));
  // 300 x 0.255 is 76.5, and the fraction is dropped.
  const uint32_t level = 76;  // trunc(300 x 0.255)
  EXPECT_EQ(Layer(20)->transparencyLevel, level);
  // The same formula as bg.bmp, so the expected pixel needs no second picture.
  auto background = [](int32_t x, int32_t y) { return static_cast<uint32_t>(x << 16 | y << 8 | 0xC8); };
  // The first five points lie in the picture and touch each of the four mask columns, with corners
  // among them. The other four lie just outside its left, right and lower edge, and at the place
  // it was loaded to.
  struct Point {
    int32_t x, y;
  } points[] = {{20, 30}, {29, 69}, {30, 45}, {45, 50}, {59, 30}, {19, 30}, {60, 69}, {20, 70}, {100, 100}};
  for (const Point& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    // The picture is 40 pixels wide and high and now starts at 20, 30; the right and lower edges
    // no longer belong to it.
    const bool inside = p.x >= 20 && p.x < 60 && p.y >= 30 && p.y < 70;
    const uint32_t expected =
        inside ? BlitResult(kCharaColour, background(p.x, p.y), WeightWordOf(kCharaMasks[(p.x - 20) / 10], level)) : background(p.x, p.y);
    EXPECT_EQ(PixelAt(target, p.x, p.y), expected);
  }
  // Worked out by hand for the opaque column: w = 75 on every channel.
  EXPECT_EQ(PixelAt(target, 20, 30), 0xB64F48u);
}

}  // namespace

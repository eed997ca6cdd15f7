// Layer blocks of save files: the bytes written for a layer, the layer and
// its sprites rebuilt from them, when pictures are loaded again, and damaged
// blocks.
#include "graphics/graphic_layer_save.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/little_endian.h"
#include "platform/window/ui_responder.h"
#include "shell/archive.h"
#include "tests/graphics/test_pictures.h"
#include "tests/support/temp_dir.h"

namespace {

// Offsets stored in a block count from the start of the save image, not from the block. A start
// other than 0 keeps the two apart: the picture name of a block here is at 1008 + 280 = 1288,
// where an offset from the block would read 280.
constexpr uint64_t kBlockStart = 1008;  // the block follows 1008 bytes of other save data

// Writes a picture of two equal pixels in one row, colour as 0xRRGGBB. Writing the same name again
// replaces the file, which the reload test uses to tell a fresh load from a picture that was kept.
void WriteBmp(const TempDir& dir, const std::string& name, uint32_t colour) {
  BmpLayout bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bits = BmpPackRows(PixelRows(1, std::vector<uint32_t>(2, colour)), 24, true);
  const Bytes file = BmpBuild(bmp);
  dir.WriteFile(name, std::string(file.begin(), file.end()));
}

// The whole save image: other data, then the layer's block.
Bytes SaveImage(GraphicLayer& layer) {
  // The writer must be told where the block will stand, because the offsets it stores depend on
  // it. Its own bytes begin with the block, so they are copied in behind the filler.
  SaveByteWriter writer(kBlockStart);
  GraphicLayerSave(layer, writer);
  Bytes image(kBlockStart + writer.Bytes().size(), 0xEE);
  std::copy(writer.Bytes().begin(), writer.Bytes().end(), image.begin() + kBlockStart);
  return image;
}

// The fields a test does not set keep the defaults of Sprite, and the byte test relies on those
// being saved as zero, or as -1 for the layer shown.
std::unique_ptr<Sprite> NewSprite(uint32_t kind) {
  auto sprite = std::make_unique<Sprite>();
  sprite->kind = kind;
  return sprite;
}

// Answers with Ignore, so that a load whose picture is missing goes on without it instead of
// asking again, and counts the questions.
class IgnoringResponder : public UiResponder {
 public:
  int boxes = 0;
  int AnswerMessageBox(const MessageBoxRequest&) override {
    ++boxes;
    return IDIGNORE;
  }
};

// The tests load pictures by bare name. The archive table is reset before and after each of them
// so that nothing registered elsewhere takes part in finding the file.
class GraphicLayerSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ArchiveTableReset();
    WriteBmp(dir, "bg.bmp", 0xFF0000);
  }
  void TearDown() override { ArchiveTableReset(); }
  TempDir dir;
};

// A layer with every stored field set, five slots (one empty), two texts,
// a sprite of another layer's image with items, and a line marker.
GraphicLayer* BuildLayer(GraphicLayerList& list, Image*& otherImage) {
  // The second layer exists so that a sprite can show a picture that is not its own layer's. The
  // block can hold no pointer, so it stores the number 8 instead.
  GraphicLayer* other = GraphicLayerCreate(list, 8);
  otherImage = &other->image;
  GraphicLayer* layer = GraphicLayerCreate(list, 3);
  EXPECT_TRUE(GraphicLayerLoadFile(*layer, "bg.bmp"));
  // The block has whole numbers for the position and cuts towards zero: 12.75 is saved as 12 and
  // -3.5 as -3, not -4.
  layer->x = 12.75;
  layer->y = -3.5;
  layer->visible = 1;
  layer->fontNumber = 2;
  layer->textColour = 0x112233;
  layer->cursorX = 40;
  layer->cursorY = 50;
  layer->textArea = {1, 2, 300, 400};
  layer->keyWaitIconPosition = 1;
  layer->keyWaitIconX = 5;
  layer->keyWaitIconY = 6;
  // The 100 reached so far is not what gets saved. While a fade runs the block takes its target,
  // so 400 is expected in the bytes and after loading.
  layer->transmittance = 100;
  layer->transmittanceVelocity = 0.5;  // a fade running towards 400
  layer->transmittanceTarget = 400;
  layer->historyCaptured = 1;
  layer->effect = 3;
  layer->shadowColour = 0x010203;
  layer->borderColour = 0x040506;
  // Scaling is switched off, yet the scale, centre, motion and target below must still be saved:
  // storing them does not depend on the switch.
  layer->scaleOn = 0;
  layer->scaleX = 1.25;
  layer->scaleY = 0.75;
  layer->scaleCentreX = 7;
  layer->scaleCentreY = 8;
  layer->scaleMotion = 1;
  layer->scaleVelocityX = 0.001;
  layer->scaleVelocityY = -0.002;
  layer->scaleTargetX = 2.5;
  layer->scaleTargetY = 3.5;
  layer->rotationCentreX = 9;
  layer->rotationCentreY = 10;
  layer->rotationMotion = 2;
  layer->rotationVelocity = 0.125;
  layer->rotationTarget = 500;
  layer->originX = 11;
  layer->originY = 12;

  // Text comes in two forms. This sprite has a string, which goes to the block's string area and
  // is reached by offset and length; the next has a single character held in the record itself.
  auto text = NewSprite(kSpriteTextGlyph);
  text->text = "AB";
  text->x = 20;
  text->y = 21;
  text->width = 32;
  text->height = 16;
  text->visible = 1;
  text->fontNumber = 4;
  text->textColour = 0xABCDEF;
  text->effect = 2;
  text->shadowColour = 0x111111;
  text->borderColour = 0x222222;
  auto character = NewSprite(kSpriteTextGlyph);
  character->character[0] = static_cast<char>(0x82);
  character->character[1] = static_cast<char>(0xA0);
  character->x = 52;
  character->textColour = 0x00FF00;
  character->choiceTag = 1;
  auto frame = NewSprite(kSpriteLayerFrame);
  // Each item is eight 32-bit words: x, y, width, height, duration, two more, and the item kind
  // last. Two items therefore take 64 bytes in the block.
  frame->sourceImage = otherImage;
  frame->items = {FrameItem{0, 0, 4, 4, 30, 0, 0, 0}, FrameItem{1, 0, 0, 0, 0, 0, 0, 1}};
  frame->sequence = -1;
  frame->frameIndex = 0;
  frame->timeLeft = 25;
  frame->motionMode = 2;
  frame->sourceRect = {0, 0, 4, 4};
  frame->commandNumber = 77;
  frame->commandSprite = 1;
  auto marker = NewSprite(kSpriteLineMarker);
  marker->y = 99;

  GraphicLayerSpriteAdd(*layer, std::move(text));
  GraphicLayerSpriteAdd(*layer, std::move(character));
  GraphicLayerSpriteAdd(*layer, NewSprite(kSpriteImageFrame));
  GraphicLayerSpriteAdd(*layer, std::move(frame));
  GraphicLayerSpriteAdd(*layer, std::move(marker));
  // Resetting the pointer directly leaves the gap in place. GraphicLayerSpriteDelete would close
  // it up, and the save of an empty slot would go untested.
  layer->slots[2].reset();  // an empty slot inside the used range
  EXPECT_EQ(layer->slotCount, 5);
  return layer;
}

// The expected image, filled in by offset with little-endian values. It starts as zeros, so a
// field that a test does not set here is required to be zero in the saved block too. Text copies
// the closing NUL as well.
struct Expect {
  Bytes bytes;
  void I32(uint64_t at, int32_t v) { PutLe32(bytes.data() + at, static_cast<uint32_t>(v)); }
  void U8(uint64_t at, uint8_t v) { bytes[at] = v; }
  void F64(uint64_t at, double v) { PutLeF64(bytes.data() + at, v); }
  void Text(uint64_t at, const char* text) { std::memcpy(bytes.data() + at, text, std::strlen(text) + 1); }
};

TEST_F(GraphicLayerSaveTest, BlockBytesFieldByField) {
  GraphicLayerList list;
  Image* otherImage = nullptr;
  GraphicLayer* layer = BuildLayer(list, otherImage);
  const Bytes image = SaveImage(*layer);

  const uint64_t h = kBlockStart;
  // The parts follow one another without padding: a header of 280 bytes, "bg.bmp" with its NUL (7)
  // at 1288, "AB" with its NUL (3) at 1295, two items (64) at 1298, five records of 120 at 1362,
  // and the end at 1962.
  const uint64_t name = h + 280, text = name + 7, items = text + 3, records = items + 64, end = records + 5 * 120;
  Expect e{Bytes(end, 0)};
  std::fill(e.bytes.begin(), e.bytes.begin() + kBlockStart, 0xEE);
  // The header begins with its own size, which lets a loader accept a shorter one. The word after
  // it is the end of the block as an offset in the image, 1962, and not the block's length of 954.
  e.I32(h + 0, 280);
  e.I32(h + 4, static_cast<int32_t>(end));
  e.I32(h + 8, 3);
  e.I32(h + 12, kImageOpaque);
  e.I32(h + 32, 12);
  e.I32(h + 36, -3);
  e.U8(h + 40, 1);
  e.I32(h + 44, 2);
  e.I32(h + 48, 0x112233);
  e.I32(h + 52, 40);
  e.I32(h + 56, 50);
  for (int i = 0; i < 4; ++i) e.I32(h + 60 + 4 * i, std::array{1, 2, 300, 400}[i]);
  e.I32(h + 76, 1);
  e.I32(h + 80, 5);
  e.I32(h + 84, 6);
  // Strings are stored as an offset and a length that counts the NUL, so the six letters of the
  // name give 7.
  e.I32(h + 92, static_cast<int32_t>(name));
  e.I32(h + 96, 7);
  // The count is that of the slots in use, the empty one included, so there are five records for
  // four sprites.
  e.I32(h + 108, static_cast<int32_t>(records));
  e.I32(h + 112, 5);
  e.I32(h + 116, 400);
  e.U8(h + 120, 1);
  e.I32(h + 124, 3);
  e.I32(h + 128, 0x010203);
  e.I32(h + 132, 0x040506);
  // The doubles stand at multiples of 8 from the block's start, which leaves unused zero bytes
  // after single-byte fields such as the one at 192.
  e.F64(h + 168, 1.25);
  e.F64(h + 176, 0.75);
  e.I32(h + 184, 7);
  e.I32(h + 188, 8);
  e.U8(h + 192, 1);
  e.F64(h + 200, 0.001);
  e.F64(h + 208, -0.002);
  e.F64(h + 216, 2.5);
  e.F64(h + 224, 3.5);
  e.I32(h + 240, 9);
  e.I32(h + 244, 10);
  e.I32(h + 248, 2);
  e.F64(h + 256, 0.125);
  e.I32(h + 264, 500);
  e.I32(h + 268, 11);
  e.I32(h + 272, 12);
  e.Text(name, "bg.bmp");
  e.Text(text, "AB");
  // Both items in a row, each field as one word. Only the last word of the second is its kind; the
  // 1 in front of it is its x.
  const int32_t itemWords[16] = {0, 0, 4, 4, 30, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) e.I32(items + 4 * i, itemWords[i]);
  // A record opens with its size, from which the loader steps to the next. The empty slot has this
  // word too, and nothing else.
  for (uint64_t r = records; r < end; r += 120) e.I32(r, 120);
  // Slot 0: the text sprite.
  uint64_t r = records;
  e.I32(r + 8, 3);
  e.U8(r + 12, 1);
  e.I32(r + 16, 20);
  e.I32(r + 20, 21);
  e.I32(r + 24, 32);
  e.I32(r + 28, 16);
  // The number of the layer whose picture is shown, with -1 for none. A text sprite has a picture
  // of its own or none yet, so it gets -1.
  e.I32(r + 52, -1);
  e.I32(r + 64, 4);
  e.I32(r + 68, 0xABCDEF);
  e.I32(r + 84, static_cast<int32_t>(text));
  e.I32(r + 88, 3);
  e.I32(r + 100, 2);
  e.I32(r + 104, 0x111111);
  e.I32(r + 108, 0x222222);
  // Slot 1: one double-byte character.
  r += 120;
  e.I32(r + 8, 3);
  // No text offset or length is expected for this record: the character's two bytes at 60 and 61
  // are all there is, and both words stay zero.
  e.I32(r + 16, 52);
  e.I32(r + 52, -1);
  e.U8(r + 60, 0x82);
  e.U8(r + 61, 0xA0);
  e.I32(r + 68, 0x00FF00);
  e.I32(r + 80, 1);
  // Slot 2 is empty. Slot 3: a frame of layer 8's picture.
  r += 240;
  // The step of 240 passed over the record of the empty slot. The rectangle starts at 32 in the
  // record, and as its left and top are 0, only right and bottom are set below.
  e.I32(r + 8, 1);
  e.I32(r + 32 + 8, 4);
  e.I32(r + 32 + 12, 4);
  e.I32(r + 48, 25);
  e.I32(r + 52, 8);
  e.I32(r + 56, 2);
  e.I32(r + 72, -1);
  e.I32(r + 92, 77);
  e.U8(r + 96, 1);
  // The items are given by offset and by length in bytes, 2 * 32 = 64, not by their number.
  e.I32(r + 112, static_cast<int32_t>(items));
  e.I32(r + 116, 64);
  // Slot 4: a line marker, showing no layer.
  r += 120;
  e.I32(r + 8, 7);
  e.I32(r + 20, 99);
  e.I32(r + 52, -1);

  ASSERT_EQ(image.size(), e.bytes.size());
  // The sizes are compared first, so the loop cannot run past the expected bytes. It stops at the
  // first difference, as one shifted field would otherwise report hundreds.
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i], e.bytes[i]) << "byte " << i - kBlockStart << " of the block";
  // Saving also leaves the header it wrote in the layer, byte for byte.
  EXPECT_TRUE(std::equal(layer->saveHeader.begin(), layer->saveHeader.end(), image.begin() + kBlockStart));
}

TEST_F(GraphicLayerSaveTest, LayerAndSpritesComeBack) {
  Bytes image;
  {
    // The layers that were saved are gone before the load begins. Whatever comes back must come
    // from the bytes, and layer 8 does not exist in the new list.
    GraphicLayerList list;
    Image* otherImage = nullptr;
    image = SaveImage(*BuildLayer(list, otherImage));
  }
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 3);
  // A running fade and a sprite are put in beforehand, so that the test notices if loading leaves
  // either of them behind.
  layer->transmittanceVelocity = 1.0;
  GraphicLayerSpriteAdd(*layer, NewSprite(kSpriteLineMarker));  // replaced
  ASSERT_TRUE(GraphicLayerLoad(*layer, image, kBlockStart));

  EXPECT_EQ(layer->image.fileName, "bg.bmp");
  EXPECT_EQ(layer->image.kind, kImageOpaque);
  // The block holds only the name of the picture. These pixels were read from bg.bmp again.
  EXPECT_EQ(PlaneTopDown(layer->image), (std::vector<uint32_t>{0xFF0000, 0xFF0000}));
  EXPECT_EQ(layer->x, 12.0);
  EXPECT_EQ(layer->y, -3.0);
  EXPECT_EQ(layer->visible, 1);
  EXPECT_EQ(layer->fontNumber, 2);
  EXPECT_EQ(layer->textColour, 0x112233u);
  EXPECT_EQ(layer->cursorX, 40);
  EXPECT_EQ(layer->cursorY, 50);
  EXPECT_EQ(layer->textArea, (WindowRect{1, 2, 300, 400}));
  EXPECT_EQ(layer->keyWaitIconPosition, 1);
  EXPECT_EQ(layer->keyWaitIconX, 5);
  EXPECT_EQ(layer->keyWaitIconY, 6);
  EXPECT_EQ(layer->transmittance, 400.0);  // the fade's end, with no motion
  EXPECT_EQ(layer->transmittanceVelocity, 0.0);
  EXPECT_EQ(layer->historyCaptured, 1);
  EXPECT_EQ(layer->effect, 3);
  EXPECT_EQ(layer->shadowColour, 0x010203u);
  EXPECT_EQ(layer->borderColour, 0x040506u);
  EXPECT_EQ(layer->scaleX, 1.25);
  EXPECT_EQ(layer->scaleY, 0.75);
  EXPECT_EQ(layer->scaleCentreX, 7);
  EXPECT_EQ(layer->scaleCentreY, 8);
  // Unlike the fade, a scale or rotation motion is restored as still running, with its velocity
  // and target.
  EXPECT_EQ(layer->scaleMotion, 1);
  EXPECT_EQ(layer->scaleVelocityX, 0.001);
  EXPECT_EQ(layer->scaleVelocityY, -0.002);
  EXPECT_EQ(layer->scaleTargetX, 2.5);
  EXPECT_EQ(layer->scaleTargetY, 3.5);
  EXPECT_EQ(layer->rotationCentreX, 9);
  EXPECT_EQ(layer->rotationCentreY, 10);
  EXPECT_EQ(layer->rotationMotion, 2);
  EXPECT_EQ(layer->rotationVelocity, 0.125);
  EXPECT_EQ(layer->rotationTarget, 500);
  EXPECT_EQ(layer->originX, 11);
  EXPECT_EQ(layer->originY, 12);

  // The empty slot is skipped: four sprites fill slots 0..3.
  ASSERT_EQ(layer->slotCount, 4);
  // The order of the sprites is kept but their indices can change: the frame saved in slot 3 is
  // found in slot 2, and the marker from slot 4 in slot 3.
  const Sprite& text = *layer->slots[0];
  EXPECT_EQ(text.kind, kSpriteTextGlyph);
  EXPECT_EQ(text.text, "AB");
  // The glyph pixels are not in the block. Loading draws the text anew from the string, font and
  // colours, and the sprite owns the result.
  EXPECT_NE(text.sourceImage, nullptr);  // rendered again
  EXPECT_EQ(text.sourceImage, text.ownedImage.get());
  EXPECT_EQ(text.x, 20);
  EXPECT_EQ(text.width, 32);
  EXPECT_EQ(text.fontNumber, 4);
  EXPECT_EQ(text.textColour, 0xABCDEFu);
  EXPECT_EQ(text.effect, 2);
  EXPECT_EQ(text.shadowColour, 0x111111u);
  EXPECT_EQ(text.borderColour, 0x222222u);
  const Sprite& character = *layer->slots[1];
  EXPECT_EQ(character.kind, kSpriteTextGlyph);
  EXPECT_FALSE(character.text.has_value());
  EXPECT_EQ(std::string(character.character), "\x82\xA0");
  EXPECT_NE(character.sourceImage, nullptr);
  EXPECT_EQ(character.choiceTag, 1);
  const Sprite& frame = *layer->slots[2];
  GraphicLayer* other = GraphicLayerFind(list, 8);  // made, empty, for the sprite to show
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(frame.sourceImage, &other->image);
  // The count follows from the stored length: 64 bytes at 32 an item make 2.
  ASSERT_EQ(frame.items.size(), 2u);
  EXPECT_EQ(frame.items[0].duration, 30);
  EXPECT_EQ(frame.items[1].itemKind, 1);
  EXPECT_EQ(frame.sequence, -1);
  EXPECT_EQ(frame.timeLeft, 25);
  EXPECT_EQ(frame.motionMode, 2u);
  EXPECT_EQ(frame.sourceRect, (WindowRect{0, 0, 4, 4}));
  EXPECT_EQ(frame.commandNumber, 77u);
  EXPECT_EQ(frame.commandSprite, 1);
  // The link back to the layer is set by adding the sprite during the load; it is not part of the
  // record.
  EXPECT_EQ(frame.layer, layer);
  const Sprite& marker = *layer->slots[3];
  EXPECT_EQ(marker.kind, kSpriteLineMarker);
  EXPECT_EQ(marker.y, 99);
  EXPECT_EQ(marker.sourceImage, nullptr);
}

// Checks an animation saved in the middle: the frame index, the time left on it and the rectangle
// must agree after the load, or the loop would jump. The frames lie at x = 0, 10, 20 and 30, so
// frame 3 shows 30..40.
TEST_F(GraphicLayerSaveTest, LoopingSpriteResumesOnItsFrame) {
  GraphicLayerList list;
  GraphicLayer* layer = GraphicLayerCreate(list, 1);
  auto sprite = NewSprite(kSpriteLayerFrame);
  // The sprite shows its own layer's picture. That is saved as layer number 1 and must lead back
  // to the layer being loaded, not to a new one.
  sprite->sourceImage = &layer->image;
  for (int32_t i = 0; i < 4; ++i) sprite->items.push_back(FrameItem{i * 10, 0, 10, 10, 50, 0, 0, 0});
  sprite->motionMode = 2;
  sprite->frameIndex = 3;
  sprite->timeLeft = 12;
  sprite->sourceRect = {30, 0, 40, 10};
  GraphicLayerSpriteAdd(*layer, std::move(sprite));
  const Bytes image = SaveImage(*layer);

  GraphicLayerSpritesClear(*layer);
  ASSERT_TRUE(GraphicLayerLoad(*layer, image, kBlockStart));
  ASSERT_EQ(layer->slotCount, 1);
  Sprite& back = *layer->slots[0];
  EXPECT_EQ(back.sourceImage, &layer->image);
  EXPECT_EQ(back.frameIndex, 3);
  EXPECT_EQ(back.timeLeft, 12);
  EXPECT_EQ(back.sourceRect, (WindowRect{30, 0, 40, 10}));
  // Of the 12 units left, 11 leave one, and the step reports no change of frame. One more uses the
  // frame up, and the last frame gives way to the first.
  EXPECT_FALSE(SpriteFrameTimeStep(back, 11));
  EXPECT_EQ(back.frameIndex, 3);
  EXPECT_TRUE(SpriteFrameTimeStep(back, 1));
  EXPECT_EQ(back.frameIndex, 0);  // the loop goes round
}

// Loading keeps the picture on show only if it is the saved file, the save has no scrolling,
// scaling or angle, and the layer is not turned at present. Any one of these otherwise calls for a
// fresh read of the file.
TEST_F(GraphicLayerSaveTest, PictureIsLoadedAgainOnlyWhenItMust) {
  struct Case {
    const char* what;
    const char* shownNow;  // the file the layer shows when the save is loaded
    int32_t savedScroll;
    uint8_t savedScaleOn;
    double savedAngle;
    double angleNow;
    bool reloaded;
  } cases[] = {
      {"same still picture", "bg.bmp", 0, 0, 0.0, 0.0, false},
      {"another picture", "other.bmp", 0, 0, 0.0, 0.0, true},
      {"saved scrolling", "bg.bmp", 2, 0, 0.0, 0.0, true},
      {"saved scaled", "bg.bmp", 0, 1, 0.0, 0.0, true},
      {"saved turned", "bg.bmp", 0, 0, 90.0, 0.0, true},
      {"turned now", "bg.bmp", 0, 0, 0.0, 45.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are written anew in each pass, because the pass before left bg.bmp blue.
    WriteBmp(dir, "bg.bmp", 0xFF0000);
    WriteBmp(dir, "other.bmp", 0x00FF00);
    GraphicLayerList list;
    GraphicLayer* layer = GraphicLayerCreate(list, 1);
    GraphicLayerLoadFile(*layer, "bg.bmp");
    // The layer first takes the state to be saved and then, after SaveImage, the state in which
    // the load finds it. Only the angle and the file differ between cases at that second point.
    layer->scrollState = c.savedScroll;
    layer->scaleOn = c.savedScaleOn;
    layer->rotationAngle = c.savedAngle;
    const Bytes image = SaveImage(*layer);

    layer->scrollState = 0;
    layer->scaleOn = 0;
    layer->rotationAngle = c.angleNow;
    GraphicLayerLoadFile(*layer, c.shownNow);
    // The file changes on disk: a load shows blue, no load keeps what is shown.
    WriteBmp(dir, "bg.bmp", 0x0000FF);
    // For the case without a reload this is the red of the first bg.bmp. In the case of the other
    // picture it is green, and the load must turn it blue.
    const uint32_t before = PlaneTopDown(layer->image)[0];
    ASSERT_TRUE(GraphicLayerLoad(*layer, image, kBlockStart));
    EXPECT_EQ(PlaneTopDown(layer->image)[0], c.reloaded ? 0x0000FFu : before);
    EXPECT_EQ(layer->image.fileName, "bg.bmp");
  }
}

// The offset of the first sprite record of a block.
uint32_t RecordsAt(const Bytes& image) { return LeU32(image.data() + kBlockStart + 108); }

// A block is checked as a whole before the layer is touched. Each case damages one word of a good
// block, and the refused load must leave position, sprites, picture and header as they were.
TEST_F(GraphicLayerSaveTest, DamagedBlocksLeaveTheLayerAlone) {
  GraphicLayerList list;
  GraphicLayer* source = GraphicLayerCreate(list, 2);
  GraphicLayerLoadFile(*source, "bg.bmp");
  auto text = NewSprite(kSpriteTextGlyph);
  text->text = "text";
  GraphicLayerSpriteAdd(*source, std::move(text));
  auto frame = NewSprite(kSpriteLayerFrame);
  frame->sourceImage = &source->image;
  frame->items = {FrameItem{0, 0, 1, 1, 10, 0, 0, 0}};
  GraphicLayerSpriteAdd(*source, std::move(frame));
  const Bytes good = SaveImage(*source);
  const uint32_t records = RecordsAt(good);
  const uint32_t size = static_cast<uint32_t>(good.size());

  // Most values sit just beyond a limit. A name length of 6 ends on the "p" before the NUL, size -
  // 100 leaves too little for a record of 120, and 1001 is one sprite too many. The items offset
  // 0xFFFFFFF0 plus their 32 bytes would wrap to 16 in 32-bit arithmetic, so the sum has to be
  // formed in a wider type.
  struct Case {
    const char* what;
    uint64_t at;  // a u32 of the image to change
    uint32_t value;
  } cases[] = {
      {"name past the end", kBlockStart + 92, size},
      {"name running past the end", kBlockStart + 96, size},
      {"name without its NUL", kBlockStart + 96, 6},
      {"records past the end", kBlockStart + 108, size - 100},
      {"count of 100000", kBlockStart + 112, 100000},
      {"count of 1001", kBlockStart + 112, 1001},
      {"record size 0", records, 0},
      {"record size 119", records, 119},
      {"record size stepping past the end", records, size},
      {"text past the end", records + 84, size + 1},
      {"text length past the end", records + 88, 0xFFFFFFFF},
      {"items past the end", records + 120 + 112, 0xFFFFFFF0},
      {"item length past the end", records + 120 + 116, size},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy in each pass keeps the damage to one word.
    Bytes image = good;
    PutLe32(image.data() + c.at, c.value);
    GraphicLayer* layer = GraphicLayerCreate(list, 5);
    layer->x = 77.5;
    layer->visible = 1;
    GraphicLayerSpriteAdd(*layer, NewSprite(kSpriteLineMarker));
    // A copy, not a reference, so that it still has the old bytes after the load.
    const auto header = layer->saveHeader;
    EXPECT_FALSE(GraphicLayerLoad(*layer, image, kBlockStart));
    EXPECT_EQ(layer->x, 77.5);
    EXPECT_EQ(layer->slotCount, 1);
    EXPECT_EQ(layer->slots[0]->kind, kSpriteLineMarker);
    EXPECT_FALSE(layer->image.fileName.has_value());
    EXPECT_EQ(layer->saveHeader, header);
    GraphicLayerDelete(list, 5);
  }
  // A header past the end, or running past it.
  GraphicLayer* layer = GraphicLayerCreate(list, 6);
  // In turn: no byte left at all, two bytes where the size word needs four, and 200 bytes of a
  // header that claims 280. The last start lies so high that adding 4 to it wraps round to 1,
  // which a plain comparison of the sum with the size would let through.
  EXPECT_FALSE(GraphicLayerLoad(*layer, good, good.size()));
  EXPECT_FALSE(GraphicLayerLoad(*layer, good, good.size() - 2));
  EXPECT_FALSE(GraphicLayerLoad(*layer, std::span(good).first(kBlockStart + 200), kBlockStart));
  EXPECT_FALSE(GraphicLayerLoad(*layer, good, UINT64_MAX - 2));
  EXPECT_EQ(layer->slotCount, 0);
}

TEST_F(GraphicLayerSaveTest, KindSourceLayerAndShortHeader) {
  GraphicLayerList list;
  GraphicLayer* saved = GraphicLayerCreate(list, 4);
  // The picture is made in memory and given the name of a file that does not exist, so it can be
  // saved but not loaded again.
  ImageCreate(saved->image, 2, 2, 32);
  ImageMaskPlaneCreate(saved->image);
  saved->image.kind = kImageTransparent;
  saved->image.fileName = "gone.png";
  saved->rotationAngle = 0.0;
  saved->originX = 5;
  saved->x = 30;
  auto orphan = NewSprite(kSpriteLayerFrame);  // its layer was deleted before the save
  GraphicLayerSpriteAdd(*saved, std::move(orphan));
  const Bytes image = SaveImage(*saved);
  // A sprite without a source picture is saved with layer number -1. The load must take that as
  // none and not look for, or create, such a layer.
  EXPECT_EQ(LeI32(image.data() + RecordsAt(image) + 52), -1);
  GraphicLayerDelete(list, 4);

  // The picture cannot be loaded again: the layer stays empty, not kind 2
  // without planes, and the orphan sprite makes no layer -1.
  IgnoringResponder responder;
  ScopedUiResponder scope(&responder);
  GraphicLayer* layer = GraphicLayerCreate(list, 4);
  // A missing picture does not count as damage: the load succeeds, and the position and the
  // sprites are still restored.
  ASSERT_TRUE(GraphicLayerLoad(*layer, image, kBlockStart));
  EXPECT_GE(responder.boxes, 1);
  EXPECT_EQ(layer->image.kind, kImageEmpty);
  EXPECT_EQ(layer->image.colourPixels(), nullptr);
  EXPECT_EQ(GraphicLayerFind(list, -1), nullptr);
  ASSERT_EQ(layer->slotCount, 1);
  EXPECT_EQ(layer->slots[0]->sourceImage, nullptr);
  EXPECT_EQ(layer->x, 30.0);

  // A header of 200 bytes: the fields past them keep the layer's values.
  Bytes shortHeader = image;
  // The offsets of the name and the records lie within the first 200 bytes, so both are still
  // found. The angle at 232 and the origin at 268 lie beyond and must not be read, although the
  // block has bytes there.
  PutLe32(shortHeader.data() + kBlockStart, 200);
  PutLe32(shortHeader.data() + kBlockStart + 32, 44);  // x
  PutLeF64(shortHeader.data() + kBlockStart + 232, 123.0);  // angle: not held
  layer->rotationAngle = 7.0;
  layer->originX = 9;
  // A pattern that neither source contains, to expose any part of the header that the load fails
  // to write.
  layer->saveHeader.fill(0xAB);
  ASSERT_TRUE(GraphicLayerLoad(*layer, shortHeader, kBlockStart));
  EXPECT_EQ(layer->x, 44.0);
  EXPECT_EQ(layer->rotationAngle, 7.0);
  EXPECT_EQ(layer->originX, 9);
  EXPECT_TRUE(std::equal(layer->saveHeader.begin(), layer->saveHeader.begin() + 200, shortHeader.begin() + kBlockStart));
  // The block itself has 5 here and 123.0 at 232. Finding 9 and 7.0 shows that the tail was filled
  // from the layer's current fields and not copied past the stated size.
  EXPECT_EQ(LeI32(layer->saveHeader.data() + 268), 9);  // the rest from the layer
  EXPECT_EQ(LeF64(layer->saveHeader.data() + 232), 7.0);
}

}  // namespace

// Text laid out in a layer's text area with fixed and proportional cells.
#include "graphics/graphic_layer_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/font_record.h"
#include "shell/font_slot.h"

namespace {

constexpr const char* kWide = "\x82\xa0";  // a double-byte character
// Thirteen bytes of Shift-JIS, so a copy of 14 takes the closing zero with it.
constexpr const char* kMsGothic = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック

class LayerTextTest : public testing::Test {
 protected:
  void SetUp() override {
    // The slots are global and some tests change them, so a copy is kept and TearDown puts it back
    // after the font records are gone.
    saved_ = gFontSlots;
    // Real font records over fixed slots: cells of 24 x 24 in a monospace face.
    FontRecordsCreate();
    for (FontSlot& slot : gFontSlots) std::copy(kMsGothic, kMsGothic + 14, slot.font.faceName.begin());
    layer_ = GraphicLayerCreate(list_, 10);
    // Left, top, right and bottom. The area is 576 wide, or 24 cells of 24, and 73 high, which is
    // three cells and one pixel over. Setting the area does not move the cursor, hence the reset
    // that follows.
    layer_->textArea = {10, 5, 586, 78};
    GraphicLayerTextCursorReset(*layer_);
  }
  void TearDown() override {
    FontRecordsDestroy();
    gFontSlots = saved_;
  }

  // Collects sprites in slot order, which in these tests is the order they were added. Slots below
  // slotCount may be null, because clearing text leaves holes, so the null test has to come first.
  std::vector<const Sprite*> Sprites(uint32_t kind) const {
    std::vector<const Sprite*> found;
    for (int32_t i = 0; i < layer_->slotCount; ++i) {
      const Sprite* sprite = layer_->slots[static_cast<size_t>(i)].get();
      if (sprite != nullptr && sprite->kind == kind) found.push_back(sprite);
    }
    return found;
  }
  // A failed check is reported at these lines, not at the calling test, so the printed coordinates
  // are what tells one call from another.
  void Cursor(int32_t x, int32_t y) const {
    EXPECT_EQ(layer_->cursorX, x);
    EXPECT_EQ(layer_->cursorY, y);
  }

  std::array<FontSlot, kFontSlotCount> saved_;
  GraphicLayerList list_;
  GraphicLayer* layer_ = nullptr;
};

TEST_F(LayerTextTest, FixedCellsAdvanceWrapAndFillThePage) {
  Cursor(10, 5);
  GraphicLayerTextPut(*layer_, "A");
  GraphicLayerTextPut(*layer_, "b");
  // A single-byte character takes half a cell: 10 + 12 + 12 = 34.
  Cursor(34, 5);
  GraphicLayerTextClear(*layer_);

  // 23 double-byte characters a line: the 23rd leaves x = 562, and 562 + 24
  // reaches the right edge.
  for (int i = 0; i < 22; ++i) GraphicLayerTextPut(*layer_, kWide);
  Cursor(538, 5);
  GraphicLayerTextPut(*layer_, kWide);
  Cursor(10, 29);
  // After a wrap the previous cursor keeps the place where the line was left, here the position
  // past the last glyph before the cursor moved to the next line.
  EXPECT_EQ(layer_->previousCursorX, 562);
  EXPECT_EQ(layer_->previousCursorY, 5);
  EXPECT_EQ(layer_->pageFull, 0);
  for (int i = 0; i < 23; ++i) GraphicLayerTextPut(*layer_, kWide);
  Cursor(10, 53);
  EXPECT_EQ(layer_->pageFull, 0);
  for (int i = 0; i < 23; ++i) GraphicLayerTextPut(*layer_, kWide);
  // The page is full once another row would not fit. At y = 53 a row ends at 77, within the bottom
  // edge of 78; at y = 77 it would end at 101.
  Cursor(10, 77);
  EXPECT_EQ(layer_->pageFull, 1);

  const std::vector<const Sprite*> glyphs = Sprites(kSpriteTextGlyph);
  // Three lines of 23. The two glyphs put before the clear must not be counted.
  ASSERT_EQ(glyphs.size(), 69u);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(glyphs[i]->x, 10 + 24 * static_cast<int32_t>(i % 23)) << i;
    EXPECT_EQ(glyphs[i]->y, 5 + 24 * static_cast<int32_t>(i / 23)) << i;
    EXPECT_EQ(glyphs[i]->visible, 1);
    EXPECT_EQ(glyphs[i]->width, 24);
  }
  // The union of the glyph cells, not of the text area: the last column ends at 538 + 24 = 562 and
  // the third row at 5 + 72 = 77.
  EXPECT_EQ(list_.dirty, (WindowRect{10, 5, 562, 77}));
}

TEST_F(LayerTextTest, NewLinesAndMarkers) {
  // At the start of a line: a new line and a marker where it starts.
  GraphicLayerTextNewLine(*layer_);
  Cursor(10, 29);
  std::vector<const Sprite*> markers = Sprites(kSpriteLineMarker);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0]->x, 10);
  EXPECT_EQ(markers[0]->y, 29);
  EXPECT_EQ(markers[0]->visible, 0);
  EXPECT_EQ(markers[0]->width, 0);
  EXPECT_EQ(markers[0]->height, 0);
  EXPECT_EQ(markers[0]->sourceImage, nullptr);

  // Right after an automatic wrap a line feed adds nothing.
  for (int i = 0; i < 23; ++i) GraphicLayerTextPut(*layer_, kWide);
  // The 23 characters began at y = 29, so the automatic wrap has already moved the cursor down one
  // row.
  Cursor(10, 53);
  GraphicLayerTextNewLine(*layer_);
  Cursor(10, 53);
  EXPECT_EQ(Sprites(kSpriteLineMarker).size(), 1u);
  // The swallowed line feed moves the previous x from 562 back to the line start. That uses up the
  // wrap, so the following line feed counts again.
  EXPECT_EQ(layer_->previousCursorX, 10);
  // The next one does break the line, and fills the page.
  GraphicLayerTextNewLine(*layer_);
  Cursor(10, 77);
  EXPECT_EQ(layer_->pageFull, 1);
  EXPECT_EQ(Sprites(kSpriteLineMarker).size(), 2u);
}

TEST_F(LayerTextTest, ClearRemovesOnlyTextAndKeepsTheSlots) {
  Image picture;
  auto image = std::make_unique<Sprite>();
  image->kind = kSpriteLayerFrame;
  image->sourceImage = &picture;
  Sprite* kept = GraphicLayerSpriteAdd(*layer_, std::move(image));
  GraphicLayerTextPut(*layer_, "A");
  GraphicLayerTextNewLine(*layer_);
  // With an empty frame table the glyph has no picture size, yet it still takes a slot. The slots
  // are then: 0 the picture, 1 the letter, 2 the line marker, 3 the graphic glyph, 4 the original
  // glyph.
  gGraphicFontImage.frameTable = {};
  GraphicLayerTextPutGraphicGlyph(*layer_, 0);
  GraphicLayerTextPutOriginal(*layer_, 0);
  ASSERT_EQ(layer_->slotCount, 5);
  layer_->historyCaptured = 1;
  layer_->pageFull = 1;

  // Emptied first, so that a dirty area found afterwards can come from the clear alone and not
  // from the puts above.
  list_.dirty = {};
  GraphicLayerTextClear(*layer_);
  EXPECT_EQ(layer_->slotCount, 5);  // not compacted
  EXPECT_EQ(layer_->slots[0].get(), kept);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(layer_->slots[static_cast<size_t>(i)], nullptr) << i;
  EXPECT_FALSE(list_.dirty.Empty());
  Cursor(10, 5);
  EXPECT_EQ(layer_->previousCursorX, 10);
  EXPECT_EQ(layer_->pageFull, 0);
  EXPECT_EQ(layer_->historyCaptured, 0);
}

TEST_F(LayerTextTest, GlyphsAdvanceByTheLargerOfGlyphAndCell) {
  Image& font = gGraphicFontImage;
  FrameTable saved = font.frameTable;
  font.frameTable = {};
  // A glyph number picks a sequence, not an item: glyph 0 is item 0 (40 x 30), the empty item 1
  // separates, and glyph 1 is item 2 (8 x 8).
  font.frameTable.items = {FrameItem{0, 0, 40, 30, 0, 0, 0, 0}, FrameItem{}, FrameItem{40, 0, 8, 8, 0, 0, 0, 0}};
  font.frameTable.itemCount = 3;
  font.frameTable.sequenceCount = 2;
  font.frameTable.sequenceStarts = {0, 2};
  font.frameTable.sequenceLengths = {1, 1};

  GraphicLayerTextPutGraphicGlyph(*layer_, 0);
  Cursor(50, 5);
  const std::vector<const Sprite*> glyphs = Sprites(kSpriteGraphicGlyph);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0]->x, 10);
  EXPECT_EQ(glyphs[0]->width, 40);
  EXPECT_EQ(glyphs[0]->fontNumber, 0);
  GraphicLayerTextPutGraphicGlyph(*layer_, 1);  // smaller than the cell
  // The 8-pixel glyph still advances by the 24-pixel cell: 50 + 24 = 74.
  Cursor(74, 5);

  // A glyph that no longer fits wraps by its own height.
  layer_->cursorX = 540;
  GraphicLayerTextPutGraphicGlyph(*layer_, 0);
  // The glyph is placed at 540 and moves x to 580, where another would pass 586. The wrap comes
  // after the put, so the cursor is at the line start and not behind the glyph: 5 + 30 = 35.
  Cursor(10, 35);
  EXPECT_EQ(layer_->pageFull, 0);
  GraphicLayerTextPutGraphicGlyph(*layer_, 0);
  layer_->cursorX = 540;
  GraphicLayerTextPutGraphicGlyph(*layer_, 0);
  Cursor(10, 65);
  // The second wrap gives 35 + 30 = 65, and one more row of 30 would end at 95, below the area's
  // bottom of 78.
  EXPECT_EQ(layer_->pageFull, 1);
  font.frameTable = saved;
}

TEST_F(LayerTextTest, FontsOfOtherCells) {
  // Ruby text in a font of cell 12 advances and wraps by that font.
  gFontSlots[1].cellWidth = 12;
  gFontSlots[1].cellHeight = 12;
  GraphicLayerTextPutWithFont(*layer_, kWide, 1);
  GraphicLayerTextPutWithFont(*layer_, "a", 1);
  // The double-byte character takes 12 and the letter half of that: 10 + 12 + 6 = 28.
  Cursor(28, 5);
  layer_->cursorX = 562;
  GraphicLayerTextPutWithFont(*layer_, "a", 1);
  Cursor(568, 5);  // 568 + 12 still below 586
  GraphicLayerTextPutWithFont(*layer_, "a", 1);
  // The wrap test uses the full cell even for a half-width letter: 568 + 6 = 574, and 574 + 12
  // reaches 586. The line then drops by this font's 12, not by the layer's 24.
  Cursor(10, 17);

  // A proportional font advances by each glyph's own width.
  gFontSlots[2].cellWidth = 0;
  gFontSlots[2].font.height = 20;
  layer_->fontNumber = 2;
  GraphicLayerTextCursorReset(*layer_);
  GraphicLayerTextPut(*layer_, kWide);
  GraphicLayerTextPut(*layer_, "a");
  Cursor(40, 5);
}

TEST_F(LayerTextTest, WithoutATextAreaNothingWraps) {
  layer_->textArea = {};
  GraphicLayerTextCursorReset(*layer_);
  for (int i = 0; i < 100; ++i) GraphicLayerTextPut(*layer_, kWide);
  Cursor(2400, 0);
  GraphicLayerTextNewLine(*layer_);
  for (int i = 0; i < 10; ++i) {
    GraphicLayerTextPut(*layer_, "a");
    GraphicLayerTextNewLine(*layer_);
  }
  // One line feed after the long line and ten in the loop. With no bottom edge the page never
  // fills, however far down the cursor goes.
  Cursor(0, 24 * 11);
  EXPECT_EQ(layer_->pageFull, 0);
}

TEST_F(LayerTextTest, AStringIsOneHiddenSpriteAndTheCursorStays) {
  // The position is passed in, so the running text is left undisturbed, and the sprite is returned
  // hidden for the caller to show. Four half-width letters give the text width of 48.
  Sprite* sprite = GraphicLayerTextPutString(*layer_, "ABCD", 0, 0x123456, 40, 50, 3, 7, 8);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->visible, 0);
  EXPECT_EQ(sprite->kind, kSpriteTextGlyph);
  EXPECT_EQ(sprite->x, 40);
  EXPECT_EQ(sprite->y, 50);
  EXPECT_EQ(sprite->text, "ABCD");
  EXPECT_EQ(sprite->width, 50);  // the shadow effect: the text's 48 x 24 and 2 more
  EXPECT_EQ(sprite->height, 26);
  EXPECT_EQ(sprite->effect, 3);
  EXPECT_EQ(sprite->layer, layer_);
  Cursor(10, 5);
}

TEST_F(LayerTextTest, TextTakesTheLayersStyle) {
  layer_->textColour = 0xABCDEF;
  layer_->effect = 4;
  layer_->shadowColour = 1;
  layer_->borderColour = 2;
  GraphicLayerTextPut(*layer_, "A");
  // Using at() makes a missing glyph fail the test with an exception instead of reading past the
  // end of an empty vector.
  const Sprite* glyph = Sprites(kSpriteTextGlyph).at(0);
  EXPECT_EQ(glyph->textColour, 0xABCDEFu);
  EXPECT_EQ(glyph->effect, 4);
  EXPECT_EQ(glyph->shadowColour, 1u);
  EXPECT_EQ(glyph->borderColour, 2u);
  ASSERT_NE(glyph->sourceImage, nullptr);
  EXPECT_EQ(glyph->sourceImage->kind, kImageTransparent);
  // A border glyph: the corner is the border colour and transparent, the
  // strokes are the text colour and opaque.
  const Image& image = *glyph->sourceImage;
  EXPECT_EQ(image.colourPixels()[0], 2u);
  EXPECT_EQ(image.secondPixels()[0], 0x00FFFFFFu);
  const int32_t words = image.width * image.height;
  // The text colour reaches the pixels with its bytes in the same order as in the layer; it is not
  // swapped as ImageFillRect swaps its colour. In the second plane 0 is opaque and 0x00FFFFFF
  // transparent.
  EXPECT_GT(std::count(image.colourPixels(), image.colourPixels() + words, 0xABCDEFu), 0);
  EXPECT_GT(std::count(image.secondPixels(), image.secondPixels() + words, 0u), 0);
}

}  // namespace

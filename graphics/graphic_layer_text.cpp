/*
 * Lays text out in a layer by making a sprite of each character or glyph at the layer's cursor and
 * then moving the cursor on. The put functions build the sprite, PlaceVisible stores it under the
 * screen lock, and Advance steps the cursor, wraps it and sets pageFull. The previous cursor keeps
 * the place before a wrap, and GraphicLayerTextNewLine compares the two so that a line is not
 * broken twice. No put function here tests pageFull: text put after it goes on below the area.
 */
#include "graphics/graphic_layer_text.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "graphics/sprite_glyph.h"
#include "platform/system/codepage.h"
#include "shell/screen_lock.h"

namespace {

// Four zeros mean that the layer has no text area: the cursor then runs on to the right, with no
// wrap and no page end.
bool NoTextArea(const GraphicLayer& layer) {
  const WindowRect& area = layer.textArea;
  return area.left == 0 && area.top == 0 && area.right == 0 && area.bottom == 0;
}

bool IsTextSprite(uint32_t kind) {
  return kind == kSpriteTextGlyph || kind == kSpriteOriginalGlyph || kind == kSpriteGraphicGlyph ||
         kind == kSpriteLineMarker;
}

// Shows the bound sprite and puts it into the layer; the stored sprite or null.
Sprite* PlaceVisible(GraphicLayer& layer, std::unique_ptr<Sprite> sprite) {
  sprite->visible = 1;
  std::lock_guard lock(gScreenLock);
  Sprite* stored = GraphicLayerSpriteAdd(layer, std::move(sprite));
  // At the sprite limit nothing is stored, but the callers here still advance the cursor, so later
  // characters keep their places.
  if (stored != nullptr) SpriteInvalidate(*stored);
  return stored;
}

// Advances the cursor by `advance` and wraps to the next line, `lineHeight`
// down, when `wrapWidth` more no longer fits.
void Advance(GraphicLayer& layer, int32_t advance, int32_t wrapWidth, int32_t lineHeight) {
  layer.cursorX += advance;
  // Taken after the step but before any wrap: the two cursors differ afterwards only when a wrap
  // moved the cursor.
  layer.previousCursorX = layer.cursorX;
  layer.previousCursorY = layer.cursorY;
  if (NoTextArea(layer)) return;
  const WindowRect& area = layer.textArea;
  // Reaching the right edge exactly also wraps. With left 10, right 200 and a width of 20, a
  // cursor stepping from 160 to 180 gives 180 + 20 >= 200 and goes to 10, while previousCursorX
  // stays 180.
  if (layer.cursorX + wrapWidth >= area.right) {
    layer.cursorX = area.left;
    layer.cursorY += lineHeight;
    // Tests the line just begun, not the one left: with top 0, bottom 100 and height 30, lines at
    // 0, 30 and 60 fit, and the wrap to 90 fills the page.
    if (layer.cursorY + lineHeight >= area.bottom) layer.pageFull = 1;
  }
}

bool PutGlyph(GraphicLayer& layer, std::unique_ptr<Sprite> sprite) {
  const FontCell cell = SpriteGlyphFontCell(layer.fontNumber);
  // Both sizes must be read before the sprite is moved away. A glyph smaller than the font's cell
  // still takes a whole cell.
  const int32_t advance = std::max(sprite->width, cell.width);
  const int32_t lineHeight = std::max(sprite->height, cell.height);
  PlaceVisible(layer, std::move(sprite));
  Advance(layer, advance, advance, lineHeight);
  return true;
}

}  // namespace

void GraphicLayerTextCursorReset(GraphicLayer& layer) {
  layer.cursorX = layer.previousCursorX = layer.textArea.left;
  layer.cursorY = layer.previousCursorY = layer.textArea.top;
}

bool GraphicLayerTextPutChar(GraphicLayer& layer, const char* text, int32_t fontNumber, uint32_t textColour,
                             int32_t effect, uint32_t shadowColour, uint32_t borderColour) {
  auto sprite = std::make_unique<Sprite>();
  // A character that gives no sprite is skipped: no slot is used, the cursor stays, and the result
  // is still true.
  if (!SpriteSetTextChar(*sprite, text, layer.cursorX, layer.cursorY, fontNumber, textColour, effect, shadowColour,
                         borderColour))
    return true;
  const FontCell cell = SpriteGlyphFontCell(fontNumber);
  int32_t advance = sprite->width;  // proportional: the glyph's own width
  // In a fixed cell a double-byte character takes the full width and a single byte half of it: 24
  // and 12 for a cell of 24.
  if (cell.width >= 1) advance = CodePageIsLeadByte(sprite->character[0]) ? cell.width : cell.width / 2;
  PlaceVisible(layer, std::move(sprite));
  // The wrap test asks for a full cell even after a half-width step, so a double-byte character
  // that comes next still fits.
  Advance(layer, advance, cell.width, cell.height);
  return true;
}

bool GraphicLayerTextPut(GraphicLayer& layer, const char* text) {
  return GraphicLayerTextPutChar(layer, text, layer.fontNumber, layer.textColour, layer.effect, layer.shadowColour,
                                 layer.borderColour);
}

bool GraphicLayerTextPutWithFont(GraphicLayer& layer, const char* text, int32_t fontNumber) {
  return GraphicLayerTextPutChar(layer, text, fontNumber, layer.textColour, layer.effect, layer.shadowColour,
                                 layer.borderColour);
}

bool GraphicLayerTextPutGraphicGlyph(GraphicLayer& layer, int32_t glyph) {
  auto sprite = std::make_unique<Sprite>();
  SpriteSetGraphicGlyph(*sprite, glyph, layer.cursorX, layer.cursorY);
  return PutGlyph(layer, std::move(sprite));
}

bool GraphicLayerTextPutOriginalGlyph(GraphicLayer& layer, int32_t glyph, uint32_t textColour, int32_t effect,
                                      uint32_t shadowColour, uint32_t borderColour) {
  auto sprite = std::make_unique<Sprite>();
  SpriteSetOriginalGlyph(*sprite, glyph, layer.cursorX, layer.cursorY, textColour, effect, shadowColour,
                         borderColour);
  return PutGlyph(layer, std::move(sprite));
}

bool GraphicLayerTextPutOriginal(GraphicLayer& layer, int32_t glyph) {
  return GraphicLayerTextPutOriginalGlyph(layer, glyph, layer.textColour, layer.effect, layer.shadowColour,
                                          layer.borderColour);
}

Sprite* GraphicLayerTextPutString(GraphicLayer& layer, const char* text, int32_t fontNumber, uint32_t textColour,
                                  int32_t x, int32_t y, int32_t effect, uint32_t shadowColour, uint32_t borderColour) {
  auto sprite = std::make_unique<Sprite>();
  SpriteSetTextString(*sprite, text, x, y, fontNumber, textColour, effect, shadowColour, borderColour);
  sprite->visible = 0;
  return GraphicLayerSpriteAdd(layer, std::move(sprite));
}

bool GraphicLayerTextMarkerAdd(GraphicLayer& layer) {
  auto marker = std::make_unique<Sprite>();
  marker->kind = kSpriteLineMarker;
  marker->x = layer.cursorX;
  marker->y = layer.cursorY;
  GraphicLayerSpriteAdd(layer, std::move(marker));
  return true;
}

bool GraphicLayerTextNewLine(GraphicLayer& layer) {
  // Equal cursors mean that no wrap has just happened, so the break is made here. After a wrap
  // this call only evens the cursors out.
  if (layer.cursorX == layer.previousCursorX) {
    const int32_t lineHeight = SpriteGlyphFontCell(layer.fontNumber).height;
    layer.cursorX = layer.textArea.left;
    layer.cursorY += lineHeight;
    if (!NoTextArea(layer) && layer.cursorY + lineHeight >= layer.textArea.bottom) layer.pageFull = 1;
    // Added after the cursor has moved, so the marker stands at the start of the new line.
    GraphicLayerTextMarkerAdd(layer);
  }
  // Makes the cursors equal again, so a second call in a row does break the line and leaves an
  // empty one.
  layer.previousCursorX = layer.cursorX;
  layer.previousCursorY = layer.cursorY;
  return true;
}

bool GraphicLayerTextClear(GraphicLayer& layer) {
  GraphicLayerTextCursorReset(layer);
  layer.pageFull = 0;
  {
    std::lock_guard lock(gScreenLock);
    for (int32_t i = 0; i < layer.slotCount; ++i) {
      auto& slot = layer.slots[static_cast<size_t>(i)];
      if (!slot || !IsTextSprite(slot->kind)) continue;
      // Must come before the reset, while the sprite still exists to be invalidated.
      SpriteInvalidate(*slot);
      slot.reset();
      layer.spriteLimitReported = 0;
    }
  }
  layer.historyCaptured = 0;
  return true;
}

// PLACEHOLDER for the text rasteriser, until the font records exist: a glyph
// is a solid box in the text colour, of the slot's cell (half as wide for a
// single-byte character; a proportional slot uses its font height as the
// width of a double-byte character). Cells come from the font slots.
#include <cstring>
#include <memory>

#include "graphics/sprite.h"
#include "graphics/sprite_glyph.h"
#include "platform/system/codepage.h"
#include "shell/font_slot.h"

namespace {

const FontSlot& Slot(int32_t fontNumber) {
  if (fontNumber < 0 || fontNumber >= kFontSlotCount) fontNumber = 0;
  return gFontSlots[static_cast<size_t>(fontNumber)];
}

int32_t FullWidth(const FontSlot& slot) { return slot.cellWidth >= 1 ? slot.cellWidth : slot.font.height; }

void GiveBox(Sprite& sprite, int32_t width, int32_t height) {
  auto glyph = std::make_unique<Image>();
  if (width < 1 || height < 1 || !ImageCreatePlain(*glyph, width, height, 32) || !ImageMaskPlaneCreate(*glyph)) {
    SpriteOwnedImageSet(sprite, nullptr);
    return;
  }
  ImageFill(*glyph, sprite.textColour & 0xFFFFFFu);
  // Opaque all over.
  std::memset(glyph->secondPixels(), 0, static_cast<size_t>(width + 7) * static_cast<size_t>(height) * 4);
  glyph->kind = kImageTransparent;
  SpriteOwnedImageSet(sprite, std::move(glyph));
}

}  // namespace

bool SpriteGlyphRenderChar(int32_t fontNumber, Sprite& sprite) {
  const FontSlot& slot = Slot(fontNumber);
  const size_t bytes = std::strlen(sprite.character);
  if (bytes == 0) return true;  // no text: the sprite keeps what it shows
  const int32_t full = FullWidth(slot);
  GiveBox(sprite, bytes >= 2 ? full : full / 2, slot.cellHeight);
  return true;
}

bool SpriteGlyphRenderString(int32_t fontNumber, Sprite& sprite) {
  const FontSlot& slot = Slot(fontNumber);
  const int64_t bytes = sprite.text ? static_cast<int64_t>(sprite.text->size()) : 0;
  if (bytes == 0) return true;
  GiveBox(sprite, static_cast<int32_t>(FullWidth(slot) * bytes / 2), slot.cellHeight);
  return true;
}

FontCell SpriteGlyphFontCell(int32_t fontNumber) {
  const FontSlot& slot = Slot(fontNumber);
  return {slot.cellWidth, slot.cellHeight};
}

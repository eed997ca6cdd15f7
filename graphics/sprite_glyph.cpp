#include "graphics/sprite_glyph.h"

#include <memory>
#include <mutex>
#include <string_view>

#include "graphics/font_record.h"
#include "graphics/sprite.h"

bool FontRecordRasterize(FontRecord& record, Sprite& sprite, std::string_view text) {
  std::unique_ptr<Image> glyph = FontRecordRasterizeGlyph(record, text, sprite.effect, sprite.textColour,
                                                          sprite.shadowColour, sprite.borderColour);
  // An empty text leaves the sprite as it is; a glyph that could not be made
  // is an empty picture, so the sprite shows nothing.
  if (glyph) SpriteOwnedImageSet(sprite, std::move(glyph));
  return true;
}

bool SpriteGlyphRenderChar(int32_t fontNumber, Sprite& sprite) {
  return FontRecordRasterize(FontRecordAt(fontNumber), sprite, sprite.character);
}

bool SpriteGlyphRenderString(int32_t fontNumber, Sprite& sprite) {
  const std::string_view text = sprite.text ? std::string_view(*sprite.text) : std::string_view();
  return FontRecordRasterize(FontRecordAt(fontNumber), sprite, text);
}

FontCell SpriteGlyphFontCell(int32_t fontNumber) {
  std::lock_guard lock(gFontSlotLock);
  const FontSlot& slot = *FontRecordAt(fontNumber).slot;
  return {slot.cellWidth, slot.cellHeight};
}

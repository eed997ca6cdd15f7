// What sprites and the text layout need of the fonts: a glyph image for a
// text sprite and the cell of a font slot. The font records implement these.
#pragma once

#include <cstdint>

struct Sprite;

// Renders the sprite's one character (character field) or its own text (text
// field) with font slot fontNumber, in the sprite's colours and effect, and
// gives the sprite the glyph (SpriteOwnedImageSet). An empty text changes
// nothing; the sprite shows nothing when no glyph can be made.
bool SpriteGlyphRenderChar(int32_t fontNumber, Sprite& sprite);
bool SpriteGlyphRenderString(int32_t fontNumber, Sprite& sprite);

// The text layout's cell of a font slot: the advance of a double-byte
// character (half of it for a single-byte one; below 1 = proportional) and
// the advance from one line to the next.
struct FontCell {
  int32_t width = 0;
  int32_t height = 0;
};
FontCell SpriteGlyphFontCell(int32_t fontNumber);

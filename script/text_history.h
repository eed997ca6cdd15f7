// The text history: every page of text shown in the message windows, kept as
// the glyphs it was made of (where each stood in its layer's text area, what
// it showed, its font and colour) with the voices played on that page. The
// engine keeps a ring of 1000 rows; save files store the rows as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kTextHistoryItemSize = 28;

// One glyph or line break of a page (28 bytes in a save file, little-endian,
// in this order; unused bytes are 0).
struct TextHistoryItem {
  int32_t layer = 0;  // number of the layer the glyph was in
  int32_t kind = 0;   // 3 text glyph, 4 original-font glyph, 5 graphic-font glyph, 7 line marker
  int32_t x = 0;      // relative to the top-left corner of the layer's text area
  int32_t y = 0;
  char character[2] = {};  // kind 3: the character (second byte 0 for a single-byte one)
  uint8_t unused[2] = {};
  int32_t fontNumber = 0;   // kind 3: the font slot; kinds 4 and 5: the glyph number
  uint32_t textColour = 0;  // kinds 3 and 4; 0 for a graphic-font glyph
};

// One page: its items in layer order, then slot order, and the voice names
// played on it, joined by TAB ("" for none).
struct TextHistoryRow {
  std::vector<TextHistoryItem> items;
  std::string voiceNames;  // CP932

  int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }
  // The stored length of the voice names: with their NUL, or 0 for none.
  uint32_t VoiceNamesLength() const { return voiceNames.empty() ? 0 : static_cast<uint32_t>(voiceNames.size() + 1); }
};

void TextHistoryItemWrite(const TextHistoryItem& item, uint8_t* bytes);
TextHistoryItem TextHistoryItemRead(const uint8_t* bytes);

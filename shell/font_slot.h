// What is kept of each of the ten font slots between runs: the logical-font
// description that the text rasteriser makes its fonts from, and the cell
// sizes of the text layout. "System.dat" fills and stores these; the font menu
// and the font definition command change them, and the font records rebuild
// their fonts from them.
#pragma once

#include <array>
#include <cstdint>

constexpr int kFontSlotCount = 10;
constexpr int kFontFaceNameSize = 32;
constexpr int32_t kFontCharsetShiftJis = 128;

// The system's logical-font description in its single-byte-text form.
struct FontLogical {
  int32_t height = 24;  // nominal size in pixels
  int32_t width = 0;    // kept doubled; fonts use half of it
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = kFontCharsetShiftJis;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::array<char, kFontFaceNameSize> faceName{};  // CP932, NUL-terminated

  bool operator==(const FontLogical&) const = default;
};

struct FontSlot {
  FontLogical font;
  int32_t cellWidth = 24;   // advance of a double-byte character; below 1 = proportional
  int32_t cellHeight = 24;  // advance from one text line to the next

  bool operator==(const FontSlot&) const = default;
};

// The ten slots, in slot order, with the defaults above until something fills them.
extern std::array<FontSlot, kFontSlotCount> gFontSlots;

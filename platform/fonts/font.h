// Stands in for the system's TrueType fonts and text output into a 32-bit
// device-independent picture: fonts made from a logical-font request,
// measuring (the text-extent call) and drawing (the text-out call, top-left
// aligned) of CP932 text.
//
// What the engine may rely on:
// - A positive height is the character cell height: ascent + descent of the
//   face's typographic metrics equal it (never the faces' "win" metrics, so
//   the IPA faces size like the Windows faces they replace). A negative
//   height is the em size; 0 is 16 pixels.
// - A width other than 0 is the average character width (the face's own
//   average scaled to it); 0 keeps the face's proportions.
// - Advances are the hinted whole-pixel advances of the glyphs, added up:
//   no kerning, no shaping, no fallback to other faces (a character the
//   face lacks draws its missing-glyph shape).
// - Glyphs are drawn unsmoothed (one bit per pixel) in exactly the text
//   colour; the fourth byte of every pixel written is 0.
// - Simulated bold: a weight of 600 or more on a face that has no bold of
//   its own draws each glyph a second time one pixel to the right, and each
//   character's advance grows by one pixel.
// - Fonts may be made, used and released on any thread; one font object may
//   be used by several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct FontRequest {
  std::string face;     // CP932 face name
  int32_t height = 0;   // see above
  int32_t width = 0;
  int32_t weight = 0;   // 0..1000; 0 is normal
  uint8_t charset = 128;
};

class FontInstance;
using FontHandle = std::shared_ptr<const FontInstance>;

// Largest cell height a font is made with, in pixels.
constexpr int32_t kFontHeightMax = 4096;

// Null when no face can be found or the size is out of range.
FontHandle FontCreate(const FontRequest& request);

struct FontTextSize {
  int32_t cx = 0;
  int32_t cy = 0;
};
// cx: the sum of the advances; cy: the cell height.
FontTextSize FontTextExtent(const FontHandle& font, std::string_view textCp932);
// Pixels from the top of the cell down to the baseline.
int32_t FontAscent(const FontHandle& font);

// A 32-bit picture to draw into: width x height words, rows bottom-up when
// bottomUp (a device-independent picture), else top-down.
struct FontTarget {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  bool bottomUp = true;
};

// Draws the text with the top-left of its first cell at (x, y). Colours are
// colour references (0x00BBGGRR). When opaque, the text's box (x, y, x + cx,
// y + cy) is first filled with the background colour; otherwise only the
// glyphs are drawn. Everything outside the picture is left out.
void FontTextDraw(const FontHandle& font, const FontTarget& target, int32_t x, int32_t y,
                  std::string_view textCp932, uint32_t textColour, uint32_t backgroundColour, bool opaque);

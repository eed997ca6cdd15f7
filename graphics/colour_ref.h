// Sprite, layer and text colours are 0x00RRGGBB, which is also the word a
// picture stores (blue in the low byte). Calls that take a colour reference
// (0x00BBGGRR: the rectangle fill, the text output) get theirs through this.
#pragma once

#include <cstdint>

constexpr uint32_t ColourRefFromRgb(uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

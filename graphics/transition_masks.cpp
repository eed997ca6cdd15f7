/*
 * Computes, for each screen pixel, the byte that decides when the old picture disappears there.
 * TransitionMaskBuild sizes the mask, then picks a formula by type: a repeating 4 x 4 pattern, a
 * ramp across the screen, a ramp repeated every 16 lines, or a staggered front. The ramps depend
 * on one coordinate only and are spread over the mask by ByColumn and ByRow.
 */
#include "graphics/transition_masks.h"

#include <cmath>

const TransitionDitherOffset kTransitionDitherTable[16] = {
    {0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}, {3, 3}, {1, 3}, {3, 1},
    {1, 0}, {1, 2}, {3, 0}, {3, 2}, {0, 1}, {2, 3}, {2, 1}, {0, 3},
};

namespace {

// Fills the mask with a value per column (or per row).
template <class Value>
void ByColumn(TransitionMask& mask, Value value) {
  for (int32_t y = 0; y < mask.height; ++y)
    for (int32_t x = 0; x < mask.width; ++x) mask.at(x, y) = static_cast<uint8_t>(value(x));
}

template <class Value>
void ByRow(TransitionMask& mask, Value value) {
  for (int32_t y = 0; y < mask.height; ++y) {
    // Worked out once per row. The result is cut to a byte, so the formulas must stay within 0 to
    // 255.
    const uint8_t v = static_cast<uint8_t>(value(y));
    for (int32_t x = 0; x < mask.width; ++x) mask.at(x, y) = v;
  }
}

// Per line of an extent S: the value the staggered front f gives the lines
// f - 17i inside [0, S).
void StaggeredLines(int32_t extent, bool rising, uint8_t* lines) {
  const double factor = 255.0 / static_cast<double>(extent + 256);
  for (int32_t f = 0; f < extent + 256; f += 16) {
    const int32_t ramp = static_cast<int32_t>(std::floor(f * factor));
    const uint8_t value = static_cast<uint8_t>(rising ? ramp : 255 - ramp);
    for (int32_t i = 0; i < 16; ++i) {
      const int32_t line = f - 17 * i;
      if (line >= 0 && line < extent) lines[line] = value;
    }
  }
}

}  // namespace

bool TransitionMaskBuild(int32_t type, int32_t width, int32_t height, TransitionMask& mask) {
  if (type < 1 || type > 14 || type == 2) return false;
  if (!mask.Make(width, height)) return false;
  const int64_t w = width, h = height;
  switch (type) {
    case 1: {
      int32_t classOf[4][4] = {};
      // Inverts the table, from step to offset into offset to step. Pixel (6, 2) has remainders
      // (2, 2), which is step 1, so its mask value is 15; the last step gives 225.
      for (int32_t k = 0; k < 16; ++k) classOf[kTransitionDitherTable[k].dy][kTransitionDitherTable[k].dx] = k;
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) mask.at(x, y) = static_cast<uint8_t>(15 * classOf[y % 4][x % 4]);
      break;
    }
    case 3:
      // Falls from 255 at the left edge to 0 at the right, so the left columns vanish first. The
      // 64-bit w keeps the product from overflowing.
      ByColumn(mask, [&](int32_t x) { return (w - x) * 255 / w; });
      break;
    case 4:
      ByColumn(mask, [&](int32_t x) { return x * 255 / w; });
      break;
    case 5:
      ByRow(mask, [&](int32_t y) { return (h - y) * 255 / h; });
      break;
    case 6:
      ByRow(mask, [&](int32_t y) { return y * 255 / h; });
      break;
    case 7:
      // Within each group of 16 columns the value falls from 255 to 15; the opposite direction
      // below rises from 0 to 239.
      ByColumn(mask, [](int32_t x) { return static_cast<int32_t>(std::floor((16 - x % 16) * 15.9375)); });
      break;
    case 8:
      ByColumn(mask, [](int32_t x) { return static_cast<int32_t>(std::floor((x % 16) * 15.9375)); });
      break;
    case 9:
      ByRow(mask, [](int32_t y) { return static_cast<int32_t>(std::floor((16 - y % 16) * 15.9375)); });
      break;
    case 10:
      ByRow(mask, [](int32_t y) { return static_cast<int32_t>(std::floor((y % 16) * 15.9375)); });
      break;
    default: {  // 11 to 14
      const bool columns = type == 11 || type == 12;
      const bool rising = type == 12 || type == 14;
      std::vector<uint8_t> lines(static_cast<size_t>(columns ? width : height), 0);
      StaggeredLines(columns ? width : height, rising, lines.data());
      if (columns)
        ByColumn(mask, [&](int32_t x) { return lines[static_cast<size_t>(x)]; });
      else
        ByRow(mask, [&](int32_t y) { return lines[static_cast<size_t>(y)]; });
      break;
    }
  }
  return true;
}

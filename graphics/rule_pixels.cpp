#include "graphics/rule_pixels.h"

#include <algorithm>

namespace {

bool HasPixels(const Image& image) { return image.colourPixels() && image.width > 0 && image.height > 0; }

}  // namespace

void RuleValuesBuild(const Image& rule, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     std::vector<uint8_t>& values) {
  const int32_t width = std::max(right - left, 0), height = std::max(bottom - top, 0);
  values.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  if (!HasPixels(rule)) return;
  // The part of the rectangle the rule image covers; the rest stays 0.
  const int32_t x0 = std::max(left, 0), x1 = std::min(right, rule.width);
  const int32_t y0 = std::max(top, 0), y1 = std::min(bottom, rule.height);
  for (int32_t y = y0; y < y1; ++y) {
    const uint32_t* in = rule.colourPixels() + rule.WordIndex(0, y);
    uint8_t* out = values.data() + static_cast<size_t>(y - top) * width - left;
    for (int32_t x = x0; x < x1; ++x) out[x] = static_cast<uint8_t>(RuleValue(in[x]));
  }
}

void RuleMaskValues(const Image& rule, int32_t width, int32_t height, uint8_t* values) {
  std::fill_n(values, static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), 0);
  if (!HasPixels(rule)) return;
  const int32_t columns = std::min(width, rule.width), rows = std::min(height, rule.height);
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* in = rule.colourPixels() + rule.WordIndex(0, y);
    uint8_t* out = values + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < columns; ++x) out[x] = static_cast<uint8_t>(in[x] & 0xFFu);
  }
}

void RuleHardRow(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                 int32_t s) {
  // r + s < 255 keeps the old word.
  const int32_t limit = 255 - s;
  for (int32_t x = 0; x < n; ++x) out[x] = rule[x] < limit ? oldRow[x] : newRow[x];
}

void RuleSoftRow(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                 int32_t s) {
  const int32_t bias = 2 * s - 255;
  for (int32_t x = 0; x < n; ++x) {
    const int32_t a = rule[x] + bias;
    const uint32_t o = oldRow[x], w = newRow[x];
    if (a < 1) {
      out[x] = o;
    } else if (a >= 256) {
      out[x] = w;
    } else {
      // Red and blue in one word, green apart; products in 64 bits, shifted
      // arithmetically, give every channel its floor exactly.
      const int64_t orb = o & 0xFF00FFu, og = o & 0xFF00u;
      const int64_t rb = orb + (((static_cast<int64_t>(w & 0xFF00FFu) - orb) * a) >> 8);
      const int64_t g = og + (((static_cast<int64_t>(w & 0xFF00u) - og) * a) >> 8);
      out[x] = (static_cast<uint32_t>(rb) & 0xFF00FFu) | (static_cast<uint32_t>(g) & 0xFF00u);
    }
  }
}

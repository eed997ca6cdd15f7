// The per-pixel rules of the rule-image transitions: the order in which a
// greyscale rule image lets the new frame replace the old one (bright rule
// pixels first), as a hard switch or a soft blend over 256 steps, and the
// rule's mask plane for the display device.
//
// Words are 0xXXRRGGBB. A rule pixel outside the rule image (or any pixel of
// an empty one) has rule value 0, like black.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/image.h"
#include "graphics/pixel_rules.h"

constexpr int32_t kRuleSteps = 256;

// The ordinary mode's rule value of a rule pixel: the average of its three
// colour bytes.
constexpr uint32_t RuleValue(uint32_t word) {
  return (((word >> 16) & 0xFF) + ((word >> 8) & 0xFF) + (word & 0xFF)) / 3;
}

// Hard rule at step s (1..256): the old word while r + s < 255, then the new
// one; a pixel of rule value r switches at step 255 - r.
constexpr uint32_t RuleHardPixel(uint32_t oldWord, uint32_t newWord, uint32_t r, int32_t s) {
  return static_cast<int32_t>(r) + s < 255 ? oldWord : newWord;
}

// Soft rule at step s: with a = r + 2s - 255, the old word while a < 1, the
// new one from a = 256, between them every channel old + floor((new - old)
// a / 256) with fourth byte 0.
constexpr uint32_t RuleSoftPixel(uint32_t oldWord, uint32_t newWord, uint32_t r, int32_t s) {
  const int32_t a = static_cast<int32_t>(r) + 2 * s - 255;
  if (a < 1) return oldWord;
  if (a >= 256) return newWord;
  return PixelBlendWord(oldWord, newWord, static_cast<uint32_t>(a) * 0x010101u);
}

// The rule values of the rectangle (left, top, right, bottom of the screen),
// row by row from the top, read from the rule pixel at the same screen place.
void RuleValuesBuild(const Image& rule, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     std::vector<uint8_t>& values);

// The display device's mask of a width x height screen, one byte per pixel,
// rows from the top: the blue byte of the rule pixel at the same place.
void RuleMaskValues(const Image& rule, int32_t width, int32_t height, uint8_t* values);

// One row of n pixels at step s: out from the old and the new row through
// the row's rule values. out may be neither input.
void RuleHardRow(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                 int32_t s);
void RuleSoftRow(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                 int32_t s);

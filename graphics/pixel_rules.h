// The per-pixel rules of the software drawing. Every row kernel, scalar or
// vector, gives exactly these results; the vector kernels are tested against
// them over every byte combination.
//
// Words are 0xXXRRGGBB (bytes blue, green, red, fourth byte). A transparency
// byte is 0 for opaque and 255 for fully transparent. A weight w blends a
// source channel s with a destination channel d into s + floor((d - s) w / 256):
// w = 0 keeps the source, w = 255 nearly keeps the destination.
#pragma once

#include <cstdint>

constexpr uint32_t kPixelWhite = 0x00FFFFFFu;
constexpr uint32_t kPixelColourMask = 0x00FFFFFFu;

// Weight of one channel from its transparency byte m and the level t (0..255).
constexpr uint32_t PixelChannelWeight(uint32_t m, uint32_t t) {
  const uint32_t w = m + (((255 - m) * t) >> 8);
  return w > 255 ? 255 : w;
}

// Weight word of a transparency word m at level t: the three channel weights,
// and m's fourth byte unchanged (it decides whether the word counts as white).
constexpr uint32_t PixelWeightWord(uint32_t m, uint32_t t) {
  return (m & 0xFF000000u) | PixelChannelWeight((m >> 16) & 0xFF, t) << 16 |
         PixelChannelWeight((m >> 8) & 0xFF, t) << 8 | PixelChannelWeight(m & 0xFF, t);
}

// s + floor((d - s) * w / 256). C++20 defines >> of a negative value as an
// arithmetic shift, which is the floor.
constexpr uint32_t PixelBlendChannel(uint32_t s, uint32_t d, uint32_t w) {
  const int32_t diff = static_cast<int32_t>(d) - static_cast<int32_t>(s);
  return static_cast<uint32_t>(static_cast<int32_t>(s) + ((diff * static_cast<int32_t>(w)) >> 8));
}

// Blends every colour channel with its own weight byte; the fourth byte is 0.
constexpr uint32_t PixelBlendWord(uint32_t s, uint32_t d, uint32_t weights) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= PixelBlendChannel((s >> shift) & 0xFF, (d >> shift) & 0xFF, (weights >> shift) & 0xFF) << shift;
  }
  return out;
}

// Result of drawing s over d with a weight word: white keeps d, 0 copies s
// whole, anything else blends.
constexpr uint32_t PixelBlendWeighted(uint32_t s, uint32_t d, uint32_t weightWord) {
  if (weightWord == kPixelWhite) return d;
  if (weightWord == 0) return s;
  return PixelBlendWord(s, d, weightWord);
}

// Blends a new word b into the destination d through the weight word p of a
// work image: p white gives b, p 0 gives d, otherwise every channel
// d + floor((b - d) p / 256) with p's channel byte, fourth byte 0.
constexpr uint32_t PixelWeightBlend(uint32_t d, uint32_t b, uint32_t p) {
  if (p == kPixelWhite) return b;
  if (p == 0) return d;
  return PixelBlendWord(d, b, p);
}

// min(255, d + s) per colour channel; fourth byte 0.
constexpr uint32_t PixelAddWord(uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sum = ((s >> shift) & 0xFF) + ((d >> shift) & 0xFF);
    out |= (sum > 255 ? 255 : sum) << shift;
  }
  return out;
}

// max(0, d + s - 255) per colour channel; fourth byte 0.
constexpr uint32_t PixelSubtractWord(uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sum = ((s >> shift) & 0xFF) + ((d >> shift) & 0xFF);
    out |= (sum > 255 ? sum - 255 : 0) << shift;
  }
  return out;
}

// Darkens d under a weight word: white keeps d, 0 gives black (word 0),
// otherwise every channel floor(d w / 256), fourth byte 0.
constexpr uint32_t PixelDarkenWord(uint32_t d, uint32_t weightWord) {
  if (weightWord == kPixelWhite) return d;
  if (weightWord == 0) return 0;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= ((((d >> shift) & 0xFF) * ((weightWord >> shift) & 0xFF)) >> 8) << shift;
  }
  return out;
}

// True when s has the key colour (the low 24 bits compared).
constexpr bool PixelIsKey(uint32_t s, uint32_t key) { return ((s ^ key) & kPixelColourMask) == 0; }

// The rounded average (sum + 2) / 4 of four words per colour channel; fourth byte 0.
constexpr uint32_t PixelAverageOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
    out |= ((sum + 2) / 4) << shift;
  }
  return out;
}

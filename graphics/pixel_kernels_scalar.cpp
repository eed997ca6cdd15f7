// The reference row kernels: plain loops over the per-pixel rules.
#include <cstring>

#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ops.h"
#include "graphics/pixel_rules.h"

namespace {

// Repeats w in the three colour bytes: 0x7F gives 0x7F7F7F, and 255 gives exactly kPixelWhite.
constexpr uint32_t UniformWord(uint32_t w) { return w * 0x010101u; }

void BlendUniform(uint32_t* d, const uint32_t* s, int32_t n, uint32_t w) {
  const uint32_t weights = UniformWord(w);
  // A copy keeps the source's fourth byte, whereas the blend below clears it.
  if (weights == 0) {
    std::memcpy(d, s, static_cast<size_t>(n) * 4);
    return;
  }
  if (weights == kPixelWhite) return;
  for (int32_t i = 0; i < n; ++i) d[i] = PixelBlendWord(s[i], d[i], weights);
}

void BlendMasked(uint32_t* d, const uint32_t* s, const uint32_t* m, int32_t n, uint32_t t) {
  // With m 128 and t 64 a channel's weight is 128 + (127 * 64 >> 8) = 159. A non-zero fourth byte
  // in m rules out both the keep and the copy shortcut.
  for (int32_t i = 0; i < n; ++i) d[i] = PixelBlendWeighted(s[i], d[i], PixelWeightWord(m[i], t));
}

void KeyCopy(uint32_t* d, const uint32_t* s, int32_t n, uint32_t key) {
  for (int32_t i = 0; i < n; ++i) {
    if (!PixelIsKey(s[i], key)) d[i] = s[i];
  }
}

void Add(uint32_t* d, const uint32_t* s, const uint32_t* m, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Compares the whole word, unlike Subtract, which masks off the fourth byte: m 0xFF000000 adds
    // here but copies there. Vector forms must keep this difference.
    if (m[i] == kPixelWhite) continue;
    d[i] = m[i] == 0 ? s[i] : PixelAddWord(s[i], d[i]);
  }
}

void Subtract(uint32_t* d, const uint32_t* s, const uint32_t* m, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t mask = m[i] & kPixelColourMask;
    if (mask == kPixelWhite) continue;
    // Channels 200 and 100 give 45; sums up to 255 give 0.
    d[i] = mask == 0 ? s[i] : PixelSubtractWord(s[i], d[i]);
  }
}

void DarkenUniform(uint32_t* d, int32_t n, uint32_t w) {
  const uint32_t weights = UniformWord(w);
  if (weights == kPixelWhite) return;
  // Weight 0 needs no branch here, as PixelDarkenWord then returns black. At weight 128 a channel
  // of 200 becomes 100.
  for (int32_t i = 0; i < n; ++i) d[i] = PixelDarkenWord(d[i], weights);
}

void DarkenMasked(uint32_t* d, const uint32_t* m, int32_t n, uint32_t t) {
  for (int32_t i = 0; i < n; ++i) d[i] = PixelDarkenWord(d[i], PixelWeightWord(m[i], t));
}

void DarkenKey(uint32_t* d, const uint32_t* s, int32_t n, uint32_t key) {
  for (int32_t i = 0; i < n; ++i) {
    // Clears the fourth byte too.
    if (!PixelIsKey(s[i], key)) d[i] = 0;
  }
}

void WeightedUniform(uint32_t* d, const uint32_t* s, const uint32_t* p, int32_t n, uint32_t w) {
  const uint32_t weights = UniformWord(w);
  if (weights == kPixelWhite) return;
  for (int32_t i = 0; i < n; ++i) {
    // First the ordinary result b, then its blend into the old d through p. At weight 0, b carries
    // the source's fourth byte, which survives only where p is white.
    const uint32_t b = weights == 0 ? s[i] : PixelBlendWord(s[i], d[i], weights);
    d[i] = PixelWeightBlend(d[i], b, p[i]);
  }
}

void WeightedMasked(uint32_t* d, const uint32_t* s, const uint32_t* m, const uint32_t* p, int32_t n, uint32_t t) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t weights = PixelWeightWord(m[i], t);
    // Skipping leaves d whole; going on to PixelWeightBlend could clear its fourth byte.
    if (weights == kPixelWhite) continue;
    const uint32_t b = weights == 0 ? s[i] : PixelBlendWord(s[i], d[i], weights);
    d[i] = PixelWeightBlend(d[i], b, p[i]);
  }
}

void WeightedKey(uint32_t* d, const uint32_t* s, const uint32_t* p, int32_t n, uint32_t key) {
  for (int32_t i = 0; i < n; ++i) {
    if (!PixelIsKey(s[i], key)) d[i] = PixelWeightBlend(d[i], s[i], p[i]);
  }
}

void Sepia(uint32_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = PixelSepia(d[i]);
}

void Grey(uint32_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = PixelGrey(d[i]);
}

void Halve(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n) {
  // Reads 2n words from each row. Channels 10, 11, 12 and 13 give (46 + 2) / 4 = 12.
  for (int32_t i = 0; i < n; ++i) d[i] = PixelAverageOfFour(a[2 * i], a[2 * i + 1], b[2 * i], b[2 * i + 1]);
}

}  // namespace

// The order must follow the fields of PixelRowKernels. BlendUniform, KeyCopy, DarkenMasked and
// DarkenKey share one signature, so swapping them would still compile.
extern const PixelRowKernels kPixelKernelsScalar = {
    "scalar",      BlendUniform, BlendMasked, KeyCopy,         Add,            Subtract,    DarkenUniform,
    DarkenMasked,  DarkenKey,    WeightedUniform, WeightedMasked, WeightedKey, Sepia,       Grey,
    Halve,
};

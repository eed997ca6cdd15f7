// Row kernels of the pixel operations and the choice among their scalar and
// vector forms. The scalar kernels are the reference; a vector form gives
// exactly the same words for every input.
//
// Each kernel works on n pixels of one row: d the destination, s the source,
// m the source's transparency plane, p the weight image, all at the same
// column. Uniform kernels take one weight w (0..255) for every channel, the
// masked ones make per-channel weights from m and the level t (0..255).
#pragma once

#include <cstdint>

struct PixelRowKernels {
  const char* name;
  // Opaque source at one weight: w 0 copies, 255 keeps, otherwise blends.
  void (*blendUniform)(uint32_t* d, const uint32_t* s, int32_t n, uint32_t w);
  // Source with transparency: weight words from m and t.
  void (*blendMasked)(uint32_t* d, const uint32_t* s, const uint32_t* m, int32_t n, uint32_t t);
  // Colour key: pixels of the key colour (low 24 bits) are skipped, others copied.
  void (*keyCopy)(uint32_t* d, const uint32_t* s, int32_t n, uint32_t key);
  // Additive: m white skips, m 0 copies, otherwise min(255, d + s).
  void (*add)(uint32_t* d, const uint32_t* s, const uint32_t* m, int32_t n);
  // Subtractive: m (24 bits) white skips, 0 copies, otherwise max(0, d + s - 255).
  void (*subtract)(uint32_t* d, const uint32_t* s, const uint32_t* m, int32_t n);
  // Darkening without reading the source colour.
  void (*darkenUniform)(uint32_t* d, int32_t n, uint32_t w);
  void (*darkenMasked)(uint32_t* d, const uint32_t* m, int32_t n, uint32_t t);
  void (*darkenKey)(uint32_t* d, const uint32_t* s, int32_t n, uint32_t key);
  // The blends above, each written word then blended in through p.
  void (*weightedUniform)(uint32_t* d, const uint32_t* s, const uint32_t* p, int32_t n, uint32_t w);
  void (*weightedMasked)(uint32_t* d, const uint32_t* s, const uint32_t* m, const uint32_t* p, int32_t n,
                         uint32_t t);
  void (*weightedKey)(uint32_t* d, const uint32_t* s, const uint32_t* p, int32_t n, uint32_t key);
  // Colour filters in place (PixelSepia, PixelGrey); the fourth byte is kept.
  void (*sepia)(uint32_t* d, int32_t n);
  void (*grey)(uint32_t* d, int32_t n);
  // Stretch to half: d[i] is the rounded average of a[2i], a[2i + 1], b[2i]
  // and b[2i + 1] (two source rows), fourth byte 0.
  void (*halve)(uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n);
};

extern const PixelRowKernels kPixelKernelsScalar;

// kAvx512 is the 256-bit level with the kernels that gain from 512-bit
// vectors (the sepia filter) put in their place.
enum class PixelSimdLevel { kScalar, kSse2, kAvx2, kAvx512 };

// The kernels of a level, or null when this build or this processor lacks it.
const PixelRowKernels* PixelKernelsFor(PixelSimdLevel level);
// The level in use: at first the best one the processor has.
PixelSimdLevel PixelSimdLevelActive();
// Chooses the level (tests and benchmarks); false when it is not available.
bool PixelSimdLevelSet(PixelSimdLevel level);
const PixelRowKernels& PixelKernelsActive();

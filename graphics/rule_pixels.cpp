/*
 * Turns a rule image into rows of byte values and mixes an old and a new pixel row through them at
 * a step s. RuleValuesBuild and RuleMaskValues fill a byte plane that starts as zeros and is
 * overwritten only where the rule image reaches. RuleHardRow and RuleSoftRow hand a vector and a
 * scalar loop to RowRun, which lets the vector loop do whole blocks and the scalar loop finish the
 * row. One row may thus be split between both loops, so they must agree bit for bit, the fourth
 * byte included.
 */
#include "graphics/rule_pixels.h"

#include <algorithm>
#include <cstring>

#include "graphics/pixel_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool HasPixels(const Image& image) { return image.colourPixels() && image.width > 0 && image.height > 0; }

void HardRowScalar(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                   int32_t s) {
  // r + s < 255 keeps the old word.
  const int32_t limit = 255 - s;
  // At s = 55 the limit is 200: a rule value of 199 keeps the old word and 200 takes the new one.
  for (int32_t x = 0; x < n; ++x) out[x] = rule[x] < limit ? oldRow[x] : newRow[x];
}

void SoftRowScalar(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                   int32_t s) {
  // At s = 1 the bias is -253, so only rule values 254 and 255 begin to blend; at s = 128 it is 1
  // and value 255 is already fully new. Value 0 needs s = 256 to become the whole new word.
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
      // The difference may be negative, so the shift must floor: old blue 10, new blue 9 and a = 1
      // give 10 + (-1 >> 8) = 9. The mask at the end drops red's fraction, which lands in bits 8
      // to 15.
      const int64_t rb = orb + (((static_cast<int64_t>(w & 0xFF00FFu) - orb) * a) >> 8);
      const int64_t g = og + (((static_cast<int64_t>(w & 0xFF00u) - og) * a) >> 8);
      out[x] = (static_cast<uint32_t>(rb) & 0xFF00FFu) | (static_cast<uint32_t>(g) & 0xFF00u);
    }
  }
}

#if defined(__SSE2__)
inline __m128i Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// mask ? a : b, word by word.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// 16 pixels at a time: the new word where the rule value is not below 255 - s.
int32_t HardRowSse2(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                    int32_t s) {
  const int32_t limit = 255 - s;
  // From s = 255 on every pixel is new. At s = 256 the limit is -1, which as a byte would read as
  // 255 and keep old words.
  if (limit <= 0) {
    std::memcpy(out, newRow, static_cast<size_t>(n) * sizeof(uint32_t));
    return n;
  }
  const __m128i lim = _mm_set1_epi8(static_cast<char>(limit)), zero = _mm_setzero_si128();
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    // limit - r saturates to 0 exactly where r is not below the limit.
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rule + x));
    // With limit 200, a rule value of 199 leaves 1 and its mask byte is 0; 200 leaves 0 and its
    // mask byte is 0xFF.
    const __m128i takeNew = _mm_cmpeq_epi8(_mm_subs_epu8(lim, r), zero);
    // Doubling each mask byte twice widens it to a full 32-bit word, with the 16 pixels still in
    // order across masks[0] to masks[3].
    const __m128i lo = _mm_unpacklo_epi8(takeNew, takeNew), hi = _mm_unpackhi_epi8(takeNew, takeNew);
    const __m128i masks[4] = {_mm_unpacklo_epi16(lo, lo), _mm_unpackhi_epi16(lo, lo), _mm_unpacklo_epi16(hi, hi),
                              _mm_unpackhi_epi16(hi, hi)};
    for (int32_t i = 0; i < 4; ++i)
      Store(out + x + 4 * i, Select(masks[i], Load(newRow + x + 4 * i), Load(oldRow + x + 4 * i)));
  }
  return x;
}

// 8 pixels at a time in 16-bit lanes: old x (256 - w) + new x w, shifted
// right by 8, is old + floor((new - old) w / 256) for w = a limited to 0..256.
int32_t SoftRowSse2(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                    int32_t s) {
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(static_cast<int16_t>(2 * s - 255));
  const __m128i one = _mm_set1_epi16(1), full = _mm_set1_epi16(256), last = _mm_set1_epi16(255);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rule + x));
    const __m128i a = _mm_add_epi16(_mm_unpacklo_epi8(r, zero), bias);
    // The two weights add up to 256, so the sum of both products is at most 255 x 256 = 65280.
    // That fits 16 bits only when read as unsigned, hence the logical shift below.
    const __m128i w = _mm_min_epi16(_mm_max_epi16(a, zero), full), v = _mm_sub_epi16(full, w);
    // Taken from a before it is limited, these masks pick the whole old or new word at the ends;
    // the blend alone would lose its fourth byte.
    const __m128i keepOld = _mm_cmplt_epi16(a, one), takeNew = _mm_cmpgt_epi16(a, last);
    for (int32_t half = 0; half < 2; ++half) {
      // Per pixel of these four: its weights in all its lanes, its masks in its word.
      const __m128i w4 = half ? _mm_unpackhi_epi16(w, w) : _mm_unpacklo_epi16(w, w);
      const __m128i v4 = half ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
      const __m128i oldMask = half ? _mm_unpackhi_epi16(keepOld, keepOld) : _mm_unpacklo_epi16(keepOld, keepOld);
      const __m128i newMask = half ? _mm_unpackhi_epi16(takeNew, takeNew) : _mm_unpacklo_epi16(takeNew, takeNew);
      const __m128i o = Load(oldRow + x + 4 * half), nw = Load(newRow + x + 4 * half);
      const __m128i blendLo = _mm_srli_epi16(
          _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(o, zero), _mm_unpacklo_epi32(v4, v4)),
                        _mm_mullo_epi16(_mm_unpacklo_epi8(nw, zero), _mm_unpacklo_epi32(w4, w4))),
          8);
      const __m128i blendHi = _mm_srli_epi16(
          _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(o, zero), _mm_unpackhi_epi32(v4, v4)),
                        _mm_mullo_epi16(_mm_unpackhi_epi8(nw, zero), _mm_unpackhi_epi32(w4, w4))),
          8);
      // Clears the fourth byte, as the scalar loop does for blended pixels.
      const __m128i blend = _mm_and_si128(_mm_packus_epi16(blendLo, blendHi), colour);
      Store(out + x + 4 * half, Select(oldMask, o, Select(newMask, nw, blend)));
    }
  }
  return x;
}
#endif

using ScalarRow = void (*)(uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, int32_t, int32_t);
// Returns how many pixels it did.
using VectorRow = int32_t (*)(uint32_t*, const uint32_t*, const uint32_t*, const uint8_t*, int32_t, int32_t);
#if defined(__SSE2__)
constexpr VectorRow kHardVector = HardRowSse2, kSoftVector = SoftRowSse2;
#else
constexpr VectorRow kHardVector = nullptr, kSoftVector = nullptr;
#endif

// The vector loop as far as it goes (unless the pixel operations run
// scalar), the scalar one for the rest.
void RowRun(VectorRow vector, ScalarRow scalar, uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow,
            const uint8_t* rule, int32_t n, int32_t s) {
  // Without SSE2 the vector pointer is null; with it, the active level can still turn the loop
  // off.
  const bool useVector = vector != nullptr && PixelSimdLevelActive() != PixelSimdLevel::kScalar;
  const int32_t done = useVector ? vector(out, oldRow, newRow, rule, n, s) : 0;
  // The vector loops stop at a multiple of 16 or 8 pixels: of a row of 37, either one leaves 5 to
  // this call.
  scalar(out + done, oldRow + done, newRow + done, rule + done, n - done, s);
}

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
  // The caller's buffer must hold width x height bytes.
  std::fill_n(values, static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), 0);
  if (!HasPixels(rule)) return;
  const int32_t columns = std::min(width, rule.width), rows = std::min(height, rule.height);
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* in = rule.colourPixels() + rule.WordIndex(0, y);
    uint8_t* out = values + static_cast<size_t>(y) * static_cast<size_t>(width);
    // Only blue counts here: pure red 0xFF0000 gives 0, while RuleValue in RuleValuesBuild gives
    // 85.
    for (int32_t x = 0; x < columns; ++x) out[x] = static_cast<uint8_t>(in[x] & 0xFFu);
  }
}

void RuleHardRow(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                 int32_t s) {
  RowRun(kHardVector, HardRowScalar, out, oldRow, newRow, rule, n, s);
}

void RuleSoftRow(uint32_t* out, const uint32_t* oldRow, const uint32_t* newRow, const uint8_t* rule, int32_t n,
                 int32_t s) {
  RowRun(kSoftVector, SoftRowScalar, out, oldRow, newRow, rule, n, s);
}

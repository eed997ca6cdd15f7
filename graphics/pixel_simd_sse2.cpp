// Row kernels on 128-bit vectors (four pixels at a time).
// Built with -msse2; includes nothing but the kernel table and the
// intrinsics, so that no shared inline code is compiled for this target.
#include <emmintrin.h>

#include <cstdint>

#include "graphics/pixel_kernels.h"

namespace {

struct Simd {
  using V = __m128i;
  static constexpr int32_t kLanes = 4;
  static V Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V Splat32(uint32_t x) { return _mm_set1_epi32(static_cast<int32_t>(x)); }
  static V Splat16(uint16_t x) { return _mm_set1_epi16(static_cast<int16_t>(x)); }
  static V Zero() { return _mm_setzero_si128(); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static V Eq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  static V Select(V mask, V whenSet, V otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
  }
  static V UnpackLo(V a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static V UnpackHi(V a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  static V Pack16(V lo, V hi) { return _mm_packus_epi16(lo, hi); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V Shr8(V a) { return _mm_srli_epi16(a, 8); }
  static V Add8(V a, V b) { return _mm_add_epi8(a, b); }
  static V AddSat8(V a, V b) { return _mm_adds_epu8(a, b); }
  static V SubSat8(V a, V b) { return _mm_subs_epu8(a, b); }
  static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
  template <int N>
  static V Shl32(V a) { return _mm_slli_epi32(a, N); }
  template <int N>
  static V Shr32(V a) { return _mm_srli_epi32(a, N); }
  template <int N>
  static V Sar32(V a) { return _mm_srai_epi32(a, N); }
  static V MulAdd16(V a, V b) { return _mm_madd_epi16(a, b); }  // pairs of signed 16-bit products
  static V MulHi16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  // Single-precision lanes; multiply and add round apart.
  using F = __m128;
  static F SplatF(float x) { return _mm_set1_ps(x); }
  static F ToFloat(V a) { return _mm_cvtepi32_ps(a); }
  static F MulF(F a, F b) { return _mm_mul_ps(a, b); }
  static F AddF(F a, F b) { return _mm_add_ps(a, b); }
  static V Truncate(F a) { return _mm_cvttps_epi32(a); }
  template <int N>
  static V Shr64(V a) { return _mm_srli_epi64(a, N); }
  // The even-numbered words of a, then those of b.
  static V EvenWords(V a, V b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  }
  // Words of the bytes blue, green, red and fourth from 32-bit lanes, the
  // colours limited to 0..255 (the fourth is one already).
  static V ColourBytes(V blue, V green, V red, V fourth) {
    const V bytes = _mm_packus_epi16(_mm_packs_epi32(blue, green), _mm_packs_epi32(red, fourth));
    const V blueGreen = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 4));
    const V redFourth = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 8), _mm_srli_si128(bytes, 12));
    return _mm_unpacklo_epi16(blueGreen, redFourth);
  }
  // 3 red + 6 green + blue of each word, in its low 16 bits.
  static V GreySum(V w) {
    const V byteMask = _mm_set1_epi32(0x00FF00FF);
    const V blueRed = _mm_madd_epi16(_mm_and_si128(w, byteMask), _mm_set1_epi32(3 << 16 | 1));
    const V green = _mm_madd_epi16(_mm_and_si128(_mm_srli_epi32(w, 8), byteMask), _mm_set1_epi32(6));
    return _mm_add_epi32(blueRed, green);
  }
  // The low byte of each lane in its three colour bytes; fourth byte 0.
  static V SpreadLowByte(V v) { return _mm_or_si128(_mm_or_si128(v, _mm_slli_epi32(v, 8)), _mm_slli_epi32(v, 16)); }
};

}  // namespace

#include "graphics/pixel_simd_kernels.inc"

extern const PixelRowKernels kPixelKernelsSse2 = MakeKernels("sse2");

// Row kernels on 256-bit vectors (eight pixels at a time).
// Built with -mavx2; includes nothing but the kernel table and the
// intrinsics, so that no shared inline code is compiled for this target.
// Unpacks and packs work within each 128-bit half; unpacking low and high
// and packing them again keeps every pixel in its place.
#include <immintrin.h>

#include <cstdint>

#include "graphics/pixel_kernels.h"

namespace {

struct Simd {
  using V = __m256i;
  static constexpr int32_t kLanes = 8;
  static V Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V Splat32(uint32_t x) { return _mm256_set1_epi32(static_cast<int32_t>(x)); }
  static V Splat16(uint16_t x) { return _mm256_set1_epi16(static_cast<int16_t>(x)); }
  static V Zero() { return _mm256_setzero_si256(); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }  // ~a & b
  static V Eq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  static V Select(V mask, V whenSet, V otherwise) { return _mm256_blendv_epi8(otherwise, whenSet, mask); }
  static V UnpackLo(V a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
  static V UnpackHi(V a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
  static V Pack16(V lo, V hi) { return _mm256_packus_epi16(lo, hi); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V Mul16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V Shr8(V a) { return _mm256_srli_epi16(a, 8); }
  static V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
  static V AddSat8(V a, V b) { return _mm256_adds_epu8(a, b); }
  static V SubSat8(V a, V b) { return _mm256_subs_epu8(a, b); }
  static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  template <int N>
  static V Shl32(V a) { return _mm256_slli_epi32(a, N); }
  template <int N>
  static V Shr32(V a) { return _mm256_srli_epi32(a, N); }
  template <int N>
  static V Sar32(V a) { return _mm256_srai_epi32(a, N); }
  static V MulAdd16(V a, V b) { return _mm256_madd_epi16(a, b); }  // pairs of signed 16-bit products
  static V MulHi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  // Single-precision lanes; multiply and add round apart.
  using F = __m256;
  static F SplatF(float x) { return _mm256_set1_ps(x); }
  static F ToFloat(V a) { return _mm256_cvtepi32_ps(a); }
  static F MulF(F a, F b) { return _mm256_mul_ps(a, b); }
  static F AddF(F a, F b) { return _mm256_add_ps(a, b); }
  static V Truncate(F a) { return _mm256_cvttps_epi32(a); }
  template <int N>
  static V Shr64(V a) { return _mm256_srli_epi64(a, N); }
  // The even-numbered words of a, then those of b.
  static V EvenWords(V a, V b) {
    const V halves =
        _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm256_permute4x64_epi64(halves, _MM_SHUFFLE(3, 1, 2, 0));
  }
  // Words of the bytes blue, green, red and fourth from 32-bit lanes, the
  // colours limited to 0..255 (the fourth is one already).
  static V ColourBytes(V blue, V green, V red, V fourth) {
    const V bytes = _mm256_packus_epi16(_mm256_packs_epi32(blue, green), _mm256_packs_epi32(red, fourth));
    const V order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                     0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(bytes, order);
  }
  // 3 red + 6 green + blue of each word, in its low 16 bits.
  static V GreySum(V w) {
    const V pairs = _mm256_maddubs_epi16(w, _mm256_set1_epi32(0x00030601));  // blue + 6 green, 3 red
    return _mm256_madd_epi16(pairs, _mm256_set1_epi16(1));
  }
  // The low byte of each lane in its three colour bytes; fourth byte 0.
  static V SpreadLowByte(V v) {
    const V order = _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1,  //
                                     0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1);
    return _mm256_shuffle_epi8(v, order);
  }
};

}  // namespace

#include "graphics/pixel_simd_kernels.inc"

extern const PixelRowKernels kPixelKernelsAvx2 = MakeKernels("avx2");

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
  static V UnpackLo(V a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static V UnpackHi(V a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  static V Pack16(V lo, V hi) { return _mm_packus_epi16(lo, hi); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V Shr8(V a) { return _mm_srli_epi16(a, 8); }
  static V Add8(V a, V b) { return _mm_add_epi8(a, b); }
  static V AddSat8(V a, V b) { return _mm_adds_epu8(a, b); }
  static V SubSat8(V a, V b) { return _mm_subs_epu8(a, b); }
};

}  // namespace

#include "graphics/pixel_simd_kernels.inc"

extern const PixelRowKernels kPixelKernelsSse2 = MakeKernels("sse2");

/*
 * Blends a run of old pixels with the matching new ones, either with one weight for the whole run
 * or with a weight that falls by one per pixel. Each kernel set pairs these two forms, in scalar,
 * SSE2 and AVX2 versions. The wider versions work through whole groups and pass the remainder
 * down, AVX2 to SSE2 to scalar, so a run of any length is covered. Callers get a set by SIMD
 * level, checked against the processor, or take the active one, which falls back to scalar. The
 * kernels keep no state between calls.
 */
#include "graphics/transition_blend.h"

#include "graphics/cpu_features.h"
#include "graphics/pixel_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FERNMOOR_BLEND_X86 1
#else
// Defined as 0 so that the #if tests below have a value on other processors, where only the scalar
// set is built.
#define FERNMOOR_BLEND_X86 0
#endif

namespace {

// The reference form, which also finishes the last pixels for the SSE2 version. Pixel i depends
// only on o[i] and n[i], so d may be the same array as o or n.
void UniformScalar(uint32_t* d, const uint32_t* o, const uint32_t* n, int32_t count, uint32_t v, uint32_t shift) {
  for (int32_t i = 0; i < count; ++i) d[i] = TransitionBlendPixel(o[i], n[i], v, shift);
}

// The weight must not fall below 0 within the run, since the cast would make it huge: v0 has to be
// at least count - 1. With v0 = 10, 11 pixels end exactly at weight 0.
void RampScalar(uint32_t* d, const uint32_t* o, const uint32_t* n, int32_t count, int32_t v0) {
  for (int32_t i = 0; i < count; ++i) d[i] = TransitionBlendPixel(o[i], n[i], static_cast<uint32_t>(v0 - i), 8);
}

#if FERNMOOR_BLEND_X86

// old x (2^shift - v) + new x v never exceeds 255 x 256, so it fits the
// unsigned 16-bit lanes, and the sum of two non-negative terms shifts right
// to exactly the floor of the signed form.
inline __m128i Blend4(__m128i o, __m128i n, __m128i wLo, __m128i wHi, __m128i vLo, __m128i vHi, __m128i shift) {
  const __m128i zero = _mm_setzero_si128();
  // Interleaving with zero widens each channel to 16 bits; this half holds pixels 0 and 1, the
  // next one 2 and 3. With old 200, new 100, weight 64 and shift 8, a channel gives (200 x 192 +
  // 100 x 64) >> 8 = 175. The shift must be the logical one, as sums from 32768 up would count as
  // negative in an arithmetic shift.
  const __m128i lo = _mm_srl_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(o, zero), wLo), _mm_mullo_epi16(_mm_unpacklo_epi8(n, zero), vLo)),
      shift);
  const __m128i hi = _mm_srl_epi16(
      _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(o, zero), wHi), _mm_mullo_epi16(_mm_unpackhi_epi8(n, zero), vHi)),
      shift);
  // After the shift each lane is at most 255, so the saturating pack changes no value. The mask
  // then clears the top byte of each pixel.
  return _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
}

// Weight 0 gives the old pixel and 2^shift the new one. The lanes hold only for v from 0 to
// 2^shift and a shift of at most 8.
void UniformSse2(uint32_t* d, const uint32_t* o, const uint32_t* n, int32_t count, uint32_t v, uint32_t shift) {
  const __m128i vv = _mm_set1_epi16(static_cast<short>(v));
  const __m128i ww = _mm_set1_epi16(static_cast<short>((1u << shift) - v));
  // The shift instruction takes one count for all lanes from the low 64 bits of a register, hence
  // no broadcast here.
  const __m128i s = _mm_cvtsi32_si128(static_cast<int>(shift));
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // Unaligned loads and stores let a run begin at any pixel. Both sources are read before the
    // store, so blending in place works here too.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Blend4(a, b, ww, ww, vv, vv, s));
  }
  // At most 3 pixels are left; for a count of 11 the loop does 8 and this call does 3.
  UniformScalar(d + i, o + i, n + i, count - i, v, shift);
}

void RampSse2(uint32_t* d, const uint32_t* o, const uint32_t* n, int32_t count, int32_t v0) {
  // Lanes of pixels 0 and 1 (low half) and 2 and 3 (high half), four channels each.
  auto pair = [](int32_t a, int32_t b) {
    // The intrinsic lists the highest lane first, so b comes before a to put the first pixel's
    // weight in the low lanes.
    return _mm_set_epi16(static_cast<short>(b), static_cast<short>(b), static_cast<short>(b), static_cast<short>(b),
                         static_cast<short>(a), static_cast<short>(a), static_cast<short>(a), static_cast<short>(a));
  };
  // With v0 = 200 the first four pixels get 200, 199, 198 and 197. Lowering every lane by 4 then
  // gives 196 to 193 for the next group.
  __m128i vLo = pair(v0, v0 - 1), vHi = pair(v0 - 2, v0 - 3);
  const __m128i full = _mm_set1_epi16(256), four = _mm_set1_epi16(4);
  const __m128i s = _mm_cvtsi32_si128(8);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
    // The old pixel's weight is worked out anew for each group, so the two weights always add up
    // to 256.
    const __m128i out = Blend4(a, b, _mm_sub_epi16(full, vLo), _mm_sub_epi16(full, vHi), vLo, vHi, s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), out);
    vLo = _mm_sub_epi16(vLo, four);
    vHi = _mm_sub_epi16(vHi, four);
  }
  // The ramp goes on where the loop stopped: with v0 = 200 and 6 pixels, the tail starts at weight
  // 196.
  RampScalar(d + i, o + i, n + i, count - i, v0 - i);
}

const TransitionBlendKernels kTransitionBlendSse2{UniformSse2, RampSse2};

// The same on eight pixels; unpacking and packing stay within each half.
__attribute__((target("avx2"))) inline __m256i Blend8(__m256i o, __m256i n, __m256i wLo, __m256i wHi, __m256i vLo,
                                                      __m256i vHi, __m128i shift) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_srl_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(o, zero), wLo),
                                                       _mm256_mullo_epi16(_mm256_unpacklo_epi8(n, zero), vLo)),
                                      shift);
  const __m256i hi = _mm256_srl_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(o, zero), wHi),
                                                       _mm256_mullo_epi16(_mm256_unpackhi_epi8(n, zero), vHi)),
                                      shift);
  // The pack works within the same 128-bit halves as the unpacking, so pixels 0 to 7 come back in
  // order without a permute.
  return _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF));
}

// The target attribute allows AVX2 code here without building the whole file for it. It must
// therefore run only on a processor that has AVX2, which TransitionBlendFor checks before handing
// out the set.
__attribute__((target("avx2"))) void UniformAvx2(uint32_t* d, const uint32_t* o, const uint32_t* n, int32_t count,
                                                 uint32_t v, uint32_t shift) {
  const __m256i vv = _mm256_set1_epi16(static_cast<short>(v));
  const __m256i ww = _mm256_set1_epi16(static_cast<short>((1u << shift) - v));
  const __m128i s = _mm_cvtsi32_si128(static_cast<int>(shift));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), Blend8(a, b, ww, ww, vv, vv, s));
  }
  // Up to 7 pixels remain, and SSE2 may still take a group of 4: a count of 23 splits into 16, 4
  // and 3.
  UniformSse2(d + i, o + i, n + i, count - i, v, shift);
}

// Four weights, each for the four channels of one pixel.
__attribute__((target("avx2"))) inline __m256i Quad(int32_t a, int32_t b, int32_t c, int32_t e) {
  const short sa = static_cast<short>(a), sb = static_cast<short>(b), sc = static_cast<short>(c),
              se = static_cast<short>(e);
  // Highest lane first again, so a lands in the lowest four lanes. The two weights of each 128-bit
  // half must match the pixels that unpacking puts there.
  return _mm256_set_epi16(se, se, se, se, sc, sc, sc, sc, sb, sb, sb, sb, sa, sa, sa, sa);
}

__attribute__((target("avx2"))) void RampAvx2(uint32_t* d, const uint32_t* o, const uint32_t* n, int32_t count,
                                              int32_t v0) {
  // Unpacked halves hold pixels 0, 1 | 4, 5 (low) and 2, 3 | 6, 7 (high).
  __m256i vLo = Quad(v0, v0 - 1, v0 - 4, v0 - 5), vHi = Quad(v0 - 2, v0 - 3, v0 - 6, v0 - 7);
  const __m256i full = _mm256_set1_epi16(256), eight = _mm256_set1_epi16(8);
  const __m128i s = _mm_cvtsi32_si128(8);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + i));
    const __m256i out = Blend8(a, b, _mm256_sub_epi16(full, vLo), _mm256_sub_epi16(full, vHi), vLo, vHi, s);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    // Each lane falls by 8, the group size, which keeps the non-consecutive pixel order set up
    // above.
    vLo = _mm256_sub_epi16(vLo, eight);
    vHi = _mm256_sub_epi16(vHi, eight);
  }
  RampSse2(d + i, o + i, n + i, count - i, v0 - i);
}

const TransitionBlendKernels kTransitionBlendAvx2{UniformAvx2, RampAvx2};

#endif

}  // namespace

const TransitionBlendKernels kTransitionBlendScalar{UniformScalar, RampScalar};

// Null means that this build or processor cannot run the level, so a caller asking for a given
// level has to test the result. The sets are constants and are not to be freed.
const TransitionBlendKernels* TransitionBlendFor(PixelSimdLevel level) {
  switch (level) {
    case PixelSimdLevel::kScalar:
      return &kTransitionBlendScalar;
#if FERNMOOR_BLEND_X86
    case PixelSimdLevel::kSse2:
      return CpuFeaturesGet().sse2 ? &kTransitionBlendSse2 : nullptr;
    case PixelSimdLevel::kAvx2:
    case PixelSimdLevel::kAvx512:  // the 256-bit blends
      // Only AVX2 is required, even when the AVX-512 level is asked for.
      return CpuFeaturesGet().avx2 ? &kTransitionBlendAvx2 : nullptr;
#endif
    default:
      return nullptr;
  }
}

const TransitionBlendKernels& TransitionBlendActive() {
  const TransitionBlendKernels* kernels = TransitionBlendFor(PixelSimdLevelActive());
  // Never null: a level without usable kernels gets the scalar set.
  return kernels ? *kernels : kTransitionBlendScalar;
}

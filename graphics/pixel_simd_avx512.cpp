// The sepia filter on 512-bit vectors (sixteen pixels at a time), for the
// level whose other kernels are the 256-bit ones. Built with the AVX-512
// foundation, byte-and-word and neural-network (byte multiply-add) options;
// the arithmetic is that of the shared vector sepia (see there for why it is
// exact), with the multiply and add fused, which only makes it nearer.
#include <immintrin.h>

#include <cstdint>

// The conversions' headers pass an undefined merge source, which some
// compilers then report as maybe used uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

void PixelSepiaAvx512(uint32_t* d, int32_t n) {
  // K = 114 B + 75 G + 43 R + 256 (2 G + R), in two byte multiply-adds.
  const __m512i lowWeights = _mm512_set1_epi32(43 << 16 | 75 << 8 | 114);
  const __m512i highWeights = _mm512_set1_epi32(1 << 16 | 2 << 8);
  const __m512 thousandth = _mm512_set1_ps(0.001f);
  const __m512 blueStep = _mm512_set1_ps(-41.1195f), greenStep = _mm512_set1_ps(-2.2135f);
  const __m512 redStep = _mm512_set1_ps(20.0205f);
  // After the packs each 128-bit quarter holds four blues, four greens and
  // four reds twice; this puts them back in words. The stores leave the
  // fourth bytes as they are.
  const __m512i order = _mm512_set4_epi32(0x0F0B0703, 0x0E0A0602, 0x0D090501, 0x0C080400);
  const __mmask64 colourBytes = 0x7777777777777777ull;
  const auto sixteen = [&](__m512i w) {
    const __m512i high = _mm512_dpbusd_epi32(_mm512_setzero_si512(), w, highWeights);
    const __m512i k = _mm512_dpbusd_epi32(_mm512_slli_epi32(high, 8), w, lowWeights);
    const __m512 value = _mm512_cvtepi32_ps(k);
    const __m512i blue = _mm512_cvttps_epi32(_mm512_fmadd_ps(value, thousandth, blueStep));
    const __m512i green = _mm512_cvttps_epi32(_mm512_fmadd_ps(value, thousandth, greenStep));
    const __m512i red = _mm512_cvttps_epi32(_mm512_fmadd_ps(value, thousandth, redStep));
    const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(blue, green), _mm512_packs_epi32(red, red));
    return _mm512_shuffle_epi8(bytes, order);
  };
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) _mm512_mask_storeu_epi8(d + i, colourBytes, sixteen(_mm512_loadu_si512(d + i)));
  if (i < n) {
    const __mmask16 lanes = static_cast<__mmask16>((1u << (n - i)) - 1);
    const __mmask64 bytes = colourBytes & ((1ull << (4 * (n - i))) - 1);
    _mm512_mask_storeu_epi8(d + i, bytes, sixteen(_mm512_maskz_loadu_epi32(lanes, d + i)));
  }
}

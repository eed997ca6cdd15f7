#include "graphics/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

CpuFeatures Detect() {
  CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
  // __get_cpuid checks first that CPUID exists (on 32-bit processors by
  // toggling the ID flag) and that function 1 is there.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    features.cpuid = true;
    features.mmx = (edx & bit_MMX) != 0;
  }
  __builtin_cpu_init();
  features.sse2 = __builtin_cpu_supports("sse2");
  // Also tells whether the operating system saves the 256-bit registers.
  features.avx2 = __builtin_cpu_supports("avx2");
  features.avx512 = features.avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                    __builtin_cpu_supports("avx512vnni");
#endif
  return features;
}

}  // namespace

const CpuFeatures& CpuFeaturesGet() {
  static const CpuFeatures features = Detect();
  return features;
}

bool MmxDetect() { return CpuFeaturesGet().cpuid && CpuFeaturesGet().mmx; }

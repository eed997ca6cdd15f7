// Chooses the row kernels: the best vector form the processor has, unless a
// test or a benchmark asks for another.
#include <atomic>

#include "graphics/cpu_features.h"
#include "graphics/pixel_kernels.h"

#if FERNMOOR_PIXEL_SIMD_X86
extern const PixelRowKernels kPixelKernelsSse2;
extern const PixelRowKernels kPixelKernelsAvx2;
void PixelSepiaAvx512(uint32_t* d, int32_t n);
#endif

namespace {

// Tries the widest level first and takes the first that PixelKernelsFor grants. In a build without
// the x86 kernels all three give null and scalar remains.
PixelSimdLevel BestLevel() {
  const PixelSimdLevel levels[] = {PixelSimdLevel::kAvx512, PixelSimdLevel::kAvx2, PixelSimdLevel::kSse2};
  for (PixelSimdLevel level : levels) {
    if (PixelKernelsFor(level)) return level;
  }
  return PixelSimdLevel::kScalar;
}

#if FERNMOOR_PIXEL_SIMD_X86
// The AVX2 table with only the name and the sepia kernel replaced. The static is built once, on
// first use, and its address stays valid for the pointer kept in ActiveKernels.
const PixelRowKernels& Avx512Kernels() {
  static const PixelRowKernels kernels = [] {
    PixelRowKernels k = kPixelKernelsAvx2;
    k.name = "avx512";
    k.sepia = PixelSepiaAvx512;
    return k;
  }();
  return kernels;
}
#endif

struct ActiveKernels {
  std::atomic<PixelSimdLevel> level;
  std::atomic<const PixelRowKernels*> kernels;
  // Members initialise in declaration order, so level must stay declared before kernels, whose
  // initialiser reads it.
  ActiveKernels() : level(BestLevel()), kernels(PixelKernelsFor(level.load())) {}
};

// Built on first use, so callers need no set-up step.
ActiveKernels& Active() {
  static ActiveKernels active;
  return active;
}

}  // namespace

const PixelRowKernels* PixelKernelsFor(PixelSimdLevel level) {
  switch (level) {
    case PixelSimdLevel::kScalar:
      return &kPixelKernelsScalar;
#if FERNMOOR_PIXEL_SIMD_X86
    case PixelSimdLevel::kSse2:
      return CpuFeaturesGet().sse2 ? &kPixelKernelsSse2 : nullptr;
    case PixelSimdLevel::kAvx2:
      return CpuFeaturesGet().avx2 ? &kPixelKernelsAvx2 : nullptr;
    case PixelSimdLevel::kAvx512:
      return CpuFeaturesGet().avx512 ? &Avx512Kernels() : nullptr;
#endif
    default:
      return nullptr;
  }
}

PixelSimdLevel PixelSimdLevelActive() { return Active().level.load(); }

bool PixelSimdLevelSet(PixelSimdLevel level) {
  const PixelRowKernels* kernels = PixelKernelsFor(level);
  // Returning here leaves the current level and kernels in force.
  if (!kernels) return false;
  Active().kernels.store(kernels);
  Active().level.store(level);
  return true;
}

// The pointer is never null: the constructor and PixelSimdLevelSet store only tables that
// PixelKernelsFor returned.
const PixelRowKernels& PixelKernelsActive() { return *Active().kernels.load(std::memory_order_relaxed); }

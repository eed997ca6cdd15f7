// Processor feature test for the vector paths of the pixel operations.
#pragma once

struct CpuFeatures {
  bool cpuid = false;  // the processor can report its features
  bool mmx = false;
  bool sse2 = false;
  bool avx2 = false;  // with operating-system support for the wide registers
  bool avx512 = false;  // foundation, byte-and-word and pair multiply-add, with that support
};

// Detected once, on first use.
const CpuFeatures& CpuFeaturesGet();

// True when the processor can run CPUID and function 1 reports MMX (EDX bit 23).
bool MmxDetect();

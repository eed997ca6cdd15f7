// Conversion of device-independent pixel rows (the pixel layouts of BMP
// files, which the PNG decoder also produces) into a 32-bit bottom-up plane.
// Used by the decoders only.
#pragma once

#include <cstddef>
#include <cstdint>

enum DibCompression : uint32_t {
  kDibRgb = 0,
  kDibRle8 = 1,
  kDibRle4 = 2,
  kDibBitFields = 3,
};

struct DibSource {
  int32_t width = 0;
  int32_t height = 0;  // above 0: rows bottom-up; below 0: top-down
  int32_t bitCount = 0;  // 1, 2, 4, 8, 16, 24 or 32
  uint32_t compression = kDibRgb;
  const uint8_t* bits = nullptr;  // pixel data, bitsSize bytes
  size_t bitsSize = 0;
  size_t stride = 0;               // bytes per row of uncompressed data
  const uint32_t* palette = nullptr;  // 0x00RRGGBB words for 1 to 8 bits
  uint32_t paletteCount = 0;
  uint32_t masks[3] = {0, 0, 0};      // red, green, blue for bit fields
};

// Bytes of one uncompressed row: padded to a multiple of 4.
size_t DibStride(int32_t width, int32_t bitCount);

// Writes the source with its top-left pixel at the top-left of the plane,
// clipped to the plane. Pixels the source does not reach are left as they
// are. Sources of 32 bits keep their fourth byte; others write 0 there.
// Compressed rows stop at the end of the data; uncompressed rows must all
// be present (the caller checks).
void DibToPlane(const DibSource& source, uint32_t* plane, int32_t planeWidth, int32_t planeHeight);

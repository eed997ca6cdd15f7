// The QZG container: a header of up to 64 bytes, then a colour picture, a
// transparency picture (each a complete BMP or PNG file) and a frame table,
// each found by its offset and size.
#include <cstring>
#include <vector>

#include "graphics/image_decode.h"
#include "graphics/little_endian.h"

namespace {

constexpr size_t kQzgHeaderMax = 64;
constexpr uint16_t kQzgColourKey = 2;

enum class PartType { kNone, kBmp, kPng };

PartType TypeOf(const uint8_t* part, size_t size) {
  if (size >= 2 && part[0] == 'B' && part[1] == 'M') return PartType::kBmp;
  if (size >= 4 && ((part[1] == 'P' && part[2] == 'N' && part[3] == 'G') ||
                    (part[1] == 'G' && part[2] == 'N' && part[3] == 'P'))) {
    return PartType::kPng;
  }
  return PartType::kNone;
}

// Decodes one picture part into the colour plane or the transparency plane.
// Parts of other types are skipped.
bool PartDecode(Image& image, const uint8_t* part, size_t size, bool mask) {
  switch (TypeOf(part, size)) {
    case PartType::kBmp:
      return mask ? BmpMaskDecode(image, part, size) : BmpDecode(image, part, size);
    case PartType::kPng: {
      // Letters stored reversed are put right in a copy.
      std::vector<uint8_t> copy(part, part + size);
      std::memcpy(copy.data() + 1, "PNG", 3);
      return mask ? PngMaskDecode(image, copy.data(), size) : PngDecode(image, copy.data(), size);
    }
    case PartType::kNone:
      break;
  }
  return true;
}

// An offset and size pair that lies inside the data.
bool PartInside(uint32_t offset, uint32_t size, size_t dataSize) {
  return offset <= dataSize && size <= dataSize - offset;
}

}  // namespace

bool QzgRead(Image& image, const uint8_t* data, size_t size) {
  if (!data || size < 3 || std::memcmp(data, "QZG", 3) != 0) return false;
  // The header counts up to its stated size; the rest of 64 bytes reads as zero.
  uint8_t header[kQzgHeaderMax] = {};
  std::memcpy(header, data, size < kQzgHeaderMax ? size : kQzgHeaderMax);
  const uint32_t headerSize = LeU32(header + 8);
  if (headerSize < kQzgHeaderMax) std::memset(header + headerSize, 0, kQzgHeaderMax - headerSize);

  const uint16_t flags = LeU16(header + 6);
  const uint32_t colourOffset = LeU32(header + 0x28), colourSize = LeU32(header + 0x2C);
  const uint32_t maskOffset = LeU32(header + 0x30), maskSize = LeU32(header + 0x34);
  const uint32_t framesOffset = LeU32(header + 0x38), framesSize = LeU32(header + 0x3C);

  if (colourSize != 0) {
    if (!PartInside(colourOffset, colourSize, size)) return false;
    if (!PartDecode(image, data + colourOffset, colourSize, false)) return false;
  }
  if (maskSize != 0) {
    if (!image.colourPixels() || !image.colourBitmap) return false;
    if (!PartInside(maskOffset, maskSize, size)) return false;
    if (!PartDecode(image, data + maskOffset, maskSize, true)) return false;
  }
  if (framesSize != 0) {
    if (!PartInside(framesOffset, framesSize, size)) return false;
    ImageFrameTableParse(image.frameTable, data + framesOffset, framesSize);
  }
  if (flags == kQzgColourKey) image.kind = kImageColourKey;
  return true;
}

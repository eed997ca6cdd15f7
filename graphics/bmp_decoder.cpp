// BMP files: file header, information header (core, 40-byte and the later
// versions), colour table or bit-field masks, then the pixel rows.
#include <cstring>
#include <vector>

#include "graphics/dib_convert.h"
#include "graphics/image_decode.h"
#include "graphics/little_endian.h"

namespace {

constexpr size_t kFileHeaderSize = 14;

struct BmpFile {
  DibSource source;
  std::vector<uint32_t> palette;
  bool convertible = false;  // a depth and compression that can be converted
};

bool HeaderSizeKnown(uint32_t size) {
  switch (size) {
    case 12: case 40: case 52: case 56: case 108: case 124:
      return true;
    default:
      return false;
  }
}

// Reads and checks the headers, the colour table and the extent of the
// pixel data. False for data that does not hold a picture.
bool BmpParse(const uint8_t* data, size_t size, BmpFile& file) {
  if (!data || size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t pixelOffset = LeU32(data + 10);
  const uint32_t headerSize = LeU32(data + 14);
  if (!HeaderSizeKnown(headerSize) || size - kFileHeaderSize < headerSize) return false;
  const uint8_t* h = data + kFileHeaderSize;
  DibSource& s = file.source;
  const bool core = headerSize == 12;
  uint32_t colourCount = 0;
  size_t tableOffset = kFileHeaderSize + headerSize;
  if (core) {
    s.width = LeU16(h + 4);
    s.height = LeU16(h + 6);
    s.bitCount = LeU16(h + 10);
    s.compression = kDibRgb;
  } else {
    s.width = LeI32(h + 4);
    s.height = LeI32(h + 8);
    s.bitCount = LeU16(h + 14);
    s.compression = LeU32(h + 16);
    colourCount = LeU32(h + 32);
    if (s.compression == kDibBitFields) {
      // The masks stand in the later headers, or right after a 40-byte one.
      const size_t at = kFileHeaderSize + 40;
      if (headerSize == 40) {
        if (size < at + 12) return false;
        tableOffset += 12;
      }
      for (int i = 0; i < 3; ++i) s.masks[i] = LeU32(data + at + 4 * i);
    }
  }
  if (s.width <= 0 || s.height == 0 || s.height == INT32_MIN) return false;
  const int64_t rows = s.height < 0 ? -static_cast<int64_t>(s.height) : s.height;
  if (s.width > kDecodeMaxSide || rows > kDecodeMaxSide || s.width * rows > kDecodeMaxPixels) return false;

  switch (s.compression) {
    case kDibRgb:
      file.convertible = s.bitCount == 1 || s.bitCount == 2 || s.bitCount == 4 || s.bitCount == 8 ||
                         s.bitCount == 16 || s.bitCount == 24 || s.bitCount == 32;
      break;
    case kDibRle8:
      file.convertible = s.bitCount == 8 && s.height > 0;
      break;
    case kDibRle4:
      file.convertible = s.bitCount == 4 && s.height > 0;
      break;
    case kDibBitFields:
      file.convertible = s.bitCount == 16 || s.bitCount == 32;
      break;
    default:
      file.convertible = false;
      break;
  }
  if (!file.convertible) return true;

  if (s.bitCount <= 8) {
    const uint32_t full = 1u << s.bitCount;
    const uint32_t count = colourCount == 0 || colourCount > full ? full : colourCount;
    const size_t entry = core ? 3 : 4;
    if (tableOffset > size || (size - tableOffset) / entry < count) return false;
    file.palette.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + tableOffset + i * entry;
      file.palette[i] = static_cast<uint32_t>(e[2]) << 16 | e[1] << 8 | e[0];
    }
    s.palette = file.palette.data();
    s.paletteCount = count;
  }

  if (pixelOffset >= size) return false;
  s.bits = data + pixelOffset;
  s.bitsSize = size - pixelOffset;
  s.stride = DibStride(s.width, s.bitCount);
  if (s.compression == kDibRgb || s.compression == kDibBitFields) {
    // Every row must be there; the padding of the last one may be missing.
    const size_t lastRow = (static_cast<size_t>(s.width) * s.bitCount + 7) / 8;
    if (s.bitsSize < s.stride * static_cast<size_t>(rows - 1) + lastRow) return false;
  }
  return true;
}

}  // namespace

bool BmpDecode(Image& image, const uint8_t* data, size_t size) {
  BmpFile file;
  if (!BmpParse(data, size, file)) return false;
  const DibSource& s = file.source;
  const int32_t height = s.height < 0 ? -s.height : s.height;
  if (!ImageCreate(image, s.width, height, 32)) return false;
  // Depths and compressions that cannot be converted leave the picture black.
  if (file.convertible) DibToPlane(s, image.colourPixels(), image.width, image.height);
  image.kind = kImageOpaque;
  return true;
}

bool BmpMaskDecode(Image& image, const uint8_t* data, size_t size) {
  if (!image.colourPixels()) return false;
  BmpFile file;
  if (!BmpParse(data, size, file)) return false;
  if (!ImageMaskPlaneCreate(image)) return false;
  std::memset(image.secondPixels(), 0, static_cast<size_t>(image.width) * image.height * 4);
  if (file.convertible) DibToPlane(file.source, image.secondPixels(), image.width, image.height);
  image.kind = kImageTransparent;
  return true;
}

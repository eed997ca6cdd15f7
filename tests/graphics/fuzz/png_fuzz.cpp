// Any bytes as a PNG file, as a colour picture and as a transparency plane.
// The chunk checksums are made right first, so that changed bytes reach the
// decoder instead of failing their checksum.
#include <zlib.h>

#include <vector>

#include "graphics/image_decode.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void ChecksumsRepair(std::vector<uint8_t>& file) {
  size_t at = 8;
  while (file.size() >= 12 && at <= file.size() - 12) {
    const uint32_t length = Be32(file.data() + at);
    if (length > file.size() - at - 12) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + at + 4, length + 4));
    for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + static_cast<size_t>(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  ChecksumsRepair(file);
  Image image;
  if (PngDecode(image, file.data(), file.size())) PngMaskDecode(image, file.data(), file.size());
  Image withColour;
  ImageCreate(withColour, 7, 5, 32);
  PngMaskDecode(withColour, file.data(), file.size());
  Image raw;
  PngDecode(raw, data, size);
  return 0;
}

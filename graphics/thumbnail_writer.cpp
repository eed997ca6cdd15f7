// The 24-bit bottom-up BMP that save files carry as their thumbnail.
#include <algorithm>

#include "graphics/image_decode.h"
#include "graphics/little_endian.h"

bool ImageToBmpFile(const Image& image, std::vector<uint8_t>& out) {
  constexpr size_t kPixelOffset = 54;
  const int32_t width = std::max(image.width, 0);
  const int32_t height = std::max(image.height, 0);
  // Rows of 3-byte pixels padded to a multiple of 4 bytes.
  const size_t rowBytes = (3 * static_cast<size_t>(width) + 3) & ~size_t{3};
  const size_t size = kPixelOffset + rowBytes * static_cast<size_t>(height);
  out.assign(size, 0);
  uint8_t* p = out.data();
  p[0] = 'B';
  p[1] = 'M';
  PutLe32(p + 2, static_cast<uint32_t>(size));
  PutLe32(p + 10, kPixelOffset);
  PutLe32(p + 14, 40);
  PutLe32(p + 18, static_cast<uint32_t>(width));
  PutLe32(p + 22, static_cast<uint32_t>(height));
  PutLe16(p + 26, 1);
  PutLe16(p + 28, 24);

  const uint32_t* plane = image.colourPixels();
  if (!plane || !image.colourBitmap) return true;
  // Both the plane and the file run bottom-up.
  for (int32_t row = 0; row < height; ++row) {
    const uint32_t* in = plane + static_cast<size_t>(row) * width;
    uint8_t* line = p + kPixelOffset + static_cast<size_t>(row) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      line[x * 3] = static_cast<uint8_t>(in[x]);
      line[x * 3 + 1] = static_cast<uint8_t>(in[x] >> 8);
      line[x * 3 + 2] = static_cast<uint8_t>(in[x] >> 16);
    }
  }
  return true;
}

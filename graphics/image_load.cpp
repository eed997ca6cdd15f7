// Graphic files into images: recognising the format by its first bytes.
#include <cstring>

#include "graphics/image_decode.h"

bool ImageDecodeBuffer(Image& image, const uint8_t* data, size_t size) {
  ImageClear(image);
  if (!data || size < 2) return false;
  if (data[0] == 'B' && data[1] == 'M') return BmpDecode(image, data, size);
  if (size >= 3 && std::memcmp(data, "QZG", 3) == 0) return QzgRead(image, data, size);
  if (size >= 4 && std::memcmp(data + 1, "PNG", 3) == 0) return PngDecode(image, data, size);
  return false;
}

// Any bytes as a graphic file recognised by its signature, and as a QZG file.
#include "graphics/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Image image;
  ImageDecodeBuffer(image, data, size);
  Image container;
  QzgRead(container, data, size);
  return 0;
}

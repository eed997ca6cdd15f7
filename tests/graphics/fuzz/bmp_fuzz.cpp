// Any bytes as a BMP file, as a colour picture and as a transparency plane.
#include "graphics/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Image image;
  if (BmpDecode(image, data, size)) BmpMaskDecode(image, data, size);
  Image withColour;
  ImageCreate(withColour, 7, 5, 32);
  BmpMaskDecode(withColour, data, size);
  return 0;
}

// Decoders that fill an Image from a graphic file held in memory (BMP, PNG
// and the QZG container), and the writer of the 24-bit BMP thumbnails that
// save files carry. Every decoder reads only inside the block it is given
// and refuses pictures too large to be real before allocating anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/image.h"

// Largest picture a decoder accepts: each side, and the pixel count.
constexpr int32_t kDecodeMaxSide = 16384;
constexpr int64_t kDecodeMaxPixels = int64_t{1} << 25;

// Empties the image, then decodes by the first bytes: "BM" a BMP, "QZG" a
// QZG container, bytes 1 to 3 "PNG" a PNG; anything else is false.
bool ImageDecodeBuffer(Image& image, const uint8_t* data, size_t size);

// A BMP file into a new colour plane of its own size (kind 1).
bool BmpDecode(Image& image, const uint8_t* data, size_t size);
// A BMP file into a new transparency plane of the image's size, at the top
// left, clipped (kind 2). False when the image has no colour plane.
bool BmpMaskDecode(Image& image, const uint8_t* data, size_t size);

// A PNG file into a new colour plane (kind 1; kind 2 with a transparency
// plane of 255 - alpha when the file has an alpha channel).
bool PngDecode(Image& image, const uint8_t* data, size_t size);
// A PNG file into a new transparency plane, as BmpMaskDecode (kind 2).
bool PngMaskDecode(Image& image, const uint8_t* data, size_t size);

// A QZG container: colour picture, transparency picture and frame table.
// Parts that do not lie inside the data make it false.
bool QzgRead(Image& image, const uint8_t* data, size_t size);

// The colour plane as a 24-bit bottom-up BMP file.
bool ImageToBmpFile(const Image& image, std::vector<uint8_t>& out);

// Graphic files built by the tests: BMP files of every layout, PNG files
// written through libpng, QZG containers assembled from them, and reading
// pixels back out of an image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/image.h"

using Bytes = std::vector<uint8_t>;
// Rows of pixel values from the top: palette indices, or packed words.
using PixelRows = std::vector<std::vector<uint32_t>>;

struct BmpLayout {
  uint32_t headerSize = 40;  // 12, 40, 52, 56, 108 or 124
  int32_t width = 0;
  int32_t height = 0;        // below 0: rows stored top-down
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t colourCount = 0;       // the header's count of used colours
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (bit fields)
  Bytes bits;                     // pixel data as stored
};
Bytes BmpBuild(const BmpLayout& layout);
// Uncompressed pixel data for rows given from the top, stored in the order
// the sign of height says; values are packed little-endian at 16 to 32 bits.
Bytes BmpPackRows(const PixelRows& rows, int bitCount, bool bottomUp);
// A 24-bit BMP whose pixels (0x00RRGGBB) the function gives, x and y from the top.
Bytes Bmp24Build(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& pixel);

struct PngLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = 0;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  PixelRows samples;                  // per row: width x channels samples
  std::vector<uint32_t> palette;      // 0x00RRGGBB
  std::vector<uint8_t> transparency;  // tRNS of a palette picture
  bool greyKey = false;               // tRNS of a grey or colour picture
};
Bytes PngBuild(const PngLayout& layout);

struct QzgLayout {
  uint32_t headerSize = 64;
  uint16_t flags = 0;
  Bytes colour;
  Bytes mask;
  Bytes frames;
};
// Header, then the parts in order; the offsets point at them.
Bytes QzgBuild(const QzgLayout& layout);
Bytes FrameItemBytes(const std::vector<FrameItem>& items);

// Pixel words from the top, row by row.
std::vector<uint32_t> PlaneTopDown(const Image& image, bool secondPlane = false);

Bytes FileRead(const std::string& path);

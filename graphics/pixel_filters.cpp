// Colour filters of filter layers: sepia, grey and negative, applied to the
// colour plane inside a rectangle.
#include <algorithm>

#include "graphics/display_state.h"
#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ops.h"

namespace {

// Sepia works in double precision with single-precision constants. The
// luminance sum is blue term + red term + green term, each term the byte
// times 1/255 times its weight; the terms are tabled per byte value, which
// keeps every bit of the sum.
struct SepiaTables {
  double blue[256], red[256], green[256];
  SepiaTables() {
    const double unit = 0.003921569f;
    for (int v = 0; v < 256; ++v) {
      blue[v] = v * unit * static_cast<double>(0.114f);
      red[v] = v * unit * static_cast<double>(0.299f);
      green[v] = v * unit * static_cast<double>(0.587f);
    }
  }
};

const SepiaTables& Sepia() {
  static const SepiaTables tables;
  return tables;
}

uint32_t SepiaChannel(double value) {
  value = std::clamp(value, 0.0, 1.0);
  return static_cast<uint32_t>(value * 255);
}

// Runs a row filter over the rectangle clipped to the image.
template <class RowFilter>
bool FilterRect(Image& image, const PixelRect& rect, RowFilter filter) {
  if (gDirect3DActive.load(std::memory_order_relaxed)) return true;
  if (!image.colourPixels() || image.width <= 0 || image.height <= 0) return true;
  ImageChanged(image);
  const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int32_t right = std::min(rect.right, image.width), bottom = std::min(rect.bottom, image.height);
  for (int32_t y = top; y < bottom && left < right; ++y) {
    filter(image.colourPixels() + image.WordIndex(left, y), right - left);
  }
  return true;
}

}  // namespace

uint32_t PixelSepia(uint32_t word) {
  const SepiaTables& t = Sepia();
  const double y = t.blue[word & 0xFF] + t.red[(word >> 16) & 0xFF] + t.green[(word >> 8) & 0xFF];
  const uint32_t red = SepiaChannel(y + static_cast<double>(0.078512f));
  const uint32_t green = SepiaChannel(y - static_cast<double>(0.00868f));
  const uint32_t blue = SepiaChannel(y - static_cast<double>(0.161252f));
  return (word & 0xFF000000u) | red << 16 | green << 8 | blue;
}

uint32_t PixelGrey(uint32_t word) {
  const uint32_t v = (3 * ((word >> 16) & 0xFF) + 6 * ((word >> 8) & 0xFF) + (word & 0xFF)) / 10;
  return (word & 0xFF000000u) | v * 0x010101u;
}

bool ImageFilterSepia(Image& image, const PixelRect& rect) {
  return FilterRect(image, rect, [](uint32_t* row, int32_t n) { PixelKernelsActive().sepia(row, n); });
}

bool ImageFilterGrey(Image& image, const PixelRect& rect) {
  return FilterRect(image, rect, [](uint32_t* row, int32_t n) { PixelKernelsActive().grey(row, n); });
}

bool ImageFilterNegative(Image& image, const PixelRect& rect) {
  return FilterRect(image, rect, [](uint32_t* row, int32_t n) {
    for (int32_t x = 0; x < n; ++x) row[x] = PixelNegative(row[x]);
  });
}

// PNG files through libpng, read from a memory block. Samples of 16 bits are
// stripped to 8, colour pixels come in blue-green-red order, and every other
// layout (palette, grey) stays as the file packs it; tRNS is not applied.
#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <memory>
#include <new>

#include "graphics/dib_convert.h"
#include "graphics/image_decode.h"

namespace {

struct PngMemory {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void PngMemoryRead(png_structp png, png_bytep out, png_size_t length) {
  auto* memory = static_cast<PngMemory*>(png_get_io_ptr(png));
  if (length > memory->size - memory->position) png_error(png, "read past the end of the data");
  std::memcpy(out, memory->data + memory->position, length);
  memory->position += length;
}

[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarningIgnore(png_structp, png_const_charp) {}

// The picture as libpng delivers it after the transforms, rows top-down.
struct PngRows {
  int32_t width = 0;
  int32_t height = 0;
  int colourType = 0;
  int bitDepth = 0;    // after stripping
  int pixelDepth = 0;  // bits per pixel after the transforms
  size_t stride = 0;   // row bytes rounded up to a multiple of 4
  std::unique_ptr<uint8_t[]> bits;
  uint32_t palette[256] = {};  // 0x00RRGGBB
  bool direct = false;         // the rows went straight into the image's planes
};

// 8-bit colour (after stripping) arrives as blue, green, red and alpha or
// filler bytes: the plane's own words, so libpng writes the plane itself.
bool ReadsStraightIntoPlanes(int colourType) {
  return colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA;
}

// One row of the transparency plane from its colour row: 255 - alpha in blue,
// green and red, the alpha in the fourth byte.
void MaskRowFromAlpha(const uint32_t* colour, uint32_t* mask, int32_t width) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; x + 4 <= width; x += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + x));
    const __m128i level = _mm_srli_epi32(_mm_andnot_si128(c, top), 24);  // 255 - alpha
    const __m128i grey = _mm_or_si128(level, _mm_or_si128(_mm_slli_epi32(level, 8), _mm_slli_epi32(level, 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + x), _mm_or_si128(_mm_and_si128(c, top), grey));
  }
#endif
  for (; x < width; ++x) {
    const uint32_t alpha = colour[x] >> 24;
    mask[x] = (colour[x] & 0xFF000000u) | (255 - alpha) * 0x010101u;
  }
}

// Everything between setjmp and the libpng calls is plain data: an error
// jumps back here and only the libpng structures need freeing. With an image
// given, colour pictures are read into new planes of it (rows.direct);
// after a failure those planes hold a partial picture.
bool PngReadRows(const uint8_t* data, size_t size, PngRows& rows, Image* image) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarningIgnore);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngMemory memory{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, kDecodeMaxSide, kDecodeMaxSide);
  png_set_benign_errors(png, 1);
  png_set_read_fn(png, &memory, PngMemoryRead);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || static_cast<int64_t>(width) * height > kDecodeMaxPixels) {
    png_error(png, "picture too large");
  }
  if (bitDepth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(png);
  const bool direct = image && ReadsStraightIntoPlanes(colourType);
  if (direct && colourType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  rows.width = static_cast<int32_t>(width);
  rows.height = static_cast<int32_t>(height);
  rows.colourType = colourType;
  rows.bitDepth = png_get_bit_depth(png, info);
  rows.pixelDepth = rows.bitDepth * png_get_channels(png, info);
  if (direct) {
    // Rows run bottom-up in the planes; every pixel is written, so the
    // planes are not cleared first.
    rows.direct = true;
    const bool alpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    if (!ImageCreateUncleared(*image, rows.width, rows.height) || (alpha && !ImageMaskPlaneCreateUncleared(*image))) {
      png_error(png, "out of memory");
    }
    uint32_t* colour = image->colourPixels();
    uint32_t* mask = image->secondPixels();
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        const size_t start = static_cast<size_t>(height - 1 - y) * width;
        png_read_row(png, reinterpret_cast<png_bytep>(colour + start), nullptr);
        if (alpha && pass == passes - 1) MaskRowFromAlpha(colour + start, mask + start, rows.width);
      }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  rows.stride = (png_get_rowbytes(png, info) + 3) & ~size_t{3};
  rows.bits.reset(new (std::nothrow) uint8_t[rows.stride * height]());
  if (!rows.bits) png_error(png, "out of memory");
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows.bits.get() + y * rows.stride, nullptr);
  }
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) == PNG_INFO_PLTE) {
      for (int i = 0; i < count && i < 256; ++i) {
        rows.palette[i] = static_cast<uint32_t>(palette[i].red) << 16 | palette[i].green << 8 | palette[i].blue;
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Converts the rows into a plane: grey levels and palettes through their
// colour tables, colour pixels as they are (32-bit ones keep the alpha byte).
void PngRowsToPlane(PngRows& rows, uint32_t* plane, int32_t planeWidth, int32_t planeHeight) {
  if (rows.colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    for (int32_t y = 0; y < rows.height && y < planeHeight; ++y) {
      const uint8_t* row = rows.bits.get() + static_cast<size_t>(y) * rows.stride;
      uint32_t* out = plane + static_cast<size_t>(planeHeight - 1 - y) * planeWidth;
      for (int32_t x = 0; x < rows.width && x < planeWidth; ++x) out[x] = row[x * 2] * 0x010101u;
    }
    return;
  }
  DibSource source;
  source.width = rows.width;
  source.height = -rows.height;
  source.bitCount = rows.pixelDepth;
  source.bits = rows.bits.get();
  source.bitsSize = rows.stride * static_cast<size_t>(rows.height);
  source.stride = rows.stride;
  uint32_t greys[256];
  if (rows.colourType == PNG_COLOR_TYPE_GRAY) {
    const uint32_t levels = 1u << rows.bitDepth;
    for (uint32_t i = 0; i < levels; ++i) greys[i] = (i * 255 / (levels - 1)) * 0x010101u;
    source.palette = greys;
    source.paletteCount = levels;
  } else if (rows.colourType == PNG_COLOR_TYPE_PALETTE) {
    source.palette = rows.palette;
    source.paletteCount = 1u << rows.bitDepth;
  }
  DibToPlane(source, plane, planeWidth, planeHeight);
}

bool HasAlpha(const PngRows& rows) {
  return rows.colourType == PNG_COLOR_TYPE_RGB_ALPHA || rows.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
}

}  // namespace

bool PngDecode(Image& image, const uint8_t* data, size_t size) {
  PngRows rows;
  if (!PngReadRows(data, size, rows, &image)) {
    if (rows.direct) ImageClear(image);  // no partial picture is left behind
    return false;
  }
  if (rows.direct) {
    image.kind = image.secondPixels() ? kImageTransparent : kImageOpaque;
    return true;
  }
  if (!ImageCreate(image, rows.width, rows.height, 32)) return false;
  PngRowsToPlane(rows, image.colourPixels(), image.width, image.height);
  image.kind = kImageOpaque;
  if (!HasAlpha(rows)) return true;

  // Transparency is 255 - alpha in blue, green and red.
  if (!ImageMaskPlaneCreate(image)) return false;
  uint32_t* mask = image.secondPixels();
  const uint32_t* colour = image.colourPixels();
  for (int32_t y = 0; y < rows.height; ++y) {
    const uint8_t* row = rows.bits.get() + static_cast<size_t>(y) * rows.stride;
    const size_t base = static_cast<size_t>(rows.height - 1 - y) * rows.width;
    for (int32_t x = 0; x < rows.width; ++x) {
      const uint32_t alpha = rows.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? row[x * 4 + 3] : row[x * 2 + 1];
      const uint32_t fourth = colour[base + x] & 0xFF000000;
      mask[base + x] = (255 - alpha) * 0x010101u | fourth;
    }
  }
  image.kind = kImageTransparent;
  return true;
}

bool PngMaskDecode(Image& image, const uint8_t* data, size_t size) {
  if (!image.colourPixels()) return false;
  PngRows rows;
  if (!PngReadRows(data, size, rows, nullptr)) return false;
  if (!ImageMaskPlaneCreate(image)) return false;
  std::memset(image.secondPixels(), 0, static_cast<size_t>(image.width) * image.height * 4);
  PngRowsToPlane(rows, image.secondPixels(), image.width, image.height);
  image.kind = kImageTransparent;
  return true;
}

/*
 * Builds picture files in memory for tests and reads pixels and files back. The BMP and QZG
 * builders fill a zeroed header at fixed offsets through little-endian helpers and then append the
 * data, while the PNG builder hands its layout to libpng, whose write callback appends to the same
 * kind of byte vector. Header fields come from the layout largely as given, so a caller can make
 * headers that disagree with the data. Bmp24Build shows the usual order for a BMP: collect rows
 * from the top, pack them, then wrap them in headers.
 */
#include "tests/graphics/test_pictures.h"

#include <png.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Bytes BmpBuild(const BmpLayout& layout) {
  const bool core = layout.headerSize == 12;
  // Bit-field compression with a 40-byte header puts the three colour masks after the header, 12
  // bytes more before the palette; longer headers hold the masks inside themselves.
  const bool separateMasks = layout.headerSize == 40 && layout.compression == 3;
  const size_t entry = core ? 3 : 4;
  // A 40-byte header with 256 colours puts the table at 54 and the pixels at 54 + 1024 = 1078. The
  // 12-byte header has 3-byte entries, so two colours give 26 and 32.
  const size_t tableOffset = 14 + layout.headerSize + (separateMasks ? 12 : 0);
  const size_t pixelOffset = tableOffset + layout.palette.size() * entry;
  Bytes b(pixelOffset, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(pixelOffset + layout.bits.size()));
  Put32(b, 10, static_cast<uint32_t>(pixelOffset));
  Put32(b, 14, layout.headerSize);
  if (core) {
    Put16(b, 18, static_cast<uint32_t>(layout.width));
    Put16(b, 20, static_cast<uint32_t>(layout.height));
    Put16(b, 22, 1);
    Put16(b, 24, layout.bitCount);
  } else {
    Put32(b, 18, static_cast<uint32_t>(layout.width));
    Put32(b, 22, static_cast<uint32_t>(layout.height));
    Put16(b, 26, 1);
    Put16(b, 28, layout.bitCount);
    Put32(b, 30, layout.compression);
    Put32(b, 34, static_cast<uint32_t>(layout.bits.size()));
    // Written as given, not taken from the palette's size, so the two may differ.
    Put32(b, 46, layout.colourCount);
    if (layout.headerSize >= 52 || separateMasks) {
      // Offset 54 is 14 + 40, so the same place serves both masks that follow a 40-byte header and
      // masks inside a longer one.
      for (int i = 0; i < 3; ++i) Put32(b, 54 + 4 * i, layout.masks[i]);
    }
    // Alpha at 66 belongs to the header only from 56 bytes on; with 52 it would overwrite the
    // palette or run past the buffer.
    if (layout.headerSize >= 56) Put32(b, 66, layout.masks[3]);
  }
  for (size_t i = 0; i < layout.palette.size(); ++i) {
    const uint32_t c = layout.palette[i];
    // The low byte goes first, so 0x00RRGGBB is stored blue, green, red. In 4-byte entries the
    // last byte stays zero.
    b[tableOffset + i * entry] = static_cast<uint8_t>(c);
    b[tableOffset + i * entry + 1] = static_cast<uint8_t>(c >> 8);
    b[tableOffset + i * entry + 2] = static_cast<uint8_t>(c >> 16);
  }
  b.insert(b.end(), layout.bits.begin(), layout.bits.end());
  return b;
}

Bytes Bmp24Build(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  PixelRows rows(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) rows[static_cast<size_t>(y)].push_back(pixel(x, y));
  BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bitCount = 24;
  // Bottom-up rows go with the positive height in the header; height must not be negative, as it
  // is also the row count.
  layout.bits = BmpPackRows(rows, 24, true);
  return BmpBuild(layout);
}

Bytes BmpPackRows(const PixelRows& rows, int bitCount, bool bottomUp) {
  // The first row sets the width for all, so no later row may be shorter.
  const size_t width = rows.empty() ? 0 : rows[0].size();
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, giving 151 / 32 = 4
  // words, or 16 bytes.
  const size_t stride = (width * bitCount + 31) / 32 * 4;
  Bytes out(stride * rows.size(), 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    uint8_t* line = out.data() + (bottomUp ? rows.size() - 1 - r : r) * stride;
    for (size_t x = 0; x < width; ++x) {
      const uint32_t v = rows[r][x];
      if (bitCount < 8) {
        const size_t bit = x * bitCount;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
        // A value wider than bitCount would spill into its left neighbour.
        line[bit / 8] |= static_cast<uint8_t>(v << (8 - bitCount - bit % 8));
      } else {
        for (int i = 0; i < bitCount / 8; ++i) line[x * (bitCount / 8) + i] = static_cast<uint8_t>(v >> (8 * i));
      }
    }
  }
  return out;
}

namespace {
void PngWriteToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void PngFlushNothing(png_structp) {}
}  // namespace

Bytes PngBuild(const PngLayout& layout) {
  Bytes out;
  std::vector<png_color> palette;
  std::vector<Bytes> rows;
  png_color_16 key{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a nonzero result, which is turned into an
  // exception once its structs are released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG fixture could not be written");
  }
  png_set_write_fn(png, &out, PngWriteToBytes, PngFlushNothing);
  png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  for (uint32_t c : layout.palette) {
    palette.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!layout.transparency.empty() || layout.greyKey) {
    png_set_tRNS(png, info, layout.transparency.empty() ? nullptr : layout.transparency.data(),
                 static_cast<int>(layout.transparency.size()), layout.greyKey ? &key : nullptr);
  }
  // This writes the chunks that precede the pixels, so palette and transparency have to be set
  // before it.
  png_write_info(png, info);
  const int passes = layout.interlaced ? png_set_interlace_handling(png) : 1;
  const int channels = layout.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : layout.colourType == PNG_COLOR_TYPE_RGB     ? 3
                       : layout.colourType == PNG_COLOR_TYPE_GA      ? 2
                                                                   : 1;
  // Rounded up to whole bytes: 5 grey pixels of 1 bit need one byte, 2 RGB pixels of 16 bits need
  // 12.
  const size_t rowBytes = (static_cast<size_t>(layout.width) * channels * layout.bitDepth + 7) / 8;
  for (const auto& samples : layout.samples) {
    Bytes row(rowBytes, 0);
    // A short row leaves zeros at its end; a row must not hold more than width x channels samples.
    for (size_t i = 0; i < samples.size(); ++i) {
      const uint32_t v = samples[i];
      if (layout.bitDepth < 8) {
        const size_t bit = i * layout.bitDepth;
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - layout.bitDepth - bit % 8));
      } else if (layout.bitDepth == 8) {
        row[i] = static_cast<uint8_t>(v);
      } else {
        // PNG stores 16-bit samples high byte first, unlike the BMP values above.
        row[i * 2] = static_cast<uint8_t>(v >> 8);
        row[i * 2 + 1] = static_cast<uint8_t>(v);
      }
    }
    rows.push_back(std::move(row));
  }
  for (int pass = 0; pass < passes; ++pass) {
    // With interlacing every pass gets all full-width rows again, and libpng picks out the pixels
    // belonging to that pass.
    for (auto& row : rows) png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes QzgBuild(const QzgLayout& layout) {
  Bytes b(64, 0);
  b[0] = 'Q';
  b[1] = 'Z';
  b[2] = 'G';
  Put16(b, 6, layout.flags);
  Put32(b, 8, layout.headerSize);
  size_t at = 0x28;
  // Three pairs of offset and size fill 0x28 to the header's end at 64. The offset is read before
  // the part is appended: 100 bytes of colour, no mask and 32 bytes of frames give offsets 64, 0
  // and 164. The headerSize field does not move the parts.
  for (const Bytes* part : {&layout.colour, &layout.mask, &layout.frames}) {
    Put32(b, at, part->empty() ? 0 : static_cast<uint32_t>(b.size()));
    Put32(b, at + 4, static_cast<uint32_t>(part->size()));
    b.insert(b.end(), part->begin(), part->end());
    at += 8;
  }
  return b;
}

Bytes FrameItemBytes(const std::vector<FrameItem>& items) {
  Bytes b(items.size() * 32, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    const FrameItem& f = items[i];
    // The order here is the stored order, eight 32-bit fields to an item; negative values keep
    // their two's complement bits.
    const int32_t fields[8] = {f.x, f.y, f.w, f.h, f.duration, f.motionMode, f.reserved, f.itemKind};
    for (int k = 0; k < 8; ++k) Put32(b, i * 32 + k * 4, static_cast<uint32_t>(fields[k]));
  }
  return b;
}

std::vector<uint32_t> PlaneTopDown(const Image& image, bool secondPlane) {
  const uint32_t* plane = secondPlane ? image.secondPixels() : image.colourPixels();
  std::vector<uint32_t> out;
  // An image without the plane gives an empty vector, not zeros.
  if (!plane) return out;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) out.push_back(plane[image.WordIndex(x, y)]);
  }
  return out;
}

Bytes FileRead(const std::string& path) {
  // A file that cannot be opened gives an empty result, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

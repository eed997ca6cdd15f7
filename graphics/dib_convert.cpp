/*
 * Expands stored pixel rows into 32-bit words, one pixel at a time, and keeps no state between
 * calls. DibToPlane refuses empty arguments, then picks the run-length decoder or the plain row
 * decoder by the compression value. Both count rows from the top and hand each word to
 * PlaneWriter, which clips it and turns the row over.
 */
#include "graphics/dib_convert.h"

#include <bit>

namespace {

// One colour channel of a bit-field pixel, widened to 8 bits by repeating
// its bits (a 5-bit 31 gives 255).
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    // The mask 0x7C00 gives shift 10 and 5 bits. The width runs up to the highest set bit, so a
    // gap inside a mask counts as part of the channel.
    shift = std::countr_zero(m);
    bits = std::bit_width(m >> shift);
  }

  uint32_t Extract(uint32_t word) const {
    if (bits == 0) return 0;
    const uint32_t v = (word & mask) >> shift;
    if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
    uint32_t out = 0;
    // A 5-bit 16 is shifted left by 3 (128), then right by 2 (4), giving 132. Narrow channels need
    // more turns: a single bit is copied to all eight places.
    for (int pos = 8 - bits; pos > -bits; pos -= bits) out |= pos >= 0 ? v << pos : v >> -pos;
    return out & 0xFF;
  }
};

class PlaneWriter {
 public:
  PlaneWriter(uint32_t* plane, int32_t width, int32_t height) : plane_(plane), width_(width), height_(height) {}
  // y counted from the top of the source.
  void Put(int64_t x, int64_t y, uint32_t word) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // The top source row lands in the last row of the plane: with height 10, y 0 goes to row 9.
    plane_[static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = word;
  }

 private:
  uint32_t* plane_;
  int32_t width_;
  int32_t height_;
};

uint32_t PaletteWord(const DibSource& s, uint32_t index) {
  return index < s.paletteCount ? s.palette[index] & 0x00FFFFFF : 0;
}

void ConvertRows(const DibSource& s, const PlaneWriter& out, int32_t planeWidth, int32_t planeHeight) {
  // Widened before the sign is turned, since the lowest 32-bit height has no positive counterpart
  // in 32 bits.
  const int64_t rows = s.height < 0 ? -static_cast<int64_t>(s.height) : s.height;
  const int64_t columns = s.width < planeWidth ? s.width : planeWidth;
  // Only the bytes that hold pixels, without padding: 3 pixels of 24 bits need 9 bytes although
  // DibStride gives 12. A last row stored without its padding is therefore still converted.
  const size_t rowBytes = (static_cast<size_t>(s.width) * static_cast<size_t>(s.bitCount) + 7) / 8;
  uint32_t masks[3] = {s.masks[0], s.masks[1], s.masks[2]};
  if (s.compression != kDibBitFields) {
    masks[0] = s.bitCount == 16 ? 0x7C00 : 0xFF0000;
    masks[1] = s.bitCount == 16 ? 0x03E0 : 0x00FF00;
    masks[2] = s.bitCount == 16 ? 0x001F : 0x0000FF;
  }
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
  const bool plain32 = s.bitCount == 32 && s.compression != kDibBitFields;

  for (int64_t y = 0; y < rows && y < planeHeight; ++y) {
    const int64_t fileRow = s.height < 0 ? y : rows - 1 - y;
    const size_t offset = static_cast<size_t>(fileRow) * s.stride;
    // The offset is compared first so that the subtraction cannot wrap. A row that is not wholly
    // present is skipped and its plane pixels stay as they were.
    if (offset > s.bitsSize || s.bitsSize - offset < rowBytes) continue;
    const uint8_t* row = s.bits + offset;
    for (int64_t x = 0; x < columns; ++x) {
      uint32_t word = 0;
      switch (s.bitCount) {
        case 1:
        case 2:
        case 4:
        case 8: {
          const size_t bit = static_cast<size_t>(x) * s.bitCount;
          const uint32_t byte = row[bit / 8];
          // The leftmost pixel sits in the highest bits: at 4 bits, x 0 shifts by 4 and x 1 by 0.
          const uint32_t index = (byte >> (8 - s.bitCount - bit % 8)) & ((1u << s.bitCount) - 1);
          word = PaletteWord(s, index);
          break;
        }
        case 16: {
          const uint32_t v = row[x * 2] | row[x * 2 + 1] << 8;
          word = red.Extract(v) << 16 | green.Extract(v) << 8 | blue.Extract(v);
          break;
        }
        case 24:
          word = row[x * 3] | row[x * 3 + 1] << 8 | static_cast<uint32_t>(row[x * 3 + 2]) << 16;
          break;
        case 32: {
          const uint32_t v = row[x * 4] | row[x * 4 + 1] << 8 | row[x * 4 + 2] << 16 |
                             static_cast<uint32_t>(row[x * 4 + 3]) << 24;
          word = plain32 ? v : (red.Extract(v) << 16 | green.Extract(v) << 8 | blue.Extract(v) | (v & 0xFF000000));
          break;
        }
        default:
          return;
      }
      out.Put(x, y, word);
    }
  }
}

// Run-length rows, bottom-up; skipped pixels are left as they are.
void ConvertRle(const DibSource& s, const PlaneWriter& out) {
  const bool four = s.compression == kDibRle4;
  const int64_t rows = s.height < 0 ? -static_cast<int64_t>(s.height) : s.height;
  const uint8_t* p = s.bits;
  const uint8_t* end = s.bits + s.bitsSize;
  int64_t x = 0, r = 0;
  // Moves x on even when the pixel is not drawn, so the position stays in step with the data.
  auto plot = [&](uint32_t index) {
    if (x < s.width && r < rows) out.Put(x, rows - 1 - r, PaletteWord(s, index));
    ++x;
  };
  while (end - p >= 2 && r < rows) {
    const uint32_t count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      // Four-bit runs alternate two indices, high half first: count 3 with value 0x12 plots 1, 2,
      // 1. A run stops at the right edge and never goes on in the next row.
      for (uint32_t i = 0; i < count && x < s.width; ++i) plot(four ? (i % 2 ? value & 0xF : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++r;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // move right and up
      if (end - p < 2) return;
      x += p[0];
      r += p[1];
      p += 2;
    } else {  // a run of literal pixels, padded to an even byte count
      const size_t bytes = four ? (value + 1) / 2 : value;
      // Five 4-bit literals take 3 bytes and are followed by one byte of padding, so p moves on by
      // 4.
      const size_t padded = bytes + (bytes & 1);
      const size_t available = static_cast<size_t>(end - p);
      for (uint32_t i = 0; i < value; ++i) {
        const size_t at = four ? i / 2 : i;
        if (at >= available) return;
        plot(four ? (i % 2 ? p[at] & 0xF : p[at] >> 4) : p[at]);
      }
      if (padded > available) return;
      p += padded;
    }
  }
}

}  // namespace

size_t DibStride(int32_t width, int32_t bitCount) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bitCount) + 31) / 32) * 4;
}

void DibToPlane(const DibSource& source, uint32_t* plane, int32_t planeWidth, int32_t planeHeight) {
  // A negative height passes, as it marks top-down rows; a negative width must not reach the
  // unsigned size arithmetic.
  if (!plane || planeWidth <= 0 || planeHeight <= 0 || source.width <= 0 || source.height == 0 || !source.bits) return;
  const PlaneWriter out(plane, planeWidth, planeHeight);
  if (source.compression == kDibRle8 || source.compression == kDibRle4) {
    ConvertRle(source, out);
  } else {
    ConvertRows(source, out, planeWidth, planeHeight);
  }
}

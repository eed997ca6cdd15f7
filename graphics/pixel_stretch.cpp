// Stretching of planes: every destination pixel is the area-weighted average
// of the source pixels under it (a box filter), rounded to the nearest byte.
#include <algorithm>
#include <vector>

#include "graphics/pixel_kernels.h"
#include "graphics/pixel_ops.h"

namespace {

// The source pixels under each destination pixel of one axis, in units of
// 1/(destination extent) of a source pixel.
struct AxisMap {
  struct Tap {
    int32_t source;  // absolute source coordinate
    int64_t weight;
  };
  struct Span {
    int32_t target;  // absolute destination coordinate
    int32_t first, count;
    int64_t total;
  };
  std::vector<Tap> taps;
  std::vector<Span> spans;
};

// Destination pixel i of the extent dn covers [i sn, (i + 1) sn) and source
// pixel j covers [j dn, (j + 1) dn), in units of 1/dn source pixel. Pixels
// outside either plane are left out.
AxisMap MapAxis(int32_t dPos, int32_t dn, int32_t dLimit, int32_t sPos, int32_t sn, int32_t sLimit) {
  AxisMap map;
  const int64_t first = std::max<int64_t>(0, -static_cast<int64_t>(dPos));
  const int64_t last = std::min<int64_t>(dn, static_cast<int64_t>(dLimit) - dPos);
  for (int64_t i = first; i < last; ++i) {
    const int64_t from = i * sn, to = (i + 1) * sn;
    int64_t j0 = from / dn, j1 = (to + dn - 1) / dn;
    j0 = std::max<int64_t>(j0, -static_cast<int64_t>(sPos));
    j1 = std::min<int64_t>(j1, static_cast<int64_t>(sLimit) - sPos);
    AxisMap::Span span{static_cast<int32_t>(dPos + i), static_cast<int32_t>(map.taps.size()), 0, 0};
    for (int64_t j = j0; j < j1; ++j) {
      const int64_t weight = std::min(to, (j + 1) * dn) - std::max(from, j * dn);
      if (weight <= 0) continue;
      map.taps.push_back({static_cast<int32_t>(sPos + j), weight});
      span.total += weight;
      ++span.count;
    }
    if (span.count > 0) map.spans.push_back(span);
  }
  return map;
}

// Rows run bottom-up.
size_t RowStart(int32_t width, int32_t height, int32_t y) {
  return static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
}

// Taps per destination pixel along an axis when every destination pixel
// covers whole source pixels of one weight, 1 or 2 of them (the same size or
// larger by a whole factor, or half the size); 0 otherwise.
int32_t EvenTaps(const AxisMap& map) {
  const int32_t taps = map.spans.front().count;
  if (taps != 1 && taps != 2) return 0;
  for (const AxisMap::Span& span : map.spans) {
    if (span.count != taps) return 0;
    if (taps == 2 && map.taps[span.first].weight != map.taps[span.first + 1].weight) return 0;
  }
  return taps;
}

// The rounded average of the 1, 2 or 4 words at x (and x + 1) of rows a and
// b, worked two channels to a word; fourth byte 0. With equal weights the
// area-weighted average is (sum + count / 2) / count.
template <int kColumns, int kRows>
inline uint32_t EvenAverage(const uint32_t* a, const uint32_t* b, int32_t x) {
  constexpr int kShift = (kColumns == 2) + (kRows == 2);
  if constexpr (kShift == 0) {
    return a[x] & 0x00FFFFFFu;
  } else {
    constexpr uint32_t kHalf = (1u << kShift) >> 1;
    uint32_t blueRed = a[x] & 0x00FF00FFu, green = a[x] & 0x0000FF00u;
    if constexpr (kColumns == 2) blueRed += a[x + 1] & 0x00FF00FFu, green += a[x + 1] & 0x0000FF00u;
    if constexpr (kRows == 2) blueRed += b[x] & 0x00FF00FFu, green += b[x] & 0x0000FF00u;
    if constexpr (kColumns == 2 && kRows == 2) blueRed += b[x + 1] & 0x00FF00FFu, green += b[x + 1] & 0x0000FF00u;
    blueRed = ((blueRed + kHalf * 0x00010001u) >> kShift) & 0x00FF00FFu;
    green = ((green + kHalf * 0x00000100u) >> kShift) & 0x0000FF00u;
    return blueRed | green;
  }
}

// The stretch where every destination pixel averages whole source pixels of
// one weight; gives the words of the general path.
template <int kColumns, int kRows>
void EvenStretch(uint32_t* dst, int32_t dstWidth, int32_t dstHeight, const uint32_t* src, int32_t srcWidth,
                 int32_t srcHeight, const AxisMap& columns, const AxisMap& rows) {
  const size_t count = columns.spans.size();
  std::vector<int32_t> sources(count);
  bool packed = true;  // targets side by side, first source stepping by the tap count
  for (size_t c = 0; c < count; ++c) {
    sources[c] = columns.taps[columns.spans[c].first].source;
    packed &= columns.spans[c].target == columns.spans[0].target + static_cast<int32_t>(c) &&
              sources[c] == sources[0] + static_cast<int32_t>(c) * kColumns;
  }
  const int32_t firstTarget = columns.spans[0].target;
  const uint32_t* previous = nullptr;
  int32_t previousSource = -1;
  for (const AxisMap::Span& rowSpan : rows.spans) {
    const int32_t sourceRow = rows.taps[rowSpan.first].source;
    uint32_t* out = dst + RowStart(dstWidth, dstHeight, rowSpan.target);
    if (previous && sourceRow == previousSource) {
      // A destination row made from the same source rows as the one before.
      for (size_t c = 0; c < count; ++c) out[columns.spans[c].target] = previous[columns.spans[c].target];
      continue;
    }
    const uint32_t* a = src + RowStart(srcWidth, srcHeight, sourceRow);
    const uint32_t* b = kRows == 2 ? src + RowStart(srcWidth, srcHeight, sourceRow + 1) : a;
    if (packed) {
      uint32_t* o = out + firstTarget;
      const uint32_t* ra = a + sources[0];
      const uint32_t* rb = b + sources[0];
      if constexpr (kColumns == 2 && kRows == 2) {
        PixelKernelsActive().halve(o, ra, rb, static_cast<int32_t>(count));
      } else {
        for (size_t c = 0; c < count; ++c) o[c] = EvenAverage<kColumns, kRows>(ra, rb, static_cast<int32_t>(c) * kColumns);
      }
    } else {
      for (size_t c = 0; c < count; ++c) out[columns.spans[c].target] = EvenAverage<kColumns, kRows>(a, b, sources[c]);
    }
    previous = out;
    previousSource = sourceRow;
  }
}

}  // namespace

bool PlaneStretchBlit(uint32_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dx, int32_t dy, int32_t dw,
                      int32_t dh, const uint32_t* src, int32_t srcWidth, int32_t srcHeight, int32_t sx, int32_t sy,
                      int32_t sw, int32_t sh) {
  if (!dst || !src || dst == src || dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) {
    return false;
  }
  for (int32_t extent : {dw, dh, sw, sh}) {
    if (extent <= 0 || extent > kStretchMaxExtent) return false;
  }
  const AxisMap columns = MapAxis(dx, dw, dstWidth, sx, sw, srcWidth);
  const AxisMap rows = MapAxis(dy, dh, dstHeight, sy, sh, srcHeight);
  if (columns.spans.empty() || rows.spans.empty()) return false;

  const int32_t columnTaps = EvenTaps(columns), rowTaps = EvenTaps(rows);
  if (columnTaps && rowTaps) {
    const auto even = columnTaps == 1 ? (rowTaps == 1 ? EvenStretch<1, 1> : EvenStretch<1, 2>)
                                      : (rowTaps == 1 ? EvenStretch<2, 1> : EvenStretch<2, 2>);
    even(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, columns, rows);
    return true;
  }
  const auto rowStart = RowStart;
  // First the weighted column sums of every source row in use, per colour
  // channel (each at most 255 x sw, which fits 32 bits); then the rows.
  int32_t firstRow = rows.taps.front().source, lastRow = firstRow;
  for (const AxisMap::Tap& tap : rows.taps) {
    firstRow = std::min(firstRow, tap.source);
    lastRow = std::max(lastRow, tap.source);
  }
  const size_t columnCount = columns.spans.size();
  std::vector<uint32_t> sums(static_cast<size_t>(lastRow - firstRow + 1) * columnCount * 3);
  for (int32_t y = firstRow; y <= lastRow; ++y) {
    const uint32_t* in = src + rowStart(srcWidth, srcHeight, y);
    uint32_t* out = sums.data() + static_cast<size_t>(y - firstRow) * columnCount * 3;
    for (const AxisMap::Span& span : columns.spans) {
      uint32_t blue = 0, green = 0, red = 0;
      for (int32_t c = 0; c < span.count; ++c) {
        const AxisMap::Tap& tap = columns.taps[span.first + c];
        const uint32_t word = in[tap.source];
        const uint32_t weight = static_cast<uint32_t>(tap.weight);
        blue += (word & 0xFF) * weight;
        green += ((word >> 8) & 0xFF) * weight;
        red += ((word >> 16) & 0xFF) * weight;
      }
      *out++ = blue;
      *out++ = green;
      *out++ = red;
    }
  }
  std::vector<uint64_t> accumulated(columnCount * 3);
  for (const AxisMap::Span& rowSpan : rows.spans) {
    std::fill(accumulated.begin(), accumulated.end(), 0);
    for (int32_t r = 0; r < rowSpan.count; ++r) {
      const AxisMap::Tap& rowTap = rows.taps[rowSpan.first + r];
      const uint32_t* in = sums.data() + static_cast<size_t>(rowTap.source - firstRow) * columnCount * 3;
      const uint64_t weight = static_cast<uint64_t>(rowTap.weight);
      for (size_t i = 0; i < columnCount * 3; ++i) accumulated[i] += in[i] * weight;
    }
    uint32_t* out = dst + rowStart(dstWidth, dstHeight, rowSpan.target);
    for (size_t c = 0; c < columnCount; ++c) {
      const uint64_t total = static_cast<uint64_t>(rowSpan.total) * static_cast<uint64_t>(columns.spans[c].total);
      const double inverse = 1.0 / static_cast<double>(total);
      // (sum + total / 2) / total, rounded down: a floating estimate, then
      // corrected by one where it missed (the sums are below 2^53).
      const auto average = [total, inverse](uint64_t sum) {
        const uint64_t n = sum + total / 2;
        uint64_t q = static_cast<uint64_t>(static_cast<double>(n) * inverse);
        if (q * total > n) --q;
        else if ((q + 1) * total <= n) ++q;
        return static_cast<uint32_t>(q);
      };
      const uint64_t* channel = accumulated.data() + c * 3;
      out[columns.spans[c].target] = average(channel[2]) << 16 | average(channel[1]) << 8 | average(channel[0]);
    }
  }
  return true;
}

bool ImageStretchBlit(Image& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Image& src, int32_t sx,
                      int32_t sy, int32_t sw, int32_t sh) {
  if (src.kind != kImageOpaque || sx > sw || sy > sh) return false;
  if (&dst == &src) return false;
  ImageChanged(dst);
  return PlaneStretchBlit(dst.colourPixels(), dst.width, dst.height, dx, dy, dw, dh, src.colourPixels(), src.width,
                          src.height, sx, sy, sw, sh);
}
